#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

struct pa_sink_input_info;

namespace KorvoCapture
{
// One process that plays audio.
struct CaptureSource
{
    juce::String identifier;
    juce::String displayName;
    int pid = 0;
    bool isProducingAudio = false;
    // The audio objects to capture: here the server's sink inputs of the process.
    std::vector<std::uint32_t> audioObjects;
};

// One playback stream as the audio server lists it.
struct PlaybackStreamFacts
{
    std::uint32_t index = 0;
    int pid = 0;
    bool corked = false;
    juce::String applicationName;
    juce::String processBinary;
    juce::String role;
};

// The ten applications that lead their group in the list.
class SourcePriorityTable
{
public:
    struct Row
    {
        const char* bundleIdentifier;
        const char* processName;
        const char* displayName;
    };

    static const std::vector<Row>& rows();
};

int sourcePriorityIndex (const CaptureSource& source);
void sortCaptureSources (std::vector<CaptureSource>& sources);

// The first source with exactly this identifier, or null.
const CaptureSource* findCaptureSource (const std::vector<CaptureSource>& sources, const juce::String& identifier);

// The sources for these streams, leaving out this process, the host and the host's tree;
// event sounds are not applications that play.
std::vector<CaptureSource> buildCaptureSources (const std::vector<PlaybackStreamFacts>& streams, int selfPid,
                                                int hostPid, const std::vector<int>& hostTree);

PlaybackStreamFacts playbackStreamFacts (const pa_sink_input_info& info);

// The identifier of the application a stream plays for: its executable's name, else the binary
// the server names, else the process id. Every process of one program shares it.
juce::String sourceIdentifierFor (const PlaybackStreamFacts& stream);

// The playback streams of the server now; false when the server cannot be reached in time.
bool listPlaybackStreams (std::vector<PlaybackStreamFacts>& streams, int& errorCode);

std::vector<int> collectHostProcessTree (int hostPid);

// The application's name for people: the name it gave the audio server, trimmed, or fallback.
juce::String readProcessDescription (int pid, const juce::String& fallback, const juce::String& applicationName = {});

// The sources now, sorted. A host id of 0 or less leaves no host out.
std::vector<CaptureSource> enumerateCaptureSources (int hostPid);
} // namespace KorvoCapture
