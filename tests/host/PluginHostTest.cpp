#include "host/Vst3TestHost.h"
#include "support/AudioThreadGuard.h"
#include "support/TestOptions.h"
#include "ui/e2e/EditorScreenChecks.h"

#include <gtest/gtest.h>

#include <cmath>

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

// The editor as a host shows it, under the real X pointer and keyboard: the splash while the new
// instance starts, then the canvas, whose scale the settings menu changes.
TEST_F (PluginHostTest, ItsEditorShowsTheSplashThenTheCanvasAtTheScaleChosenInItsMenu)
{
    // Each run starts from the Auto scale: the plug-in keeps the chosen scale in its settings file.
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (juce::File ("~/.config/Ambrel DSP/Korvo Sampler.settings"), options);
        settings.removeValue ("interfaceScale");
        settings.saveIfNeeded();
    }

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setName ("Korvo Test Host Window");
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);

    korvo::test::EditorScreenChecks checks ("vst3", editor->getName());
    ASSERT_TRUE (checks.waitForSplashThenCanvas (0)) << checks.failure;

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
