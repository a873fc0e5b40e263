// libFuzzer target for the state readers: any bytes, taken as a host blob or as the XML text of a
// preset or project file, must read into sound records without crashing; a record that was read
// and written again must read back the same. The text is also read with a small limit on its
// distinct names, which short inputs reach: what that reading takes has no more names than the
// limit, and what it refuses for its names has more.

#include "plugin/state/MidiMapping.h"
#include "plugin/state/tree/StateXml.h"
#include "state/RecordInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{
[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "%s: %s\n", what, detail.toRawUTF8());
    std::abort();
}

template <typename Record, typename Reader, typename Writer>
void checkLargeRecord (const juce::ValueTree& tree, Reader read, Writer write, bool stableAfterOneRead)
{
    auto record = std::make_unique<Record>();
    read (tree, *record);
    if (*record == Record())
        return;

    const auto problem = korvo::test::problemsOf (*record);
    if (problem.isNotEmpty())
        fail ("unsound record", problem);

    if (stableAfterOneRead)
    {
        auto again = std::make_unique<Record>();
        read (write (*record), *again);
        if (! (*again == *record))
            fail ("record changed on a second round trip", tree.getType().toString());
    }
}

void readEveryRecord (const juce::ValueTree& tree)
{
    checkLargeRecord<Model::SavedChops> (tree, readSavedChopsTree, writeSavedChopsTree, true);
    checkLargeRecord<Model::ChopFrames> (tree, readChopFramesTree, writeChopFramesTree, true);
    checkLargeRecord<Model::ChopPoints> (tree, readChopPointsTree, writeChopPointsTree, false);
    checkLargeRecord<Model::DrumMachine> (tree, readDrumMachineTree, writeDrumMachineTree, true);
    checkLargeRecord<StemCacheTable> (tree, readStemCacheTree, writeStemCacheTree, true);
    checkLargeRecord<Model::EffectsRack> (tree, readEffectsRackTree, writeEffectsRackTree, true);
    checkLargeRecord<Model::SamplerEngineConfig> (tree, readSamplerEngineConfigTree, writeSamplerEngineConfigTree, true);

    Model::Tempo tempo;
    Model::OriginalTempo originalTempo;
    Model::TrackTriggerMode mode;
    Model::StopKey key;
    Model::StemMode stemMode;
    Model::Speed speed;
    Model::ClickTrack click;
    readTempoTree (tree, tempo);
    readOriginalTempoTree (tree, originalTempo);
    readTrackTriggerModeTree (tree, mode);
    readStopKeyTree (tree, key);
    readStemModeTree (tree, stemMode);
    readSpeedTree (tree, speed);
    readClickTrackTree (tree, click);
    const auto problem = korvo::test::problemsOfScalars (tempo, originalTempo, mode, key, stemMode, speed, click);
    if (problem.isNotEmpty())
        fail ("unsound scalar", problem);

    Model::Preset preset;
    Model::ReelTitle title;
    Model::Key trackKey;
    Model::Reverb reverb;
    MidiMapping mapping;
    readPresetTree (tree, preset);
    readReelTitleTree (tree, title);
    readKeyTree (tree, trackKey);
    readReverbTree (tree, reverb);
    readMidiMappingTree (tree, mapping);
}

// A text element holds its text as an attribute of one fixed name, which is not the document's.
void collectNames (const juce::XmlElement& element, std::set<juce::String>& names)
{
    if (element.isTextElement())
        return;
    names.insert (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.insert (element.getAttributeName (i));
    for (const auto* child : element.getChildIterator())
        collectNames (*child, names);
}

std::size_t distinctNames (const juce::XmlElement& element)
{
    std::set<juce::String> names;
    collectNames (element, names);
    return names.size();
}

void checkNameLimit (const std::uint8_t* data, std::size_t size, const juce::XmlElement* unlimited)
{
    constexpr std::size_t smallLimit = 6;
    juce::String error;
    const auto limited = StateXml::parseDocument (data, size, error, smallLimit);
    if (limited != nullptr && distinctNames (*limited) > smallLimit)
        fail ("a document past the name limit was taken", juce::String ((int) distinctNames (*limited)));
    // The limit counts the names of the text, those left out as never ours among them, so only a
    // document that keeps every name shows all it counted.
    juce::String unfiltered;
    if (limited == nullptr && unlimited != nullptr && distinctNames (*unlimited) <= smallLimit
        && StateXml::checkUnfilteredDocument (data, size, unfiltered))
        fail ("a document within the name limit was refused", error);
}

// The readers meet their trees at the top, inside "InternalState" and inside each track's tree.
void walk (const juce::ValueTree& tree, int depth)
{
    readEveryRecord (tree);
    if (depth < 3)
        for (const auto& child : tree)
            walk (child, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Larger inputs add nothing the readers have not seen and only slow the search down.
    if (size > (1u << 20))
        return 0;

    // The first byte picks the framing: the host blob, or the bare text of a preset file.
    juce::String error;
    std::unique_ptr<juce::XmlElement> xml;
    if (size > 0 && data[0] == 'V')
        xml = StateXml::readBlob (data, size, error);
    else
        xml = StateXml::parseDocument (data, size, error);

    if (size == 0 || data[0] != 'V')
        checkNameLimit (data, size, xml.get());
    if (xml != nullptr)
        walk (juce::ValueTree::fromXml (*xml), 0);
    return 0;
}
