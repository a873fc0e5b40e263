#pragma once

#include <utility>

#include "plugin/state/MidiMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class PluginProcessor;
class RealtimeManager;

// Turns the host's MIDI of one block into the engine's requests: held notes, chop and saved-chop
// triggers, note-off releases, MIDI learn, the mapped controllers of the active track and the
// saved-chop explore mode. Audio thread only. It reads the raw bytes of each event, so it never
// allocates or locks, and keeps nothing of its own between blocks.
class MidiHandler
{
public:
    MidiHandler (PluginProcessor& processor, RealtimeManager& engine) noexcept;

    MidiHandler (const MidiHandler&) = delete;
    MidiHandler& operator= (const MidiHandler&) = delete;

    void process (const juce::MidiBuffer& midi) noexcept;
    // The events at samples from..end - 1 of the block, with offsets counted from from; the last
    // piece of a block (end at or past the block's length) also takes events past the block.
    void process (const juce::MidiBuffer& midi, int from, int end, bool lastPiece) noexcept;

    // Where the block from sample from on must be cut so that a start of the main playback comes
    // first in its piece: the sample of the first note-on starting the main playback after an
    // earlier start in the piece, or end when there is none.
    int nextMainStartPiece (const juce::MidiBuffer& midi, int from, int end) const noexcept;

    // True once after a block in which a mapped controller or pitch bend changed the model.
    bool takeModelChanged() noexcept { return std::exchange (modelChanged, false); }

private:
    PluginProcessor& processor;
    RealtimeManager& engine;

    void handleNoteOn (int note, int velocity, int offset) noexcept;
    void handleNoteOff (int note, int offset) noexcept;
    void handleController (int channel, int controller, int value, const MidiMapping&) noexcept;
    void handlePitchBend (int channel, int bend, const MidiMapping&) noexcept;

    // True when the note went to the explore mode (whether or not its range let it act).
    bool handleExploreNote (int note, float velocityGain, int offset) noexcept;
    struct NoteTarget
    {
        int track = -1;
        bool saved = false;
        int index = -1;
    };
    // The chop a note-on of note plays outside the explore mode; track -1 when it plays nothing.
    NoteTarget noteTarget (int note) const noexcept;
    // A note-on that starts the main playback (the explore mode's, or one of a track that is
    // not polyphonic).
    bool startsMainPlayback (int note) const noexcept;
    bool isExploreNote (int note) const noexcept;
    void routeTrigger (int track, bool saved, int index, int note, float velocityGain, int offset) noexcept;

    void learn (std::int32_t source, std::int32_t controller, std::int32_t channel) noexcept;
    void applyMappedValue (int binding, float value) noexcept;

    bool modelChanged = false;
};
