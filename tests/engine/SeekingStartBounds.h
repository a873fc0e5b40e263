#pragma once

#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/priming/PrimedStateKeys.h"
#include "plugin/engine/voices/VoiceRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

// How late a lone start that finds no primed state may sound at blocks of blockLength samples
// (the host's largest block too), at 48 kHz with the track's speed and pitch untouched: its
// pre-roll takes prerollBlocksLate blocks after its own, and the settling of its first frame, which
// begins in the block its pre-roll ends in, at most settleBlocksMost more. Measured on a stretcher
// pre-rolled as the engine pre-rolls one.
struct SeekingStartBounds
{
    int preroll = 0;
    int settleWeight = 0;
    int prerollBlocksLate = 0;
    int settleBlocksMost = 0;
    // Pieces of the block's length that the start may pre-roll in one block.
    int perBlock = 0;

    // Seeks and pre-rolls a stretcher set up as the engine's, in pieces of blockLength, up to where
    // its first frame settles; returns the pre-roll's length.
    static int prerollLike (TrackStretcher& stretcher, int blockLength)
    {
        int unused = 0;
        return prerollLike (stretcher, blockLength, unused);
    }

    // The same, adding the weight of the frame steps run between its pieces to stepWeight.
    static int prerollLike (TrackStretcher& stretcher, int blockLength, int& stepWeight)
    {
        stretcher.configure (2, 48000.0f);
        stretcher.setSplitComputation (true);
        stretcher.setPitchAndRate (0.0f, 1.0f);
        juce::AudioBuffer<float> window (2, stretcher.getLatencySamples()), input, output (2, blockLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < window.getNumSamples(); ++i)
                window.setSample (c, i, 0.2f * (float) std::sin (0.05 * i + c));
        stretcher.reset();
        stretcher.seek (window);
        stretcher.seedRandomDeterministically();

        const auto total = stretcher.outputLatency();
        for (int remaining = total; remaining > 0;)
        {
            // The engine finishes a frame the pre-roll started in steps before the next piece.
            while (stretcher.hasActiveFrame())
            {
                stepWeight += stretcher.nextStepWeight();
                stretcher.runPendingStep();
            }
            const auto chunk = std::min (remaining, blockLength);
            stretcher.setPendingOutput (chunk);
            input.setSize (2, stretcher.outputSamplesForPending());
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (c, i, 0.2f * (float) std::sin (0.05 * i + c));
            output.setSize (2, chunk, false, false, true);
            stretcher.process (input, output);
            remaining -= chunk;
        }
        return total;
    }

    // subLines > 1: for a start in sub-line subLine of a line split so, which pre-rolls and
    // settles within that sub-line's shares of the block's allowances.
    static SeekingStartBounds at (int blockLength, int subLines = 1, int subLine = 0)
    {
        TrackStretcher stretcher (TrackStretcher::engineSeed);
        SeekingStartBounds bounds;
        int prerollWeight = 0;
        bounds.preroll = prerollLike (stretcher, blockLength, prerollWeight);
        bool primed = false;
        auto weight = std::numeric_limits<int>::max();
        settlePrimedStartInSteps (stretcher, primed, weight);
        bounds.settleWeight = std::numeric_limits<int>::max() - weight;

        bounds.prerollBlocksLate = VoiceRenderer::blocksLate (bounds.preroll, blockLength, blockLength);
        bounds.perBlock = VoiceRenderer::prerollAllowance (blockLength, blockLength) / blockLength;
        if (subLines > 1)
        {
            const auto share = VoiceRenderer::prerollShare (VoiceRenderer::prerollAllowance (blockLength, blockLength),
                                                            blockLength, subLines, subLine);
            bounds.perBlock = std::max (1, share / blockLength);
            const auto pieces = (bounds.preroll + blockLength - 1) / blockLength;
            bounds.prerollBlocksLate = (pieces + bounds.perBlock - 1) / bounds.perBlock;
        }
        // The frame steps of the pre-roll and of the settling share one allowance per block; one
        // block more for the steps a block leaves when the next does not fit.
        const auto allowance = std::max (1, VoiceRenderer::settleShare (VoiceRenderer::settleAllowance (blockLength), subLines, subLine));
        bounds.settleBlocksMost = (prerollWeight + bounds.settleWeight + allowance - 1) / allowance + 1;
        return bounds;
    }
};
