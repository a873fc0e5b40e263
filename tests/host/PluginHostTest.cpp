#include "host/Vst3TestHost.h"
#include "support/AudioThreadGuard.h"
#include "support/TestOptions.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

using korvo::test::AudioThreadGuard;
using korvo::test::Vst3TestHost;

namespace
{
class PluginHostTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Vst3TestHost::setBundlePath (korvo::test::testOption ("bundle")); }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = Vst3TestHost::createInstance (sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static bool allFiniteAndSilent (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto s = buffer.getSample (ch, i);
                if (! std::isfinite (s) || s != 0.0f)
                    return false;
            }
        return true;
    }
};

juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    return layout;
}
} // namespace

TEST_F (PluginHostTest, DescribesAnInstrumentNamedKorvoSampler)
{
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (Vst3TestHost::describe (description, error)) << error;
    EXPECT_EQ (description.name, "Korvo Sampler");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (PluginHostTest, AcceptsMonoAndStereoOutputOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Korvo Sampler");
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    struct Case
    {
        juce::AudioChannelSet set;
        bool accepted;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (outputLayout (c.set)), c.accepted) << c.set.getDescription();

    ASSERT_TRUE (plugin->setBusesLayout (outputLayout (juce::AudioChannelSet::mono())));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
    ASSERT_TRUE (plugin->setBusesLayout (outputLayout (juce::AudioChannelSet::stereo())));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (PluginHostTest, TakesMidiAndDeclaresNoParameters)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // The VST3 wrapper adds a bypass parameter and, because VST3 carries controllers only as
    // parameters, hidden non-automatable ones for MIDI controllers; the plug-in itself declares
    // nothing a host could automate.
    int automatable = 0;
    for (auto* parameter : plugin->getParameters())
        if (parameter != plugin->getBypassParameter() && parameter->isAutomatable())
            ADD_FAILURE() << "automatable parameter " << parameter->getName (64) << " (" << ++automatable << ")";
}

// Locks are not asserted here: the framework's VST3 wrapper takes the processor's uncontended
// callback lock around every block. The processor's own processBlock is checked for locks in
// process by the core tests.
TEST_F (PluginHostTest, RendersFiniteSilenceForBlocksOfEverySizeWithoutAllocating)
{
    constexpr int maxBlock = 1024;
    auto plugin = load (48000.0, maxBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (48000.0, maxBlock);
    plugin->prepareToPlay (48000.0, maxBlock);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    const int sizes[] = { 512, 0, 1, 64, 333, 1024, 128, 0, 7 };

    // The first block may settle lazily made state; every later one must be real-time safe.
    buffer.setSize (2, 512, false, false, true);
    plugin->processBlock (buffer, midi);

    std::int64_t allocations = 0;
    for (int round = 0; round < 40; ++round)
    {
        for (const int size : sizes)
        {
            buffer.setSize (2, size, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, size);
            {
                AudioThreadGuard guard;
                plugin->processBlock (buffer, midi);
                allocations += guard.allocations();
            }
            ASSERT_TRUE (allFiniteAndSilent (buffer)) << "block of " << size << " samples";
        }
    }
    EXPECT_EQ (allocations, 0);

    plugin->releaseResources();
}

TEST_F (PluginHostTest, OpensAndClosesItsEditor)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    editor.reset();
}

namespace
{
// The connections this process holds to the X server of DISPLAY: its sockets whose peer is the
// server's socket, in the abstract namespace or on the file system.
int displayConnectionsOfThisProcess()
{
    const juce::String display (std::getenv ("DISPLAY"));
    const auto number = display.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (".", false, false);
    const auto serverSocket = "/tmp/.X11-unix/X" + number.toStdString();

    int connections = 0;
    auto* folder = opendir ("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    while (const auto* entry = readdir (folder))
    {
        sockaddr_un peer {};
        socklen_t length = sizeof (peer);
        const auto fd = std::atoi (entry->d_name);
        if (entry->d_name[0] == '.' || getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        const auto pathLength = (size_t) length - offsetof (sockaddr_un, sun_path);
        std::string name (peer.sun_path, std::min (pathLength, sizeof (peer.sun_path)));
        if (! name.empty() && name.front() == '\0')
            name.erase (0, 1);
        if (const auto end = name.find ('\0'); end != std::string::npos)
            name.resize (end);
        connections += name == serverSocket ? 1 : 0;
    }
    closedir (folder);
    return connections;
}
} // namespace

// A DAW run without a display adds instances, plays and saves them without ever opening their
// windows: an instance connects to the display server only once its editor opens. The process
// must hold no connection before the test, so it runs alone (its own ctest entry), on a private
// display.
TEST_F (PluginHostTest, AnInstanceOpensNoDisplayBeforeItsEditor)
{
    ASSERT_FALSE (juce::String (std::getenv ("DISPLAY")).isEmpty()) << "run on a display of its own (scripts/with-xvfb)";
    ASSERT_EQ (displayConnectionsOfThisProcess(), 0) << "the host holds a connection of its own: run this test alone";

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> output (2, block);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            output.clear();
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            plugin->processBlock (output, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    };
    play (100);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    play (100);
    EXPECT_EQ (displayConnectionsOfThisProcess(), 0) << "the instance connected before any editor";

    // The host's window and the instance's own.
    auto editor = Vst3TestHost::openEditorWindow (*plugin, "Korvo Test Host Window");
    ASSERT_NE (editor, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (displayConnectionsOfThisProcess() < 2 && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_GE (displayConnectionsOfThisProcess(), 2);
    editor.reset();
    plugin->releaseResources();
}

// The editor as a host shows it, under the real X pointer and keyboard: the splash while the new
// instance starts, then the canvas, whose scale the settings menu changes.
TEST_F (PluginHostTest, ItsEditorShowsTheSplashThenTheCanvasAtTheScaleChosenInItsMenu)
{
    // Each run starts from the Auto scale: the plug-in keeps the chosen scale in its settings file.
    Vst3TestHost::setInterfaceScaleSetting (0);

    const auto instanceMade = juce::Time::getMillisecondCounterHiRes();
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto editor = Vst3TestHost::openEditorWindow (*plugin, "Korvo Test Host Window");
    ASSERT_NE (editor, nullptr);

    korvo::test::EditorScreenChecks checks ("vst3", editor->getName());
    ASSERT_TRUE (checks.waitForSplashThenCanvas (0, instanceMade)) << checks.failure;
    if (! checks.sawSplash())
        std::cout << "the window was first painted after the instance's start-up: no splash to see\n";

    for (const auto percent : { 100, 200 })
    {
        checks.chooseScaleFromSettingsMenu (percent);
        ASSERT_TRUE (checks.waitForCanvas (percent)) << checks.failure;
        EXPECT_EQ (editor->getWidth(), 1484 * percent / 100);
        checks.expectLayoutAt (percent);
    }
    editor.reset();
}

// Every session blob of --sessions-in goes into a fresh instance and comes back out through
// the host's save; the blobs it saves land in --sessions-out for a field-by-field comparison.
TEST_F (PluginHostTest, PassesSavedSessionsThroughTheBundle)
{
    const juce::File in (korvo::test::testOption ("sessions-in"));
    const juce::File out (korvo::test::testOption ("sessions-out"));
    if (! in.isDirectory())
        GTEST_SKIP() << "no --sessions-in folder given";
    ASSERT_TRUE (out.createDirectory());

    int passed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (in, false, "*.blob"))
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (entry.getFile().loadFileAsData (blob));

        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        const auto hostState = Vst3TestHost::wrapComponentState (blob);
        plugin->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        juce::MemoryBlock savedHostState;
        plugin->getStateInformation (savedHostState);
        const auto saved = Vst3TestHost::componentStateOf (savedHostState);
        EXPECT_GT (saved.getSize(), blob.getSize() / 2);
        ASSERT_TRUE (out.getChildFile (entry.getFile().getFileName()).replaceWithData (saved.getData(), saved.getSize()));
        ++passed;
    }
    EXPECT_GT (passed, 0);
}

namespace
{
// The plug-in's own state blob (magic, length, XML text) as a tree.
juce::ValueTree stateTreeOf (const juce::MemoryBlock& pluginState)
{
    if (pluginState.getSize() <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (pluginState.getData());
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto text = juce::String::fromUTF8 (bytes + 8, std::min (length, (int) pluginState.getSize() - 8));
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The start (in percent) of each chop of a track's analysis, as the engine cuts them: the active
// points in order, with a leading chop from 0 before the first.
std::vector<double> chopStartsOf (const juce::ValueTree& state, int chopCount)
{
    const auto points = state.getChildWithName ("InternalState").getChildWithName ("TrackState_1").getChildWithName ("ChopPointsTree");
    if (! (bool) points["analysisValid"])
        return {};
    std::vector<double> starts;
    for (const auto& point : points)
        if (point.hasType ("ChopPoint") && (int) point["priority"] <= chopCount)
            starts.push_back ((double) point["positionPercent"]);
    std::sort (starts.begin(), starts.end());
    if (! starts.empty() && starts.front() > 0.01)
        starts.insert (starts.begin(), 0.0);
    return starts;
}

// Renders blocks and turns the message loop until the saved state holds track 1's chops: its
// audio imported and analysed on the plug-in's own threads. However fast the machine, it waits
// for that state, up to a bound far beyond any import.
std::vector<double> renderUntilChopsAreAnalysed (juce::AudioPluginInstance& plugin, const std::function<void()>& render)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    std::vector<double> starts;
    while (starts.empty() && std::chrono::steady_clock::now() < end)
    {
        for (int b = 0; b < 10; ++b)
            render();
        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);
        starts = chopStartsOf (stateTreeOf (Vst3TestHost::componentStateOf (saved)), 12);
    }
    return starts;
}
} // namespace

// A DAW reopening a session: each state names a file of one format as track 1's last import.
// The file's audio comes back, is analysed into chops, and the MIDI note of the chop that holds
// the source's hit plays it: the hit comes out where it sits in that chop (within one block) at
// the source's level.
TEST_F (PluginHostTest, ReopenedSessionsImportEachFormatAndPlayTheirChops)
{
    const juce::File folder (korvo::test::testOption ("restore-fixtures"));
    if (! folder.isDirectory())
        GTEST_SKIP() << "no --restore-fixtures folder given";

    constexpr double rate = 44100.0;
    constexpr int block = 512;
    constexpr double hitSeconds = 0.5, lengthSeconds = 2.0;
    constexpr float sourceHitPeak = 0.8f;   // the decaying hit on top of the quiet tone
    constexpr float headroom = 0.84139514f; // -1.5 dB, the stretcher input's headroom
    int formats = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.blob"))
    {
        SCOPED_TRACE (entry.getFile().getFileName());
        juce::MemoryBlock blob;
        ASSERT_TRUE (entry.getFile().loadFileAsData (blob));
        auto plugin = load (rate, block);
        ASSERT_NE (plugin, nullptr);
        plugin->setRateAndBufferSizeDetails (rate, block);
        plugin->prepareToPlay (rate, block);
        // With its editor open the plug-in runs its messages on this thread, through the host's
        // run loop, as in a DAW.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        const auto hostState = Vst3TestHost::wrapComponentState (blob);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

        juce::AudioBuffer<float> output (2, block);
        juce::MidiBuffer midi;
        const auto render = [&] {
            output.clear();
            midi.clear();
            plugin->processBlock (output, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        };

        const auto starts = renderUntilChopsAreAnalysed (*plugin, render);
        if (starts.empty())
        {
            ADD_FAILURE() << "the restored audio was not analysed into chops";
            continue;
        }

        // The chop that holds the hit, and where in it the hit sits.
        const auto hitPercent = 100.0 * hitSeconds / lengthSeconds;
        const auto chop = (int) (std::upper_bound (starts.begin(), starts.end(), hitPercent) - starts.begin()) - 1;
        ASSERT_GE (chop, 0);
        const auto expectedSample = (hitPercent - starts[(size_t) chop]) * 0.01 * lengthSeconds * rate;

        for (int quiet = 0; quiet < 20; ++quiet)
            render();
        juce::AudioBuffer<float> heard (2, block * 200);
        heard.clear();
        for (int b = 0; b < 200; ++b)
        {
            output.clear();
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + chop, (juce::uint8) 127), 0);
            plugin->processBlock (output, midi);
            for (int c = 0; c < 2; ++c)
                heard.copyFrom (c, b * block, output, c, 0, block);
        }

        int peak = 0;
        for (int i = 1; i < heard.getNumSamples(); ++i)
            if (std::abs (heard.getSample (0, i)) > std::abs (heard.getSample (0, peak)))
                peak = i;
        // The hit's peak is a few cycles after its start; the source's own peak is there too.
        const auto hitPeakDelay = 0.25 * rate / 880.0;
        EXPECT_NEAR ((double) peak, expectedSample + hitPeakDelay, block)
            << "chop " << chop << " from " << starts[(size_t) chop] << " %";
        EXPECT_NEAR (std::abs (heard.getSample (0, peak)), sourceHitPeak * headroom, 0.25f);
        editor.reset();
        plugin->releaseResources();
        ++formats;
    }
    EXPECT_EQ (formats, 6);
}

namespace
{
juce::ValueTree trackNameTreeOf (const juce::ValueTree& state)
{
    return state.getChildWithName ("InternalState").getChildWithName ("TrackState_1").getChildWithName ("TrackDisplayNameTree");
}

juce::String trackNameOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    return trackNameTreeOf (stateTreeOf (Vst3TestHost::componentStateOf (saved)))["displayName"].toString();
}
} // namespace

// A DAW saves a session whose track 1 was renamed, reopens it and opens the plug-in's window:
// the name is kept through every save, reopen and editor, and the file's name never replaces it.
TEST_F (PluginHostTest, DisplayNameSurvivesReopenAndTheEditorOpening)
{
    const juce::File folder (korvo::test::testOption ("restore-fixtures"));
    if (! folder.getChildFile ("wav.blob").existsAsFile())
        GTEST_SKIP() << "no --restore-fixtures folder given";
    juce::MemoryBlock blob;
    ASSERT_TRUE (folder.getChildFile ("wav.blob").loadFileAsData (blob));
    auto tree = stateTreeOf (blob);
    auto name = trackNameTreeOf (tree);
    ASSERT_TRUE (name.isValid());
    name.setProperty ("displayName", "Drum Loop", nullptr);
    juce::MemoryBlock renamed;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), renamed);

    constexpr double rate = 44100.0;
    constexpr int block = 512;
    auto hostState = Vst3TestHost::wrapComponentState (renamed);
    for (const auto* pass : { "opened", "reopened" })
    {
        SCOPED_TRACE (pass);
        auto plugin = load (rate, block);
        ASSERT_NE (plugin, nullptr);
        plugin->setRateAndBufferSizeDetails (rate, block);
        plugin->prepareToPlay (rate, block);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

        // The file comes back and is analysed; then the user opens the window.
        juce::AudioBuffer<float> output (2, block);
        juce::MidiBuffer midi;
        const auto analysed = ! renderUntilChopsAreAnalysed (*plugin, [&] {
                                    output.clear();
                                    plugin->processBlock (output, midi);
                                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                                }).empty();
        ASSERT_TRUE (analysed) << "the restored audio was not analysed into chops";
        EXPECT_EQ (trackNameOf (*plugin), juce::String ("Drum Loop"));

        for (int opening = 0; opening < 2; ++opening)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            EXPECT_EQ (trackNameOf (*plugin), juce::String ("Drum Loop")) << "with the editor open, time " << opening + 1;
            editor.reset();
        }

        // The host saves the session; the next pass reopens what it saved.
        plugin->getStateInformation (hostState);
        plugin->releaseResources();
    }
}

