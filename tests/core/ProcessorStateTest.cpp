/*
 * Checks how the processor saves its session into a host blob and takes one back, both on the
 * message thread and from a second thread that plays the host. Helpers build small value trees and
 * frame them as blobs; the tests then compare the internal state tree, or the saved bytes, with
 * what they expect. A restore on the message thread is applied before the call returns, while one
 * from the other thread waits until messages run, so those tests run the message loop before they
 * look for its effect. Further tests cover refused states, session folders, missing files and
 * presets.
 */
#include "core/ProcessorFixture.h"
#include "core/RandomSession.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/state/tree/StateXml.h"
#include "state/ManyNamesDocument.h"

#include <functional>
#include <set>
#include <thread>

using korvo::test::ProcessorFixture;
using korvo::test::readBlob;

namespace
{
juce::MemoryBlock blobOf (const juce::ValueTree& state)
{
    juce::MemoryBlock blob;
    StateXml::writeBlob (*state.createXml(), blob);
    return blob;
}

// A minimal saved state: the two children the restore insists on, with the given internal trees.
juce::ValueTree stateWith (std::initializer_list<juce::ValueTree> internalChildren)
{
    juce::ValueTree internal ("InternalState");
    internal.setProperty ("version", 1, nullptr);
    for (auto child : internalChildren)
        internal.appendChild (child, nullptr);

    juce::ValueTree parameters ("ParameterState");
    parameters.setProperty ("version", 1, nullptr);

    juce::ValueTree state ("PLUGINSTATE");
    state.setProperty ("version", 1, nullptr);
    state.appendChild (parameters, nullptr);
    state.appendChild (internal, nullptr);
    return state;
}

// Lets the model's own writer produce the tree, so no property name is repeated here. The result
// names no track: inside a trackTree it belongs to that track, directly below InternalState it is
// a flat tree the restore has to place.
juce::ValueTree speedTree (float semitones)
{
    Model::Speed speed;
    speed.speedSemitone.store (semitones);
    return writeSpeedTree (speed);
}

// track counts from 0 while the names in a save count from 1, so index 3 is the tree called
// TrackState_4. A track may carry a single record and leave the rest out.
juce::ValueTree trackTree (int track, std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree (PluginProcessor::trackStateChildName (track));
    for (auto child : children)
        tree.appendChild (child, nullptr);
    return tree;
}

juce::ValueTree activePageTree (int page)
{
    Model::ActivePage record;
    record.activePage.store (page);
    return writeActivePageTree (record);
}

float speedOf (PluginProcessor& p, int track) { return p.track (track).speed.speedSemitone.load(); }

// The join blocks the message thread until the call has returned, so the restore cannot be applied
// meanwhile, and a call that waited for the message thread would hang here. Afterwards the blob is
// at most queued; messages must run before the model can show it.
void restoreFromHostThread (PluginProcessor& p, const juce::MemoryBlock& blob)
{
    std::thread host ([&] { p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize())); });
    host.join();
}

// The join comes before saved is read, so the local needs no lock. With the message thread
// blocked, the bytes must come from what the processor already holds.
juce::MemoryBlock saveFromHostThread (PluginProcessor& p)
{
    juce::MemoryBlock saved;
    std::thread host ([&] { p.getStateInformation (saved); });
    host.join();
    return saved;
}

void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

