#pragma once

#include "engine/EngineFixture.h"
#include "plugin/engine/RealtimeManager.h"

#include <cmath>
#include <vector>

namespace korvo::test
{
// A prepared engine whose tracks get audio, chop positions, saved chops and trigger settings
// written straight into the engine's copies, so that the trigger and release steps can be driven
// one call at a time.
class TriggerFixture : public EngineFixture
{
protected:
    static constexpr int shot = 0, gate = 1, hybrid = 2;
    static constexpr int audioLength = 48000;

    TriggerEngine& triggers() { return engine->triggers(); }
    NoteReleases& releases() { return engine->releases(); }
    TrackEngineState& track (int index) { return engine->getTrackEngineState (index); }
    VoiceSlot& slot (int index) { return engine->voiceSlots[(size_t) index]; }

    // Nothing sounds and nothing waits: the state a fresh start is measured from.
    void silenceEverything()
    {
        releases().resetAllVoicesAndStretchers();
        engine->resetPlaybackState();
        engine->mainPlayback.clearRunning();
        engine->mainPlayback.restart.clear();
        engine->mainPlayback.startOffset = 0;
    }

    void setChopPositions (int index, const std::vector<double>& positions)
    {
        auto& state = track (index);
        state.numChopPositions = 0;
        for (auto position : positions)
            state.chopPositions[(size_t) state.numChopPositions++] = position;
    }

    SavedChop& addSavedChop (int index, double startPercent, double endPercent)
    {
        auto& state = track (index);
        auto& saved = state.savedChops[(size_t) state.numSavedChops++];
        saved = EngineSavedChop {};
        saved.chop.id = state.numSavedChops - 1;
        saved.chop.startPercent = startPercent;
        saved.chop.endPercent = endPercent;
        return saved.chop;
    }

    // Written into the model too, so that a synchronisation keeps them.
    void setMode (int index, int mode, bool polyphonic)
    {
        processor->trackTriggerMode (index).store (mode);
        processor->trackIsPolyphonic (index).store (polyphonic);
        engine->trackTriggerMode[(size_t) index] = mode;
        engine->trackPolyphonic[(size_t) index] = polyphonic;
    }

    void setPerformancePolyphony (bool on)
    {
        processor->performancePolyphony.isPolyphonic.store (on);
        engine->performancePolyphonyOn = on;
    }

    void nextBlock() { ++engine->blockCounter; }

    void noteOff (int note, int offset)
    {
        engine->triggerInputs.appendNoteOff ({ note, offset });
        releases().applyPendingReleases();
    }

    // A whole block as the audio callback runs it, with the block's trigger and release steps.
    void runBlock (const juce::MidiBuffer& midi)
    {
        engine->processMidi (midi);
        engine->syncFromProcessor();
        triggers().runBlockTriggers();
    }

    int busyVoices()
    {
        int count = 0;
        for (auto& s : engine->voiceSlots)
            count += s.state.load() != VoiceSlot::free ? 1 : 0;
        return count;
    }

    // The slot of the most recent start.
    int newestVoice()
    {
        int newest = -1;
        for (int i = 0; i < RealtimeManager::numVoices; ++i)
            if (slot (i).state.load() != VoiceSlot::free && (newest < 0 || slot (i).startStamp > slot (newest).startStamp))
                newest = i;
        return newest;
    }

    int releaseSamples() const { return (int) std::lround (48000.0 * 0.01); }

    bool releasedWithinTenMilliseconds (int index)
    {
        const auto& s = slot (index);
        return s.state.load() == VoiceSlot::releasing && s.voice.releaseLength == releaseSamples();
    }
};
} // namespace korvo::test
