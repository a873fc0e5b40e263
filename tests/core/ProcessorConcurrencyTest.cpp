#include "core/ProcessorFixture.h"
#include "plugin/core/FileLocations.h"
#include "plugin/state/tree/StateXml.h"

#include <array>
#include <atomic>
#include <thread>

using korvo::test::ProcessorFixture;
using korvo::test::readBlob;

namespace
{
// The speed of every track of a saved blob, or an empty list when the blob is not a whole state.
std::vector<float> trackSpeedsOf (const juce::MemoryBlock& blob)
{
    const auto xml = readBlob (blob.getData(), blob.getSize());
    if (xml == nullptr)
        return {};
    const auto internal = juce::ValueTree::fromXml (*xml).getChildWithName ("InternalState");
    std::vector<float> speeds;
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto speed = internal.getChildWithName (PluginProcessor::trackStateChildName (t)).getChildWithName ("SpeedTree");
        if (! speed.isValid())
            return {};
        speeds.push_back (static_cast<float> (static_cast<double> (speed["speedSemitone"])));
    }
    return speeds;
}

bool allEqual (const std::vector<float>& speeds)
{
    return ! speeds.empty() && std::all_of (speeds.begin(), speeds.end(), [&] (float s) { return s == speeds.front(); });
}
} // namespace

using ProcessorConcurrencyTest = ProcessorFixture;

// A host saves and restores on its own thread while the message thread edits. Every edit and
// every restored blob sets all nine tracks to one speed, so a save that mixes two states shows up
// as tracks that disagree.
TEST_F (ProcessorConcurrencyTest, HostThreadSavesAndRestoresNeverSeeATornSession)
{
    auto& p = makeProcessor();

    std::vector<juce::MemoryBlock> restoreBlobs;
    for (const float speed : { -5.0f, 7.0f })
    {
        for (int t = 0; t < PluginProcessor::numTracks; ++t)
            p.track (t).speed.speedSemitone.store (speed);
        restoreBlobs.emplace_back();
        p.getStateInformation (restoreBlobs.back());
    }

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, tornSaves { 0 };
    std::thread host ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (! allEqual (trackSpeedsOf (saved)))
                ++tornSaves;
            ++saves;
            if (i % 3 == 0)
            {
                const auto& blob = restoreBlobs[static_cast<size_t> (i % 2)];
                p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
            }
        }
    });

    for (int edit = 0; edit < 12; ++edit)
    {
        // An edit of the whole session, then the serialisation that every model edit is followed by.
        for (int t = 0; t < PluginProcessor::numTracks; ++t)
            p.track (t).speed.speedSemitone.store (static_cast<float> (edit % 24));
        p.refreshSerializedInternalState();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    while (saves.load() < 12)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    stop.store (true);
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (tornSaves.load(), 0) << "of " << saves.load() << " saves";

    juce::MemoryBlock finalSave;
    p.getStateInformation (finalSave);
    EXPECT_TRUE (allEqual (trackSpeedsOf (finalSave)));
}

// The reel, capture and message threads may all ask for the session folder at once: they must
// all get one and the same folder.
TEST_F (ProcessorFixture, ThreadsAskingForTheSessionFolderAtOnceShareOneFolder)
{
    for (int round = 0; round < 5; ++round)
    {
        auto& p = makeProcessor();
        p.setSessionNumber (0);
        std::atomic<bool> go { false };
        std::array<juce::File, 4> made;
        std::vector<std::thread> askers;
        for (size_t i = 0; i < made.size(); ++i)
            askers.emplace_back ([&, i] {
                while (! go.load())
                    std::this_thread::yield();
                made[i] = p.getOrCreateSessionFolder();
            });
        go.store (true);
        for (auto& asker : askers)
            asker.join();

        for (const auto& folder : made)
        {
            EXPECT_TRUE (folder.isDirectory());
            EXPECT_EQ (folder, made[0]);
        }
        EXPECT_EQ (FileLocations::getSessionFolder (p.session.sessionNumber.load()), made[0]);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}