// Runs messages until the condition holds, for at most about 20 s.
bool runMessagesUntil (const std::function<bool()>& condition)
{
    // The condition is asked before each turn, so one that already holds runs no messages. 2000
    // turns of 10 ms make up the limit.
    for (int turn = 0; turn < 2000 && ! condition(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more so that what the last turn brought about still counts.
    return condition();
}

// Document text in the host's framing, whatever the text holds.
juce::MemoryBlock framedText (const std::string& text)
{
    // Writing an empty document gives a header with the right magic number; cutting the block to 8
    // bytes keeps that header and drops the document. The text that follows can then be something
    // no XmlElement would write.
    juce::MemoryBlock blob;
    StateXml::writeBlob (juce::XmlElement ("PLUGINSTATE"), blob);
    blob.setSize (8);
    blob.append (text.data(), text.size());
    // The length lies in bytes 4 to 7, low byte first on every machine. A text of 300 bytes gives
    // a block of 308 with 2c 01 00 00 there.
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<std::uint32_t> (text.size()));
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
    return blob;
}

// Tags and attributes share one set, so a name used as both counts once. The set is never cleared
// here, which lets a caller gather the names of several documents.
void collectNames (const juce::XmlElement& element, std::set<juce::String>& names)
{
    names.insert (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.insert (element.getAttributeName (i));
    for (const auto* child : element.getChildIterator())
        collectNames (*child, names);
}
} // namespace

using ProcessorStateTest = ProcessorFixture;

TEST_F (ProcessorStateTest, SavedBlobIsTheFrameworksBinaryXmlOfTheWholeSession)
{
    auto& p = makeProcessor();
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), StateXml::blobMagic);
    // The 9 bytes that are not text are 4 of magic number, 4 of length and the closing zero: a
    // document of 500 bytes makes a blob of 509 whose length field says 500.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = readBlob (blob.getData(), blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PLUGINSTATE"));
    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto internal = tree.getChildWithName ("InternalState");
    ASSERT_TRUE (internal.isValid());
    EXPECT_EQ (tree.getChild (0).getType().toString(), "ParameterState");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);

    // The order is part of the check: index runs through these 16 names and on into the tracks, so
    // TrackState_1 is expected at index 16. A missing child yields an invalid tree with an empty
    // type name, which fails the comparison instead of crashing.
    const char* globals[] = { "PresetTree", "PlaybackModeTree", "ProcessingEffectsTree", "SamplerEngineConfigTree",
                              "ClickTrackTree", "DrumMachineTree", "MidiMappingTree", "ActivePageTree",
                              "PerformancePolyphonyTree", "PerformanceForceMidiHoldTree", "PerformancePlayWithDawTree",
                              "PerformanceBypassSpacebarTree", "StopKeyTree", "ReelTitleTree", "SessionTree", "StemCacheTree" };
    int index = 0;
    for (const auto* name : globals)
        EXPECT_EQ (internal.getChild (index++).getType().toString(), name);
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto track = internal.getChild (index++);
        EXPECT_EQ (track.getType().toString(), "TrackState_" + juce::String (t + 1));
        // The same 20 records that fillRandomSession fills for a track. They are all child trees,
        // so the track's own tree has no properties.
        EXPECT_EQ (track.getNumChildren(), 20);
        EXPECT_EQ (track.getNumProperties(), 0);
    }
}

TEST_F (ProcessorStateTest, ARestoredBlobGivesBackTheSameSession)
{
    auto& source = makeProcessor();
    source.track (4).speed.speedSemitone.store (-7.0f);
    source.track (8).displayName.displayName.set ("Drums");
    source.activePage.activePage.store (5);
    source.reelTitle.reelTitle.set ("Night Drive");
    // The expected tree and the blob are both taken before the second makeProcessor, so nothing
    // below relies on source once target exists.
    const auto expected = source.createInternalStateTree();
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    auto& target = makeProcessor();
    target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (target.createInternalStateTree().isEquivalentTo (expected));
    EXPECT_TRUE (target.stateRestored.load());
}

TEST_F (ProcessorStateTest, HostThreadSavesReturnTheSerialisedOrThePendingState)
{
    auto& p = makeProcessor();
    p.track (0).speed.speedSemitone.store (3.0f);
    // A save from another thread gives out the state last serialised on the message thread, so the
    // new speed has to be serialised before such a save can contain it.
    p.refreshSerializedInternalState();

    const auto saved = saveFromHostThread (p);
    auto restoredXml = readBlob (saved.getData(), saved.getSize());
    ASSERT_NE (restoredXml, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*restoredXml).getChildWithName ("InternalState").isEquivalentTo (p.createInternalStateTree()));

    // No message may run from here to pumpMessages, or the restore would be applied early. Until
    // then the model keeps 3 while saves on both threads already give the blob that holds 11.
    const auto pending = blobOf (stateWith ({ trackTree (0, { speedTree (11.0f) }) }));
    restoreFromHostThread (p, pending);
    EXPECT_EQ (saveFromHostThread (p), pending) << "a save while a restore waits returns the waiting blob";
    juce::MemoryBlock onMessageThread;
    p.getStateInformation (onMessageThread);
    EXPECT_EQ (onMessageThread, pending);
    EXPECT_EQ (speedOf (p, 0), 3.0f) << "nothing is applied off the message thread";

    pumpMessages();
    EXPECT_EQ (speedOf (p, 0), 11.0f);
    // pending holds one record of one track, whereas a save from the model writes the whole
    // session, so the bytes must differ.
    EXPECT_NE (saveFromHostThread (p), pending) << "once applied, saves come from the model again";
}

