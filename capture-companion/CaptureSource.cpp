/*
 * Turns the sound server's playback streams into a sorted list of applications that can be
 * captured. Listing connects to the server, copies the facts of each stream and waits for the end
 * of the list; building then drops unwanted streams and merges the rest by process. Identifiers
 * come from the executable, so a choice can be found again in a later listing. The building and
 * sorting steps work on plain data and need no server connection.
 */
#include "capture-companion/CaptureSource.h"
#include "capture-companion/ProcessTree.h"
#include "capture-companion/PulseConnection.h"

#include <unistd.h>

#include <algorithm>
#include <map>

namespace KorvoCapture
{
const std::vector<SourcePriorityTable::Row>& SourcePriorityTable::rows()
{
    static const std::vector<Row> table {
        { "com.google.Chrome", "chrome", "Google Chrome" },
        { "com.brave.Browser", "brave", "Brave" },
        { "org.mozilla.firefox", "firefox", "Firefox" },
        { "com.microsoft.edgemac", "msedge", "Microsoft Edge" },
        { "com.spotify.client", "spotify", "Spotify" },
        { "com.apple.Safari", "safari", "Safari" },
        { "com.operasoftware.Opera", "opera", "Opera" },
        { "com.vivaldi.Vivaldi", "vivaldi", "Vivaldi" },
        { "org.videolan.vlc", "vlc", "VLC" },
        { "com.apple.QuickTimePlayerX", "quicktime", "QuickTime" },
    };
    return table;
}

// Returns the first row with a text that begins the identifier or the display name, ignoring case,
// so a lower number ranks higher. "Firefox-bin" gives 2; a name that matches no row gives the
// table's size, 10, and ranks behind all the rows.
int sourcePriorityIndex (const CaptureSource& source)
{
    const auto& table = SourcePriorityTable::rows();
    for (size_t row = 0; row < table.size(); ++row)
        for (const char* text : { table[row].bundleIdentifier, table[row].processName, table[row].displayName })
            if (source.identifier.startsWithIgnoreCase (text) || source.displayName.startsWithIgnoreCase (text))
                return (int) row;
    return (int) table.size();
}

// Playing comes before priority: a playing application outside the table is listed ahead of a
// paused Chrome. Name and then process id settle the remaining ties, which keeps the order steady
// between listings.
void sortCaptureSources (std::vector<CaptureSource>& sources)
{
    std::stable_sort (sources.begin(), sources.end(), [] (const CaptureSource& a, const CaptureSource& b) {
        if (a.isProducingAudio != b.isProducingAudio)
            return a.isProducingAudio;
        const int pa = sourcePriorityIndex (a), pb = sourcePriorityIndex (b);
        if (pa != pb)
            return pa < pb;
        const int names = a.displayName.compareIgnoreCase (b.displayName);
        if (names != 0)
            return names < 0;
        return a.pid < b.pid;
    });
}

// The pointer refers into the given vector and is valid only until that vector changes. Processes
// of one program share an identifier, so in a sorted list a playing one is found before a paused
// one.
const CaptureSource* findCaptureSource (const std::vector<CaptureSource>& sources, const juce::String& identifier)
{
    for (const auto& s : sources)
        if (s.identifier == identifier)
            return &s;
    return nullptr;
}

juce::String readProcessDescription (int, const juce::String& fallback, const juce::String& applicationName)
{
    const auto trimmed = applicationName.trim();
    return trimmed.isNotEmpty() ? trimmed : fallback;
}

juce::String sourceIdentifierFor (const PlaybackStreamFacts& stream)
{
    auto identifier = ProcessTree::executableName (stream.pid);
    // The server may name a bare file such as "vlc" instead of a full path, so the path is taken
    // unchecked. The extension is dropped, and the process id as last resort keeps the identifier
    // from being empty.
    if (identifier.isEmpty())
        identifier = juce::File::createFileWithoutCheckingPath (stream.processBinary).getFileNameWithoutExtension();
    return identifier.isNotEmpty() ? identifier : juce::String (stream.pid);
}

// Streams of one process become one source. If process 500 has stream 7 corked and stream 9
// playing, the result is a single source with audio objects 7 and 9 that counts as producing
// audio. Its identifier and display name come from the first stream that was kept.
std::vector<CaptureSource> buildCaptureSources (const std::vector<PlaybackStreamFacts>& streams, int selfPid,
                                                int hostPid, const std::vector<int>& hostTree)
{
    std::map<int, CaptureSource> byPid;
    std::vector<int> order;
    for (const auto& s : streams)
    {
        if (s.pid <= 0 || s.pid == selfPid || (hostPid > 0 && s.pid == hostPid)
            || std::find (hostTree.begin(), hostTree.end(), s.pid) != hostTree.end())
            continue;
        if (s.role == "event")
            continue;

        auto found = byPid.find (s.pid);
        if (found == byPid.end())
        {
            CaptureSource source;
            source.pid = s.pid;
            source.identifier = sourceIdentifierFor (s);
            source.displayName = readProcessDescription (s.pid, source.identifier, s.applicationName);
            found = byPid.emplace (s.pid, source).first;
            order.push_back (s.pid);
        }
        found->second.audioObjects.push_back (s.index);
        if (! s.corked)
            found->second.isProducingAudio = true;
    }

    std::vector<CaptureSource> result;
    for (const int pid : order)
        result.push_back (byPid[pid]);
    sortCaptureSources (result);
    return result;
}

namespace
{
struct StreamListing
{
    std::vector<PlaybackStreamFacts>* out;
    bool done = false;
    pa_threaded_mainloop* loop;
};

juce::String property (pa_proplist* list, const char* key)
{
    const char* value = list != nullptr ? pa_proplist_gets (list, key) : nullptr;
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace

PlaybackStreamFacts playbackStreamFacts (const pa_sink_input_info& info)
{
    PlaybackStreamFacts facts;
    facts.index = info.index;
    facts.corked = info.corked != 0;
    // A missing process id reads as an empty string and becomes 0, which buildCaptureSources
    // leaves out.
    facts.pid = property (info.proplist, PA_PROP_APPLICATION_PROCESS_ID).getIntValue();
    facts.applicationName = property (info.proplist, PA_PROP_APPLICATION_NAME);
    facts.processBinary = property (info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    facts.role = property (info.proplist, PA_PROP_MEDIA_ROLE);
    return facts;
}

// When this returns false, streams may hold part of the list, so callers must discard it. A
// listing that does not finish is reported as PA_ERR_TIMEOUT, whatever stopped it.
bool listPlaybackStreams (std::vector<PlaybackStreamFacts>& streams, int& errorCode)
{
    streams.clear();
    PulseConnection pulse;
    if (! pulse.connect ("Korvo Audio Capture", 1000))
    {
        errorCode = pulse.lastError;
        return false;
    }

    StreamListing listing { &streams, false, pulse.loop() };
    // The callback runs on the mainloop's own thread, so the context may be used only under this
    // lock. Declared after pulse, the lock is released before the connection is destroyed.
    const PulseConnection::Lock lock (pulse);
    auto* op = pa_context_get_sink_input_info_list (
        pulse.context(),
        [] (pa_context*, const pa_sink_input_info* info, int eol, void* user) {
            auto* l = static_cast<StreamListing*> (user);
            if (eol != 0 || info == nullptr)
            {
                l->done = true;
                return;
            }
            // The info belongs to libpulse and is valid only during this call, so its facts are
            // copied.
            l->out->push_back (playbackStreamFacts (*info));
        },
        &listing);
    const bool finished = pulse.waitForOperation (op, 1000) && listing.done;
    errorCode = finished ? 0 : PA_ERR_TIMEOUT;
    return finished;
}

std::vector<int> collectHostProcessTree (int hostPid) { return ProcessTree::descendants (hostPid); }

std::vector<CaptureSource> enumerateCaptureSources (int hostPid)
{
    // A server that cannot be reached is the inline support test: the list is empty.
    std::vector<PlaybackStreamFacts> streams;
    int error = 0;
    if (! listPlaybackStreams (streams, error))
        return {};
    const auto hostTree = hostPid > 0 ? collectHostProcessTree (hostPid) : std::vector<int>();
    return buildCaptureSources (streams, (int) ::getpid(), hostPid, hostTree);
}
} // namespace KorvoCapture