namespace
{
// A state of the instrument's framing around text that is not UTF-8, as a damaged project file
// or another build might hand over.
juce::MemoryBlock unreadableState()
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PLUGINSTATE version=\"1\"><ParameterState version=\"1\"/>"
                             "<InternalState version=\"1\" note=\"\xc3\x28\"/></PLUGINSTATE>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

bool startsWith (const juce::MemoryBlock& block, const juce::MemoryBlock& prefix)
{
    return block.getSize() >= prefix.getSize() && std::memcmp (block.getData(), prefix.getData(), prefix.getSize()) == 0;
}
} // namespace

// A DAW opens a session whose plug-in state this build cannot read, saves it, reopens what it
// saved and opens the plug-in's window: every save hands the state back as it came (the VST3
// wrapper adds its own bytes after it), until the producer changes something, here SYNC on the
// metronome; from then on the host saves the session as the instrument writes it.
TEST_F (PluginHostTest, ARefusedStateIsHandedBackUnchanged)
{
    Vst3TestHost::setInterfaceScaleSetting (100);
    const auto refused = unreadableState();
    auto hostState = Vst3TestHost::wrapComponentState (refused);
    juce::MemoryBlock saved;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    for (const auto reopened : { false, true })
    {
        SCOPED_TRACE (reopened ? "reopened" : "opened");
        plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        plugin->getStateInformation (saved);
        EXPECT_TRUE (startsWith (Vst3TestHost::componentStateOf (saved), refused));
        if (reopened)
        {
            EXPECT_TRUE (saved == hostState) << "the host's save of the reopened session is what it saved before";
        }
        hostState = saved;
    }

    auto editor = Vst3TestHost::openEditorWindow (*plugin, "Korvo Refused State Window");
    ASSERT_NE (editor, nullptr);
    korvo::test::EditorScreenChecks checks ("vst3-refused-state", editor->getName());
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    // Light text in the middle of the info bar, where nothing shows on an empty session (the words
    // are checked in process).
    const auto message = checks.getCanvas().getPosition() + juce::Point<int> (300, 819 + 6);
    const auto saysSomething = [message] (const juce::Image& shot) {
        int light = 0;
        for (int y = message.y; y < message.y + 16; ++y)
            for (int x = message.x; x < message.x + 884; ++x)
                light += shot.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
        return light > 20;
    };
    EXPECT_TRUE (checks.waitForScreen (saysSomething)) << "the info bar says why the state was not read";
    checks.save ("1-said-in-the-info-bar");
    plugin->getStateInformation (saved);
    EXPECT_TRUE (saved == hostState) << "opening the editor changes nothing";

    const auto sync = checks.metronomeSyncButton();
    korvo::test::XScreen::xdotool ({ "mousemove", juce::String (sync.x), juce::String (sync.y) });
    korvo::test::XScreen::xdotool ({ "click", "1" });
    juce::ValueTree written;
    for (int attempt = 0; attempt < 400 && ! written.getChildWithName ("InternalState").isValid(); ++attempt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        plugin->getStateInformation (saved);
        written = stateTreeOf (Vst3TestHost::componentStateOf (saved));
    }
    korvo::test::XScreen::xdotool ({ "mousemove", "5", "5" });
    EXPECT_TRUE (checks.waitForScreen ([&saysSomething] (const juce::Image& shot) { return ! saysSomething (shot); }))
        << "once the session is saved as usual, the info bar no longer says it is kept";
    checks.save ("2-after-sync");
    ASSERT_TRUE (written.getChildWithName ("InternalState").isValid()) << "the click on SYNC never reached the saved state";
    EXPECT_TRUE ((bool) written.getChildWithName ("InternalState").getChildWithName ("DrumMachineTree")["syncToDaw"]);
    editor.reset();
    plugin->releaseResources();
}
