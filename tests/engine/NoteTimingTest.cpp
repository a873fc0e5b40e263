#include "core/ProcessorFixture.h"
#include "engine/SeekingStartBounds.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/AudioThreadGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The same MIDI played through the processor as hosts deliver it, in blocks of every size a host
// uses and in blocks whose size changes from call to call: every note must sound at its own sample
// offset, so the outputs agree with the one of 512-sample blocks.

namespace
{
constexpr double rate = 48000.0;
constexpr int trackSeconds = 4;
constexpr int trackLength = trackSeconds * (int) rate;
constexpr double twoPi = 6.283185307179586;

struct Note
{
    int key = 60;          // 60 + the saved chop's place in the record page's pool: the track here
    std::int64_t on = 0;
    std::int64_t off = 0;
};

struct Chop
{
    double startPercent = 0.0;
    double lengthSeconds = 0.0;
};

struct Session
{
    std::string name;
    std::vector<Chop> chops;    // one saved chop per track, tracks 0.. in order
    std::vector<int> polyphonic; // tracks whose starts play through voices
    std::vector<Note> notes;
    std::int64_t length = 0;
    // The whole output, not only each note's timing and sound, matches the one of 512-sample blocks.
    bool wholeOutputAgrees = true;
};

// A different tone on each track and channel, so that a start on the wrong track, channel or
// sample shows.
float trackSample (int track, int channel, int i)
{
    const auto t = (double) i;
    return (float) (0.2 * std::sin (twoPi * t * (180.0 + 40.0 * track) / rate + channel)
                    + 0.08 * std::sin (twoPi * t * (1230.0 + 310.0 * track + 17.0 * channel) / rate));
}

// The processor as a host runs it: prepared for its largest block, then fed blocks of the sizes
// given (cycled), with each block's MIDI.
struct AudioThreadCalls
{
    std::int64_t allocations = 0;
    std::int64_t locks = 0;
    std::int64_t waits = 0;
};

juce::AudioBuffer<float> play (const Session& session, const std::vector<int>& blockSizes, AudioThreadCalls* calls = nullptr)
{
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, largest);
    processor.prepareToPlay (rate, largest);
    auto& engine = *processor.getRealtimeManager();
    processor.activePage.activePage.store (Model::ActivePage::recordPage);

    for (int t = 0; t < (int) session.chops.size(); ++t)
    {
        auto& state = engine.getTrackEngineState (t);
        state.recordedBuffer.setSize (2, trackLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < trackLength; ++i)
                state.recordedBuffer.setSample (c, i, trackSample (t, c, i));
        state.recordedLength.store (trackLength);
        state.sourceSampleRate = (float) rate;

        const auto polyphonic = std::find (session.polyphonic.begin(), session.polyphonic.end(), t) != session.polyphonic.end();
        processor.trackIsPolyphonic (t).store (polyphonic);
        Model::SavedChops pool;
        pool.count = 1;
        pool.chops[0].startPercent = session.chops[(size_t) t].startPercent;
        pool.chops[0].endPercent = session.chops[(size_t) t].startPercent
                                 + 100.0 * session.chops[(size_t) t].lengthSeconds / trackSeconds;
        processor.setSavedChops (t, pool);
    }

    // The engine takes in the tracks and chops set above at its next block, as after a host loads
    // a session and before it plays.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> leadIn (2, 512);
    processor.processBlock (leadIn, midi);

    juce::AudioBuffer<float> out (2, (int) session.length), hostBuffer (2, largest);
    midi.ensureSize (4096);
    std::int64_t position = 0;
    for (size_t b = 0; position < session.length; ++b)
    {
        const auto block = (int) std::min<std::int64_t> (blockSizes[b % blockSizes.size()], session.length - position);
        midi.clear();
        for (const auto& note : session.notes)
        {
            // Offs first: a host sorts an off and an on at one sample that way.
            if (note.off >= position && note.off < position + block)
                midi.addEvent (juce::MidiMessage::noteOff (1, note.key), (int) (note.off - position));
            if (note.on >= position && note.on < position + block)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.key, 1.0f), (int) (note.on - position));
        }
        juce::AudioBuffer<float> buffer (hostBuffer.getArrayOfWritePointers(), 2, block);
        buffer.clear();
        if (calls != nullptr)
        {
            korvo::test::AudioThreadGuard guard;
            processor.processBlock (buffer, midi);
            calls->allocations += guard.allocations() + guard.deallocations();
            calls->locks += guard.locks();
            calls->waits += guard.threadJoins() + guard.sleeps() + guard.fileOpens();
        }
        else
        {
            processor.processBlock (buffer, midi);
        }
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, (int) position, buffer, c, 0, block);
        position += block;
    }
    return out;
}

float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, std::int64_t& where)
{
    float worst = 0.0f;
    where = -1;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = std::abs (a.getSample (c, i) - b.getSample (c, i));
            if (d > worst)
            {
                worst = d;
                where = i;
            }
        }
    return worst;
}

// How late the sound of a note comes in out against the reference: the shift up to most samples
// that makes a stretch of the note's own sound agree best, with how far it then differs.
struct Alignment
{
    int lag = -1;
    float error = std::numeric_limits<float>::max();
};

Alignment alignNote (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& reference, std::int64_t from,
                     int count, int most)
{
    Alignment best;
    for (int lag = 0; lag <= most; ++lag)
    {
        float worst = 0.0f;
        for (int c = 0; c < 2 && worst < best.error; ++c)
            for (int i = 0; i < count; ++i)
                worst = std::max (worst, std::abs (out.getSample (c, (int) from + lag + i) - reference.getSample (c, (int) from + i)));
        if (worst < best.error)
            best = { lag, worst };
    }
    return best;
}