// The state is written once per change and kept: every save on the message thread gives the state
// as it is now, and a save from the host's thread the bytes the last one on the message thread gave.
TEST_F (ProcessorStateTest, SavesFollowEveryChangeAndGiveTheSameBytesOnEitherThread)
{
    auto& p = makeProcessor();
    juce::MemoryBlock first;
    p.getStateInformation (first);
    EXPECT_EQ (saveFromHostThread (p), first);

    const auto initial = speedOf (p, 3);
    // The last value goes back to where the loop began. With initial 0 the speeds are 5, -2 and 0:
    // the first two saves must differ from first and the third must match it byte for byte, so
    // nothing like a save counter may enter the bytes.
    for (const auto speed : { initial + 5.0f, initial - 2.0f, initial })
    {
        p.track (3).speed.speedSemitone.store (speed);
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto xml = readBlob (saved.getData(), saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (juce::ValueTree::fromXml (*xml).getChildWithName ("InternalState").isEquivalentTo (p.createInternalStateTree()))
            << "speed " << speed;
        EXPECT_EQ (saved == first, speed == initial) << "speed " << speed;
        EXPECT_EQ (saveFromHostThread (p), saved) << "speed " << speed;
        juce::MemoryBlock again;
        p.getStateInformation (again);
        EXPECT_EQ (again, saved) << "speed " << speed;
    }
}

TEST_F (ProcessorStateTest, RestoresThatArriveTogetherCollapseIntoTheLatest)
{
    auto& p = makeProcessor();
    // Only the first blob names a page. Were both applied in turn, the speed would still end at 9
    // but the page would be 4; page 1, a new processor's, shows that the second blob replaced the
    // first.
    restoreFromHostThread (p, blobOf (stateWith ({ trackTree (0, { speedTree (5.0f) }), activePageTree (4) })));
    restoreFromHostThread (p, blobOf (stateWith ({ trackTree (0, { speedTree (9.0f) }) })));
    pumpMessages();
    EXPECT_EQ (speedOf (p, 0), 9.0f);
    EXPECT_EQ (p.activePage.activePage.load(), 1) << "the first blob is never applied";
}

TEST_F (ProcessorStateTest, UnreadableBlobsChangeNothing)
{
    auto& p = makeProcessor();
    p.track (0).speed.speedSemitone.store (2.0f);
    const auto before = p.createInternalStateTree();

    auto valid = blobOf (stateWith ({ trackTree (0, { speedTree (-4.0f) }) }));
    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (valid);
    // The length field starts at byte 4. Here it says there is no text; in the next case four
    // bytes of 0xff read as a signed number give -1.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock negativeLength (valid);
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    // Half of the blob keeps its header, which now promises more text than follows. The next one
    // has a header and nothing else.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    juce::MemoryBlock eightBytes (valid.getData(), 8);
    juce::MemoryBlock random (4096);
    juce::Random rng (7);
    for (size_t i = 0; i < random.getSize(); ++i)
        static_cast<unsigned char*> (random.getData())[i] = static_cast<unsigned char> (rng.nextInt (256));
    // This blob and the next are framed correctly and hold well-formed XML. They lack one of the
    // two required children, so it is the look at the tree that must refuse them.
    const auto noParameters = [] {
        auto state = stateWith ({ trackTree (0, { speedTree (-4.0f) }) });
        state.removeChild (state.getChildWithName ("ParameterState"), nullptr);
        return blobOf (state);
    }();
    const auto noInternal = [] {
        auto state = stateWith ({});
        state.removeChild (state.getChildWithName ("InternalState"), nullptr);
        return blobOf (state);
    }();

    const std::pair<const char*, const juce::MemoryBlock*> cases[] = {
        { "wrong magic", &wrongMagic }, { "length 0", &zeroLength }, { "negative length", &negativeLength },
        { "truncated", &truncated }, { "eight bytes", &eightBytes }, { "random bytes", &random },
        { "no ParameterState", &noParameters }, { "no InternalState", &noInternal },
    };
    // One processor takes all the cases, each by both routes. Nothing is reset in between, so a
    // change made by one case would also fail those after it.
    for (const auto& [name, blob] : cases)
    {
        p.setStateInformation (blob->getData(), static_cast<int> (blob->getSize()));
        restoreFromHostThread (p, *blob);
        pumpMessages();
        EXPECT_TRUE (p.createInternalStateTree().isEquivalentTo (before)) << name;
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_TRUE (p.createInternalStateTree().isEquivalentTo (before));
    EXPECT_TRUE (p.stateRestored.load());
}

TEST_F (ProcessorStateTest, TooManyDistinctNamesInAHostStateChangeNothing)
{
    auto& p = makeProcessor();
    p.track (0).speed.speedSemitone.store (2.0f);
    const auto before = p.createInternalStateTree();

    // A state the restore would take, but for a million names no state of ours has.
    const auto valid = stateWith ({ trackTree (0, { speedTree (-4.0f) }) }).createXml()->toString().toStdString();
    for (const auto asElements : { false, true })
    {
        SCOPED_TRACE (asElements ? "elements" : "attributes");
        const auto blob = framedText (korvo::test::withManyDistinctNames (valid, 1000000, asElements));

        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_TRUE (p.createInternalStateTree().isEquivalentTo (before)) << "the message thread's restore";
        restoreFromHostThread (p, blob);
        pumpMessages();
        EXPECT_TRUE (p.createInternalStateTree().isEquivalentTo (before)) << "the host thread's restore";
    }

    // The same state without the extra names is taken.
    const auto taken = blobOf (stateWith ({ trackTree (0, { speedTree (-4.0f) }) }));
    p.setStateInformation (taken.getData(), static_cast<int> (taken.getSize()));
    EXPECT_EQ (speedOf (p, 0), -4.0f);
}

// A host state the instrument cannot read is kept as it came: every save, on either thread, hands
// the same bytes back until the session changes, so the host's next save loses nothing. Looking
// at another page is no change; an edit is, and from then on the session is saved as usual.
TEST_F (ProcessorStateTest, ARefusedStateIsHandedBackUnchanged)
{
    const auto session = stateWith ({ trackTree (0, { speedTree (-4.0f) }) });
    const auto text = session.createXml()->toString().toStdString();
    const auto valid = blobOf (session);

    auto notUtf8 = text;
    // 13 is the length of InternalState, so the attribute lands inside the opening tag, right
    // after its name. The byte c3 starts a two-byte UTF-8 character whose second byte must lie
    // between 80 and bf; 28 does not, which makes the text invalid while its framing stays right.
    notUtf8.insert (notUtf8.find ("InternalState") + 13, " note=\"\xc3\x28\"");
    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto noInternal = session.createCopy();
    noInternal.removeChild (noInternal.getChildWithName ("InternalState"), nullptr);
    auto tooLarge = text;
    // The last closing tag is the root's, so the filler goes inside the root element. The filler
    // alone is maxDocumentBytes long, which puts the text around it over that size.
    tooLarge.insert (tooLarge.rfind ("</"), "<!--" + std::string (StateXml::maxDocumentBytes, '-') + "-->");

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "not UTF-8", framedText (notUtf8) },
        { "over the name limit", framedText (korvo::test::withManyDistinctNames (text, (int) StateXml::maxDistinctNames + 1, false)) },
        { "wrong magic", wrongMagic },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() - 40) },
        { "not a session", blobOf (noInternal) },
        { "too large", framedText (tooLarge) },
    };
    for (const auto& [name, blob] : cases)
    {
        for (const auto fromHostThread : { false, true })
        {
            SCOPED_TRACE (juce::String (name) + (fromHostThread ? ", restored from the host's thread" : ", restored on the message thread"));
            // A new processor for each case and route, 12 runs in all, so bytes kept from one
            // refusal cannot make a later run pass.
            auto& p = makeProcessor();
            if (fromHostThread)
            {
                restoreFromHostThread (p, blob);
                EXPECT_TRUE (saveFromHostThread (p) == blob) << "while the restore waits";
                // Waits for the refusal itself and not for a fixed time, since a large document
                // can take longer than pumpMessages allows. The checks below need the outcome.
                ASSERT_TRUE (runMessagesUntil ([&p] { return p.getRefusedHostState().kept; }));
            }
            else
            {
                p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
            }
            EXPECT_TRUE (p.getRefusedHostState().reason.isNotEmpty());
            EXPECT_EQ (p.getRefusedHostState().bytes, blob.getSize());
            EXPECT_EQ (speedOf (p, 0), 0.0f) << "nothing of it is applied";

            // The page is part of the saved session, yet changing it is not an edit. The refresh
            // gives the processor a chance to notice a change, and the blob must still be kept
            // afterwards.
            p.activePage.activePage.store (4);
            p.refreshSerializedInternalState();
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            EXPECT_TRUE (saved == blob) << "a save on the message thread, after another page was shown";
            EXPECT_TRUE (saveFromHostThread (p) == blob) << "a save from the host's thread";
            ASSERT_TRUE (p.getRefusedHostState().kept);

            // A speed is an edit. The refresh alone ends the keeping, before any save is asked
            // for.
            p.track (0).speed.speedSemitone.store (5.0f);
            p.refreshSerializedInternalState();
            EXPECT_FALSE (p.getRefusedHostState().kept);
            EXPECT_TRUE (p.getRefusedHostState().reason.isNotEmpty()) << "the report still says what was refused";
            p.getStateInformation (saved);
            const auto xml = readBlob (saved.getData(), saved.getSize());
            ASSERT_NE (xml, nullptr) << "after the edit the session is saved as usual";
            EXPECT_TRUE (juce::ValueTree::fromXml (*xml).getChildWithName ("InternalState").isEquivalentTo (p.createInternalStateTree()));
            EXPECT_TRUE (saveFromHostThread (p) == saved);
        }
    }

    // A state that is read ends the keeping at once, though it leaves the session as it was.
    auto& p = makeProcessor();
    const auto unchanged = blobOf (p.createStateTree());
    p.setStateInformation (wrongMagic.getData(), static_cast<int> (wrongMagic.getSize()));
    p.setStateInformation (unchanged.getData(), static_cast<int> (unchanged.getSize()));
    EXPECT_FALSE (p.getRefusedHostState().kept);
    // The edit above left the reason in place; a state that can be read clears it as well.
    EXPECT_TRUE (p.getRefusedHostState().reason.isEmpty());
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_NE (readBlob (saved.getData(), saved.getSize()), nullptr);
}

