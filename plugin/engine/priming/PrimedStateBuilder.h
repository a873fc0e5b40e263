#pragma once

#include "plugin/engine/voices/Voice.h"
#include "plugin/engine/priming/PrimedStateKey.h"

#include <array>
#include <cstdint>
#include <memory>

class RealtimeManager;
class TrackStretcher;

// Primes the starts likely to come next before they come: the chops and saved chops of the shown
// track, or on the record page every track's saved chops. A scan looks at one candidate per 64
// samples of audio; once the candidates have kept their settings for 150 ms, a candidate that
// would start as a voice and has no stored state is started on a stretcher of its own, through the
// very read and pre-roll of a live voice start, four block lengths of pre-roll per block (at least
// 512 samples), one candidate after another, and its state is stored when the pre-roll is done.
// A live start that waits for its own pre-roll pauses the build. Audio thread, except configure.
class PrimedStateBuilder
{
public:
    static constexpr int samplesPerCandidate = 64;
    static constexpr int maxSignatures = 256;
    static constexpr int buildSamplesPerBlock = 512;
    static constexpr int buildBlocksPerBlock = 4;
    static constexpr int stepsPerBlock = 4;
    static constexpr float stableSeconds = 0.15f;

    explicit PrimedStateBuilder (RealtimeManager& owner) noexcept;
    ~PrimedStateBuilder();

    // Allocates: the first synchronisation and a change of sample rate.
    void configure (float sampleRate);
    // Once per block, after the stop handling and before the block's triggers.
    void step (int blockLength) noexcept;
    // Drops a build in progress.
    void abort() noexcept;
    bool isBuilding() const noexcept { return building; }

private:
    struct Candidate
    {
        int track = 0;
        bool saved = false;
        int index = 0;
    };

    bool nextCandidate (Candidate& candidate) noexcept;
    void restartCursor (int page) noexcept;
    // Fills the build voice as a live start would and keys it without the hash.
    bool keyCandidate (const Candidate& candidate, PrimedStateKey& key, bool& mainTarget) noexcept;
    // The key a main-playback start of the built chop makes.
    void keyForMainPlayback (PrimedStateKey& candidateKey) const noexcept;
    void handleCandidate (const Candidate& candidate, std::int64_t stableNeeded) noexcept;
    void advanceBuild (int blockLength) noexcept;
    void endPass (std::int64_t stableNeeded) noexcept;

    RealtimeManager& engine;
    std::unique_ptr<TrackStretcher> stretcher;
    Voice voice;

    bool building = false;
    int remaining = 0;
    PrimedStateKey key;
    bool buildForMain = false;
    PrimedStateKey::Range buildRange;
    int buildTrack = 0;
    int buildGeneration = 0;

    int cursorPage = -1;
    int cursorTrack = 0;
    bool cursorSaved = false;
    int cursorIndex = 0;
    int budget = 0;
    std::int64_t stableSamples = 0;
    bool passComplete = true;
    int candidateNumber = 0;
    std::array<std::uint64_t, maxSignatures> signatures {};
};