std::vector<Note> everyHalfSecond (const std::vector<int>& tracks, std::int64_t first)
{
    std::vector<Note> notes;
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        const auto on = first + (std::int64_t) k * 24000;
        notes.push_back ({ 60 + tracks[k], on, on + 12000 });
    }
    return notes;
}

std::vector<Session> sessions()
{
    std::vector<Session> all;
    // Chops as long as the notes' spacing (each note comes while the last one's tail plays), a
    // shorter one that has ended, and a longer one still playing; on one track and across tracks.
    const std::vector<Chop> chops { { 10.0, 0.5 }, { 30.0, 0.3 }, { 50.0, 0.8 }, { 70.0, 0.3 }, { 80.0, 0.3 } };
    all.push_back ({ "main playback, a note every half second", chops, {},
                     everyHalfSecond ({ 0, 0, 0, 1, 1, 2, 2, 0, 2, 1, 0, 0 }, 1111), 13 * 24000 });

    // Sixteenths at 120 BPM across tracks: blocks of 8192 samples hold two of them.
    Session sixteenths { "main playback, sixteenths across tracks", chops, {}, {}, 0, false };
    for (int k = 0; k < 16; ++k)
    {
        const auto on = 2345 + (std::int64_t) k * 6000;
        sixteenths.notes.push_back ({ 60 + (k * 7 / 3) % 3, on, on + 6000 });
    }
    sixteenths.length = 2345 + 17 * 6000 + 24000;
    all.push_back (sixteenths);

    // Voices of two polyphonic tracks, alone and beside the main playback.
    Session voices { "voices beside the main playback", chops, { 3, 4 }, {}, 0, false };
    for (int k = 0; k < 8; ++k)
    {
        const auto on = 777 + (std::int64_t) k * 30000;
        voices.notes.push_back ({ 63 + (k % 2), on, on + 9000 });
        if (k % 3 == 1)
            voices.notes.push_back ({ 60 + (k % 3), on + 5000, on + 15000 });
    }
    voices.length = 777 + 9 * 30000;
    all.push_back (voices);
    return all;
}

struct Blocks
{
    std::string name;
    std::vector<int> sizes;
    // Starts that find no primed state run their pre-roll over several blocks this short and
    // sound whole blocks later; longer blocks play every note on its sample.
    bool splits = false;
};
} // namespace

class NoteTimingTest : public korvo::test::ProcessorFixture
{
};

TEST_F (NoteTimingTest, EveryNoteSoundsAtItsOwnSampleAtEveryHostBlockSize)
{
    // A start behind a sound that the output limiter still holds comes out later by the limiter's
    // look-ahead (5 ms); a start that finds no primed state in a block too short for its pre-roll
    // sounds whole blocks later, no more than a lone start's pre-roll and settling take plus one
    // block (a start beside it spends the allowance of the blocks it pre-rolls in first).
    // Nothing else may move a note.
    constexpr int lookAhead = 240;
    const std::vector<Blocks> table {
        { "32", { 32 }, true },
        { "64", { 64 }, true },
        { "512", { 512 }, false },
        { "2048", { 2048 }, false },
        { "4096", { 4096 }, false },
        { "8192", { 8192 }, false },
        { "changing", { 512, 4096, 1000, 8192, 2048, 333, 3000 }, false },
    };

    for (const auto& session : sessions())
    {
        SCOPED_TRACE (session.name);
        const auto reference = play (session, { 512 });

        // Each note alone, after silence, sounds on its sample.
        std::vector<juce::AudioBuffer<float>> alone;
        for (const auto& note : session.notes)
        {
            auto single = session;
            single.notes = { note };
            single.length = note.on + 4000;
            alone.push_back (play (single, { 512 }));
        }

        for (const auto& blocks : table)
        {
            SCOPED_TRACE ("blocks of " + blocks.name);
            AudioThreadCalls calls;
            const auto out = blocks.sizes == std::vector<int> { 512 } ? reference : play (session, blocks.sizes, &calls);
            // Pieces of a block, hand-overs and the limiter's fresh starts run on what was prepared.
            EXPECT_EQ (calls.allocations, 0);
            EXPECT_EQ (calls.locks, 0);
            EXPECT_EQ (calls.waits, 0);
            const auto block = blocks.sizes.front();
            const auto bounds = SeekingStartBounds::at (block);
            const auto mostBlocks = blocks.splits ? bounds.prerollBlocksLate + bounds.settleBlocksMost + 1 : 0;
            for (size_t n = 0; n < session.notes.size(); ++n)
            {
                const auto& note = session.notes[n];
                const auto aligned = alignNote (out, alone[n], note.on + 2000, 1500, lookAhead + mostBlocks * block + 16);
                const auto late = aligned.lag >= lookAhead && aligned.lag % block != 0 ? aligned.lag - lookAhead : aligned.lag;
                const auto wholeBlocksLate = late % block == 0 && late / block <= mostBlocks;
                EXPECT_TRUE (wholeBlocksLate && (late == 0 || blocks.splits))
                    << "note at " << note.on << " comes " << aligned.lag << " samples late";
                EXPECT_LT (aligned.error, 1e-5f) << "note at " << note.on;
            }
            if (! blocks.splits && session.wholeOutputAgrees)
            {
                std::int64_t where = -1;
                EXPECT_LT (worstDifference (out, reference, where), 1e-5f) << "first at sample " << where;
            }
        }
    }
}

