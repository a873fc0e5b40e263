/*
 * Tests how StandaloneAudioOutput opens a default output and how the notice about a missing output
 * follows the device, with fake devices in place of hardware. TestDeviceManager registers two
 * TestDeviceType kinds, each of which creates a QuietDevice for a name on its outputs list. Tests
 * change that list to make outputs appear and compare scan counts to see whether devices were
 * searched for again. The notice itself is checked on an editor's root interface, which is handed
 * the manager and then ticked.
 */
#include "plugin/ui/editor/AudioOutputNotice.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "ui/editor/EditorFixture.h"

using korvo::test::EditorFixture;

namespace
{
// An output that opens and plays nothing.
class QuietDevice : public juce::AudioIODevice
{
public:
    QuietDevice (const juce::String& deviceName, const juce::String& type) : juce::AudioIODevice (deviceName, type) {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // An empty string reports success. The requested channels are kept, so
    // getActiveOutputChannels() shows what the manager asked for.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        openFlag = true;
        activeOutputs = outputs;
        return {};
    }
    void close() override { openFlag = false; }
    bool isOpen() override { return openFlag; }
    // The callback is not stored, so no audio block is ever requested; only the playing flag
    // changes.
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool openFlag = false, playing = false;
    juce::BigInteger activeOutputs;
};

// A kind of device whose outputs the test sets.
class TestDeviceType : public juce::AudioIODeviceType
{
public:
    TestDeviceType (const juce::String& kind, juce::StringArray names, int defaultIndex)
        : juce::AudioIODeviceType (kind), outputs (std::move (names)), defaultOutput (defaultIndex)
    {
    }
    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool wantInputs) const override { return wantInputs ? juce::StringArray() : outputs; }
    int getDefaultDeviceIndex (bool) const override { return defaultOutput; }
    // Looks the device up by name and gives -1 for no device or for one no longer on the list.
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device == nullptr ? -1 : outputs.indexOf (device->getName()); }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        // A name that is not listed gives null, which the manager treats as a failure to open.
        // Otherwise the caller owns the new device.
        return outputs.contains (output) ? new QuietDevice (output, getTypeName()) : nullptr;
    }

    // Public so that a test can make an output appear while the manager is in use.
    juce::StringArray outputs;
    int defaultOutput;
    // Lets a test tell a fresh search for devices from a plain comparison.
    int scans = 0;
};

// A device manager that knows only the test's kinds of device.
class TestDeviceManager : public juce::AudioDeviceManager
{
public:
    TestDeviceManager (juce::StringArray firstOutputs, juce::StringArray secondOutputs, int secondDefault)
        : first (firstOutputs), second (secondOutputs), secondDefaultIndex (secondDefault)
    {
    }
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The array owns both types; the raw pointers only let tests reach them and are valid as
        // long as the manager keeps its types. They stay null until the manager first needs its
        // device types, so tests read them after an open attempt or a tick.
        types.add (firstType = new TestDeviceType ("First", first, 0));
        types.add (secondType = new TestDeviceType ("Second", second, secondDefaultIndex));
    }

    juce::StringArray first, second;
    int secondDefaultIndex;
    TestDeviceType* firstType = nullptr;
    TestDeviceType* secondType = nullptr;
};

TEST (StandaloneAudioOutput, opensTheDefaultOutputOfTheFirstKindOfDeviceThatHasOne)
{
    struct Case
    {
        juce::StringArray first, second;
        int secondDefault;
        bool opens;
        const char* type;
        const char* device;
    };
    // In the first row the first kind has no output, so the second is used and its default index 1
    // picks "headphones". In the second row the first kind wins although both have outputs. A
    // default index of -1 falls back to the first name, "speakers". With no output at all the call
    // returns false and no device exists.
    const Case cases[] = {
        { {}, { "speakers", "headphones" }, 1, true, "Second", "headphones" },
        { { "card" }, { "speakers" }, 0, true, "First", "card" },
        { {}, { "speakers" }, -1, true, "Second", "speakers" },
        { {}, {}, 0, false, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        TestDeviceManager manager (c.first, c.second, c.secondDefault);
        EXPECT_EQ (StandaloneAudioOutput::openDefaultOutput (manager), c.opens);
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_EQ (device != nullptr, c.opens);
        if (device == nullptr)
            continue;
        EXPECT_EQ (device->getTypeName(), c.type);
        EXPECT_EQ (device->getName(), c.device);
        // Both channels of the stereo output must be active, not just one.
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        // An open output is left as it is.
        const auto scans = manager.secondType->scans;
        EXPECT_TRUE (StandaloneAudioOutput::openDefaultOutput (manager));
        EXPECT_EQ (manager.secondType->scans, scans);
        EXPECT_EQ (manager.getCurrentAudioDevice(), device);
    }
}

class AudioOutputNoticeTest : public EditorFixture
{
};

TEST_F (AudioOutputNoticeTest, showsOverTheInfoBarWhileNoOutputIsOpenAndGoesWhenOneOpens)
{
    auto& root = makeEditor().getRootInterface();
    processor->runtimeStatus.startupPending.exchange (false);
    root.tick();
    EXPECT_FALSE (root.getAudioOutputNotice().isVisible()) << "inside a host there is never a notice";

    TestDeviceManager manager ({}, {}, 0);
    // Handing over a device manager puts the interface in the standalone case; before this it
    // behaves as it does inside a host.
    root.getAudioOutput().useDeviceManager (&manager);
    root.tick();
    auto& notice = root.getAudioOutputNotice();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getBounds(), PluginInterface::outputNoticeBounds());
    EXPECT_FALSE (notice.getBounds().intersects (PluginInterface::screenBounds())) << "the screen's controls stay uncovered";
    // The last child is painted on top, so nothing can cover the notice.
    EXPECT_EQ (root.getIndexOfChildComponent (&notice), root.getNumChildComponents() - 1);
    EXPECT_TRUE (juce::String (AudioOutputNotice::text()).contains ("Options > Audio/MIDI Settings..."));

    // Ticks between tries only compare.
    const auto scans = manager.secondType->scans;
    for (int i = 0; i < 20; ++i)
        root.tick();
    EXPECT_EQ (manager.secondType->scans, scans);

    // The user chooses an output in the application's settings.
    manager.secondType->outputs = { "speakers" };
    // The device is opened on the manager directly, not through the interface, so the next tick
    // has to discover it by itself.
    ASSERT_TRUE (StandaloneAudioOutput::openDefaultOutput (manager));
    root.tick();
    EXPECT_FALSE (notice.isVisible());
    // "speakers" is still listed, yet the tick right after the close must show the notice.
    manager.closeAudioDevice();
    root.tick();
    EXPECT_TRUE (notice.isVisible());
    // The manager is a local and is destroyed before the fixture's editor, so the interface must
    // let go of the pointer first.
    root.getAudioOutput().useDeviceManager (nullptr);
}
} // namespace