// The limit on distinct names leaves room: a session with every record filled uses far fewer.
TEST_F (ProcessorStateTest, AFullSessionUsesFarFewerNamesThanTheLimit)
{
    // One set for all three seeds, so the limit is held against the names of the three sessions
    // together.
    std::set<juce::String> names;
    for (const auto seed : { 3, 17, 91 })
    {
        auto& p = makeProcessor();
        juce::Random random (seed);
        korvo::test::fillRandomSession (p, random);
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        const auto xml = readBlob (blob.getData(), blob.getSize());
        ASSERT_NE (xml, nullptr);
        collectNames (*xml, names);
    }
    // Puts the count into the test report. The lower bound below guards the upper one, which a
    // walk that found nothing would pass.
    RecordProperty ("distinctNames", static_cast<int> (names.size()));
    EXPECT_GT (names.size(), 100u) << "the walk saw the whole session";
    EXPECT_LT (names.size(), StateXml::maxDistinctNames / 4);
}

TEST_F (ProcessorStateTest, TrackTreesGoWhereTheyBelong)
{
    struct Case
    {
        const char* name;
        juce::ValueTree state;
        std::array<float, 9> expectedSpeeds;
    };
    // A page above 0 names a track counted from 1, so flat trees with page 3 go to index 2. Page 0
    // is no track, and they fall to index 0. Trees inside a trackTree go by its name, whether or
    // not track 1 is present.
    const Case cases[] = {
        { "tracks 1 and 4 only", stateWith ({ trackTree (0, { speedTree (1.0f) }), trackTree (3, { speedTree (4.0f) }) }),
          { 1, 0, 0, 4, 0, 0, 0, 0, 0 } },
        { "track 4 without track 1 keeps the tree it carries", stateWith ({ trackTree (3, { speedTree (4.0f) }) }),
          { 0, 0, 0, 4, 0, 0, 0, 0, 0 } },
        { "flat trees go to the active track", stateWith ({ activePageTree (3), speedTree (6.0f) }),
          { 0, 0, 6, 0, 0, 0, 0, 0, 0 } },
        { "flat trees on the record page go to track 1", stateWith ({ activePageTree (0), speedTree (6.0f) }),
          { 6, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto& p = makeProcessor();
        p.applyStateTree (c.state);
        for (int t = 0; t < PluginProcessor::numTracks; ++t)
            EXPECT_EQ (speedOf (p, t), c.expectedSpeeds[static_cast<size_t> (t)]) << c.name << ", track " << t + 1;
    }
}

TEST_F (ProcessorStateTest, RestoreRulesForClickPageAndMirroredChops)
{
    auto& p = makeProcessor();

    Model::ClickTrack click;
    // Saved as running on purpose. Tempo and volume do come back, so the switch is held off by
    // rule and not lost with the record.
    click.enabled.store (true);
    click.bpm.store (97.0f);
    click.volume.store (0.25f);
    p.applyStateTree (stateWith ({ writeClickTrackTree (click) }));
    EXPECT_FALSE (p.clickTrack.enabled.load()) << "a restored session never starts with the click running";
    EXPECT_EQ (p.clickTrack.bpm.load(), 97.0f);
    EXPECT_EQ (p.clickTrack.volume.load(), 0.25f);

    // Pages run from 0 to 9, and a value outside moves to the nearer end: 12 becomes 9 and -3
    // becomes 0.
    p.applyStateTree (stateWith ({ activePageTree (12) }));
    EXPECT_EQ (p.activePage.activePage.load(), 9);
    p.applyStateTree (stateWith ({ activePageTree (-3) }));
    EXPECT_EQ (p.activePage.activePage.load(), 0);

    Model::Reverse reversed;
    reversed.isReversed.store (true);
    Model::ChopPoints points;
    points.points[0].positionPercent = 12.5;
    points.points[0].frozen = true;
    auto chopTree = writeChopPointsTree (points);
    // Without the property the chop tree cannot say whether its points are mirrored. The reverse
    // record beside it says the track is reversed, and the flag must come out true. The position
    // stays 12.5 and is not turned into 87.5.
    chopTree.removeProperty ("mirroredForReverse", nullptr);
    const auto revisionBefore = p.copyChopPoints (1).revision;
    p.applyStateTree (stateWith ({ trackTree (1, { writeReverseTree (reversed), chopTree }) }));
    const auto restored = p.copyChopPoints (1);
    EXPECT_TRUE (restored.mirroredForReverse);
    EXPECT_EQ (restored.points[0].positionPercent, 12.5);
    EXPECT_FALSE (restored.points[0].frozen) << "frozen pins never survive a restore";
    EXPECT_EQ (restored.revision, revisionBefore + 1);
}

TEST_F (ProcessorStateTest, MissingImportFilesAreForgottenAndReported)
{
    auto& p = makeProcessor();
    // The file only has to exist: its text is no playable sound, and its path is still kept.
    const auto present = base.getChildFile ("present.wav");
    ASSERT_TRUE (present.replaceWithText ("RIFF"));
    const auto folder = base.getChildFile ("a folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto gone = base.getChildFile ("gone.wav").getFullPathName();

    p.track (1).lastImport.lastImportPath.set (gone);
    p.track (4).lastImport.lastImportPath.set (folder.getFullPathName());
    p.track (6).lastImport.lastImportPath.set (present.getFullPathName());
    p.collectMissingImportFiles();

    EXPECT_EQ (p.track (1).lastImport.lastImportPath.get(), "");
    EXPECT_EQ (p.track (4).lastImport.lastImportPath.get(), "") << "a folder is not a file";
    EXPECT_EQ (p.track (6).lastImport.lastImportPath.get(), present.getFullPathName());
    EXPECT_EQ (p.runtimeStatus.uiRequests.getMissingFilesText(), gone + ", " + folder.getFullPathName());
    EXPECT_TRUE (p.runtimeStatus.uiRequests.showFileNotFound.load());
    EXPECT_TRUE (p.runtimeStatus.restoringSessionAudio.load());
}

TEST_F (ProcessorStateTest, SessionFoldersAreMadeOnceAndKeepTheirNumber)
{
    auto& p = makeProcessor();
    EXPECT_EQ (p.getSessionChild ("Stems"), juce::File());

    const auto reels = p.getOrCreateSessionSubfolder ("Reels");
    ASSERT_TRUE (reels.isDirectory());
    const auto number = p.session.sessionNumber.load();
    EXPECT_GE (number, 10000);
    EXPECT_LT (number, 100000);
    EXPECT_EQ (reels.getParentDirectory().getFileName(), "Session " + juce::String (number));
    EXPECT_EQ (p.getOrCreateSessionSubfolder ("Recordings").getParentDirectory(), reels.getParentDirectory());

    reels.getParentDirectory().deleteRecursively();
    EXPECT_TRUE (p.getOrCreateSessionFolder().isDirectory());
    EXPECT_EQ (p.session.sessionNumber.load(), number) << "a deleted folder is made again under its number";

    const auto blocked = p.getOrCreateSessionFolder();
    // The folder must be gone before a plain file can take its name. With the name blocked, the
    // processor gives back an empty File and keeps its number; it does not move on to another one.
    blocked.deleteRecursively();
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    EXPECT_EQ (p.getOrCreateSessionFolder(), juce::File());
    EXPECT_EQ (p.session.sessionNumber.load(), number);
}

TEST_F (ProcessorStateTest, DestroyingTheInstanceWithARestoreQueuedIsHarmless)
{
    auto& p = makeProcessor();
    restoreFromHostThread (p, blobOf (stateWith ({ trackTree (0, { speedTree (5.0f) }) })));
    // The restore is still waiting when the processor goes, so the pump runs messages after its
    // destruction. From here on p refers to a destroyed object and must not be used.
    processor.reset();
    pumpMessages();

    auto& next = makeProcessor();
    EXPECT_EQ (speedOf (next, 0), 0.0f) << "the queued restore did nothing";
}

// A preset carries the tracks and the session-wide settings it keeps; what presets strip (engine
// fade times, performance switches, stop key, click, drum machine, session folder, stem cache)
// stays as the loading session had it.
TEST_F (ProcessorStateTest, APresetRoundTripsThroughItsFileMinusWhatPresetsStrip)
{
    auto& source = makeProcessor();
    juce::Random random (42);
    korvo::test::fillRandomSession (source, random);
    // The strip works on the tree it is given, so preset holds the stripped tree from there on,
    // for the file as well as for applyStateTree.
    auto preset = source.createStateTree();
    stripGlobalTreesFromPreset (preset);

    const PresetManager presets (PresetManager::userPresetsRoot(), ".korvopreset");
    // Used as it stands, the slash would split the name into folders. Saving and looking up must
    // turn the name into the same file name.
    ASSERT_TRUE (presets.savePreset ("Night / Drive?", preset, PresetManager::userPresetKind).wasOk());
    const auto file = presets.getPresetFile ("Night / Drive?", PresetManager::userPresetKind);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.isAChildOf (presets.getUserPresetsFolder())) << "the name cannot leave the folder";

    // Three sessions start out alike: one loads the preset file, one applies the tree in
    // memory, one stays as it was.
    const auto sameRandomSession = [] {
        auto p = std::make_unique<PluginProcessor>();
        // A new generator with the same seed on each call, so the three sessions draw equal
        // values. The source used 42, so its values can be told from these.
        juce::Random other (7);
        korvo::test::fillRandomSession (*p, other);
        return p;
    };
    auto expected = sameRandomSession();
    auto loaded = sameRandomSession();
    const auto untouched = sameRandomSession();

    juce::String error;
    const auto xml = StateXml::readDocumentFile (file, error);
    ASSERT_NE (xml, nullptr) << error;
    loaded->applyStateTree (juce::ValueTree::fromXml (*xml));

    // What the preset carries comes from the source ...
    expected->applyStateTree (preset);
    // A difference here would be something lost in writing or reading the file.
    EXPECT_TRUE (korvo::test::sameSession (*expected, *loaded));
    // Three tracks are compared with the source itself, because the check above would also pass if
    // both sessions had ignored the preset.
    for (const int t : { 0, 4, 8 })
    {
        EXPECT_TRUE (loaded->track (t).speed == source.track (t).speed) << "track " << t + 1;
        EXPECT_TRUE (loaded->track (t).displayName == source.track (t).displayName) << "track " << t + 1;
        EXPECT_TRUE (loaded->copySavedChops (t) == source.copySavedChops (t)) << "track " << t + 1;
        EXPECT_TRUE (loaded->copyEffectsRack (t) == source.copyEffectsRack (t)) << "track " << t + 1;
    }
    EXPECT_EQ (loaded->preset.presetName.get(), source.preset.presetName.get());

    // ... and what it strips is the loading session's own.
    EXPECT_TRUE (loaded->samplerEngineConfig == untouched->samplerEngineConfig);
    EXPECT_TRUE (loaded->copyDrumMachine() == untouched->copyDrumMachine());
    EXPECT_TRUE (loaded->session == untouched->session);
    EXPECT_TRUE (loaded->stopKey == untouched->stopKey);
}
