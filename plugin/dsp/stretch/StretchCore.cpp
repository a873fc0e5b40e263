/*
 * Turns blocks of input into blocks of another length and pitch by overlapping windowed spectral
 * frames. For each frame processDirectMapped picks an input position, gathers the samples from
 * history and block, analyses them into bands, lets advanceSpectrum work out new output spectra,
 * and adds the synthesised frame to a ring from which finished samples are read. The bands,
 * predictions, history and ring carry over from block to block, with offsets kept relative to the
 * current block's start. presetDefault has to size everything first; reset merely marks buffers,
 * which the next block clears. A snapshot can be copied back in shares alongside this.
 */
#include "plugin/dsp/stretch/StretchCore.h"

#include "plugin/dsp/stretch/SharedTables.h"
#include "plugin/dsp/stretch/SpectralFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

using Complex = std::complex<float>;

// Written out in parts, so it does none of the recovery from infinities and NaN that std::complex
// multiplication may add.
inline Complex mul (Complex a, Complex b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// a * conj (b)
inline Complex mulConj (Complex a, Complex b) noexcept
{
    return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
}

inline float energyOf (Complex z) noexcept { return z.real() * z.real() + z.imag() * z.imag(); }

inline Complex scaled (Complex z, float s) noexcept { return { z.real() * s, z.imag() * s }; }

// Bands are worked in tiles: what a tile reads between bands is gathered into plain arrays, so
// that the arithmetic, the same for each band as reading one band at a time, runs over them as
// vectors.
constexpr int bandTile = 64;

// A linear read between bands: the lower band and the fraction towards the next. Bands outside the
// row read as zero, and a position outside it reads neither band with a fraction of zero, which
// gives exactly the zero a read outside gives.
struct BandReads
{
    // Runs from -2 to count - 1. Both -1 and count - 1 have one neighbour inside the row, so a
    // read fades out over one band at either end.
    int low[bandTile];
    float fraction[bandTile];
};

// Splits each position into a floor and a fraction. Position -0.25 gives low -1 and fraction 0.75,
// so the read is 0.75 of band 0; position 5.25 gives low 5 and fraction 0.25.
void locateReads (const float* position, int n, int count, BandReads& reads) noexcept
{
    const float end = (float) count;
    for (int k = 0; k < n; ++k)
    {
        const float at = position[k];
        // A NaN fails both comparisons and so counts as outside. The zero put in its place below
        // keeps the cast to int defined for NaN and for values too large for an int.
        const bool inside = (at >= -1.0f) & (at < end);
        const float x = inside ? at : 0.0f;
        // Truncation rounded down below zero: the floor on the row's range.
        const int truncated = (int) x;
        const int low = (float) truncated > x ? truncated - 1 : truncated;
        const float fraction = x - (float) low;
        reads.fraction[k] = inside ? fraction : 0.0f;
        reads.low[k] = inside ? low : -2;
    }
}

const BandState noBand {};

// Needs no test against the row's end, because locateReads never gives a low above count - 1.
inline const BandState& lowerBand (const BandState* row, int low) noexcept { return low >= 0 ? row[low] : noBand; }

inline const BandState& upperBand (const BandState* row, int count, int low) noexcept
{
    // low + 1 runs from -1 to count, so this side can leave the row at both ends.
    return low + 1 >= 0 && low + 1 < count ? row[low + 1] : noBand;
}

inline float between (float a, float b, float fraction) noexcept { return a + (b - a) * fraction; }

// A tile's complex values, split into real and imaginary arrays.
struct TileComplex
{
    float re[bandTile];
    float im[bandTile];
};

// The row's input spectrum read at the tile's positions, each lane from its own row.
void readInputs (const BandState* const* rows, int n, int count, const BandReads& reads, TileComplex& out) noexcept
{
    // Gathering through the indices is kept apart from the arithmetic, so the second loop runs
    // over plain arrays. rows holds one pointer per lane because the strongest channel can change
    // from band to band.
    TileComplex a, b;
    for (int k = 0; k < n; ++k)
    {
        const auto lower = lowerBand (rows[k], reads.low[k]).input;
        const auto upper = upperBand (rows[k], count, reads.low[k]).input;
        a.re[k] = lower.real();
        a.im[k] = lower.imag();
        b.re[k] = upper.real();
        b.im[k] = upper.imag();
    }
    for (int k = 0; k < n; ++k)
    {
        out.re[k] = between (a.re[k], b.re[k], reads.fraction[k]);
        out.im[k] = between (a.im[k], b.im[k], reads.fraction[k]);
    }
}

// The magnitude comes from the prediction's energy, the phase from z, or from the prediction
// itself when z has vanished.
inline Complex shape (const BandPrediction& q, Complex z) noexcept
{
    // The result has energy q.energy whatever the length of z: with energy 4 and z = (3, 4), the
    // factor is sqrt (4 / 25) = 0.4 and the result (1.2, 1.6) has magnitude 2. When q.input is
    // zero as well, the small constant keeps the division finite and the result is zero.
    float norm = energyOf (z);
    if (norm <= 1e-15f)
    {
        z = q.input;
        norm = energyOf (q.input) + 1e-15f;
    }
    return scaled (z, std::sqrt (q.energy / norm));
}

inline std::int32_t saturatingAdd (std::int32_t a, std::int64_t b) noexcept
{
    // The sum is made in 64 bits, then clamped. Stopping at INT_MIN / 2 leaves room for a later
    // inputOffset - lastInputOffset to fit an int for offsets below 2^30.
    return (std::int32_t) std::clamp<std::int64_t> ((std::int64_t) a + b, INT_MIN / 2, INT_MAX);
}

// Copies count ring samples from start on (modulo the ring) in at most two straight runs.
void copyRingRun (float* live, const float* saved, std::uint32_t mask, std::uint32_t start, int count) noexcept
{
    if (count <= 0)
        return;
    // Kept in 64 bits, as mask + 1 would wrap to zero for a mask of all ones. Both buffers must
    // have this length and count must not exceed it. With mask 7, start 6 and count 4, slots 6 and
    // 7 are copied, then 0 and 1.
    const auto length = (std::uint64_t) mask + 1;
    const auto first = start & mask;
    const auto run = (std::uint32_t) std::min<std::uint64_t> ((std::uint64_t) count, length - first);
    std::memcpy (live + first, saved + first, sizeof (float) * run);
    if ((std::uint32_t) count > run)
        std::memcpy (live, saved, sizeof (float) * ((std::uint32_t) count - run));
}
} // namespace

StretchSetting StretchCore::checkLayout (int channels, float sampleRate) noexcept
{
    if (channels < 1 || channels > maxChannels)
        return StretchSetting::unsupportedChannelCount;
    // Written as a negated range test so that NaN is refused; the rate and pitch checks refuse it
    // too, since their comparisons come out false.
    if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
        return StretchSetting::unsupportedSampleRate;
    return StretchSetting::accepted;
}

StretchSetting StretchCore::checkRate (float rate) noexcept
{
    return rate >= minRate && rate <= maxRate ? StretchSetting::accepted : StretchSetting::unsupportedRate;
}

StretchSetting StretchCore::checkPitch (float semitones) noexcept
{
    return std::abs (semitones) <= maxSemitones ? StretchSetting::accepted : StretchSetting::unsupportedPitch;
}

StretchCore::StretchCore (std::uint32_t seed)
    : random (seed)
{
}

// Sizes the buffers and tables for a layout; a refused layout returns before anything has changed.
// At 44100 Hz the window is 5292 samples, the interval 1323, the transform 6144 and the band count
// 3072. The bands are zeroed here, but lastInputOffset and the silence count are left to reset.
StretchSetting StretchCore::presetDefault (int channels, float sampleRate)
{
    if (const auto check = checkLayout (channels, sampleRate); check != StretchSetting::accepted)
        return check;

    // Another channel count at the same rate keeps the window, the transform and the shared
    // tables, so that it takes no lock.
    const bool sameRate = fftSize > 0 && sampleRate == configuredSampleRate;
    // Stored after sameRate is worked out; the other way round each call would look like the same
    // rate and keep the old window and rotations.
    configuredSampleRate = sampleRate;
    channelCount = channels;
    windowSize = (std::int32_t) ((double) sampleRate * 0.12);
    interval = (std::int32_t) ((double) sampleRate * 0.03);

    // Kind and rotation go in before the sizes. On a first call this builds nothing, since no size
    // is set yet, and the resize below then builds the window with the right settings.
    if (! sameRate)
        stft.setWindow (Stft::kaiserWindow, true);
    stft.resize (channels, windowSize, interval);
    fftSize = stft.fftSize;

    bandCount = fftSize / 2;
    inputHistory.resize (channels, historyStride());

    frameBuffer.assign ((size_t) fftSize, 0.0f);
    bands.assign ((size_t) channels * (size_t) bandCount, BandState {});
    peaks.clear();
    // A peak is a run of bands above the smoothed curve and two runs have at least one band
    // between them, so there can be no more than half the bands, rounded up. findSpectralPeaks can
    // therefore fill the list without allocating.
    peaks.reserve ((size_t) (bandCount + 1) / 2);
    bandEnergy.assign ((size_t) bandCount, 0.0f);
    smoothedEnergy.assign ((size_t) bandCount, 0.0f);
    bandMap.assign ((size_t) bandCount, BandMapEntry {});
    predictions.resize ((size_t) channels * (size_t) bandCount);
    // Comes after the window and band sizes are set, because the room is counted in them.
    reserveChannelRoom();

    // The key packs both numbers the table depends on, the transform size in the upper 32 bits and
    // the interval in the lower, so two layouts share a table when both agree.
    if (! sameRate)
        phaseRotation = SharedTables<std::vector<Complex>>::get (((std::int64_t) fftSize << 32) | (std::uint32_t) interval, [this] {
            std::vector<Complex> rotation ((size_t) bandCount);
            for (int b = 0; b < bandCount; ++b)
            {
                // The phase a tone at the centre of band b gains over one interval. The half is
                // there because the bins sit half a bin up; band 0 of a 6144 transform with an
                // interval of 1323 turns by about 0.676 radians.
                const double angle = twoPi * ((double) b + 0.5) * (double) interval / (double) fftSize;
                rotation[(size_t) b] = { (float) std::cos (angle), (float) std::sin (angle) };
            }
            return rotation;
        });

    longStep = (std::int32_t) std::round (smoothingBins());
    // A restore still under way was measured against the old sizes, so it is dropped and not
    // carried on into the new buffers.
    restoreSource = nullptr;
    return StretchSetting::accepted;
}

void StretchCore::reserveChannels (int channels)
{
    // The room asked for only grows, so a later, smaller request does not take back what an
    // earlier one reserved.
    channelRoom = std::clamp (std::max (channelRoom, channels), 0, maxChannels);
    reserveChannelRoom();
}

void StretchCore::reserveChannelRoom()
{
    // Reserves capacity without changing any size, so that a later presetDefault at the same rate
    // with more channels, within this room, finds its memory in place.
    const auto room = reservedChannels();
    stft.reserveChannels (room);
    inputHistory.reserve (room, historyStride());
    bands.reserve ((size_t) room * (size_t) bandCount);
    predictions.reserve ((size_t) room * (size_t) bandCount);
}

StretchSetting StretchCore::setTransposeSemitones (float semitones, float limit) noexcept
{
    if (const auto check = checkPitch (semitones); check != StretchSetting::accepted)
        return check;

    // Twelve semitones give 2, minus twelve give 0.5, and 0 gives exactly 1, which advanceSpectrum
    // tests for.
    pitchFactor = (float) std::pow (2.0, (double) semitones / 12.0);
    // Dividing by the square root puts the limit midway, in ratio, between the input and output
    // sides: 0.181 at a factor of 2 becomes about 0.128 in the input, which lands at about 0.257.
    // Without a limit, 1 lies above the highest frequency of 0.5 cycles per sample, so the whole
    // spectrum is scaled.
    tonalityLimit = limit > 0.0f ? limit / std::sqrt (pitchFactor) : 1.0f;
    return StretchSetting::accepted;
}

// Touches no buffer, so its cost does not depend on their size; applyPendingClears does the
// clearing at the start of the next block. validUntil at -1 makes that block begin with a new
// frame at output sample 0.
void StretchCore::reset() noexcept
{
    historyClearDue = true;
    buffersClearDue = true;
    stft.validUntil = -1;
    lastInputOffset = -1;
    silenceRunSamples = 0;
    seekPending = false;
    freshSinceReset = true;
}

void StretchCore::moveInputOffsetBack (int inputSamples) noexcept
{
    // Offsets count from the current block's start. After a block of 512 samples an offset of
    // -4000 becomes -4512 and still names the same input sample.
    lastInputOffset = saturatingAdd (lastInputOffset, -(std::int64_t) inputSamples);
}

void StretchCore::applyPendingClears() noexcept
{
    if (historyClearDue)
        inputHistory.clear();
    if (buffersClearDue)
    {
        stft.clear();
        zeroBands();
    }
    historyClearDue = buffersClearDue = false;
}

void StretchCore::zeroBands() noexcept
{
    std::fill (bands.begin(), bands.end(), BandState {});
}

int StretchCore::processDirect (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples) noexcept
{
    // Without a map, frames are placed by the ratio of this block's own two lengths.
    return processDirectMapped (inputs, inputSamples, outputs, outputSamples, nullptr);
}

// A plain sum over channels and samples, not a mean, so the same quiet signal gives a larger value
// in a longer block. An empty block gives 0.
float StretchCore::blockEnergy (const float* const* inputs, int inputSamples) const noexcept
{
    float energy = 0.0f;
    for (int c = 0; c < channelCount; ++c)
        for (int i = 0; i < inputSamples; ++i)
            energy += inputs[c][i] * inputs[c][i];
    return energy;
}

bool StretchCore::silentPassThroughDue (float energy) const noexcept
{
    // The run counted so far excludes this block. Two windows, 10584 samples at 44100 Hz, must
    // have been silent before the spectral path is skipped.
    return energy < noiseFloor && silenceRunSamples >= 2 * windowSize;
}

void StretchCore::countSilence (float energy, int inputSamples, int outputSamples) noexcept
{
    // Silence counts in input and in output samples alike: when speeding up, two windows of
    // silent input pass long before the output ring has played the sound's tail, and passing
    // through then would cut that tail off and replay it when sound returns.
    if (energy < noiseFloor)
    {
        // A silent block of 512 samples in and 256 out adds 256. The sum saturates, so long
        // silence cannot overflow it.
        silenceRunSamples = saturatingAdd (silenceRunSamples, std::min (inputSamples, outputSamples));
    }
    else
    {
        silenceRunSamples = 0;
        // Arms the one-time zeroing of the bands for the next time the pass-through starts.
        silenceStartPending = true;
    }
}

// Appends the end of the block to the history. The samples are written at their index in the
// block, then the ring advances, so the block's last sample is afterwards read at index -1, as
// fillFrame expects of negative offsets. Of a block longer than historyKeep, the newest samples
// are kept.
void StretchCore::storeHistory (const float* const* inputs, int inputSamples) noexcept
{
    const int keep = std::min (inputSamples, historyKeep());
    if (keep > 0)
        for (int c = 0; c < channelCount; ++c)
            inputHistory.write (c, inputSamples - keep, inputs[c] + inputSamples - keep, keep);
    inputHistory.advance (inputSamples);
}

void StretchCore::passThroughSilence (const float* const* inputs, int inputSamples, float* const* outputs,
                                      int outputStart, int outputEnd) noexcept
{
    for (int c = 0; c < channelCount; ++c)
    {
        float* out = outputs[c];
        // An empty block has nothing to repeat, and the modulo below would divide by zero.
        if (inputSamples <= 0)
        {
            std::fill (out + outputStart, out + outputEnd, 0.0f);
            continue;
        }
        // Repeats the quiet input to fill the output: 3 samples in and 5 out read indices 0, 1, 2,
        // 0, 1.
        for (int j = outputStart; j < outputEnd; ++j)
            out[j] = inputs[c][j % inputSamples];
    }
}

// Gives the index, from the block's start, of a frame's first input sample; negative means it lies
// in the history. The window ends at the input position matching frameIndex: with 512 samples in,
// 1024 out and a window of 5292, frame index 200 matches input 100 and gives -5192. outputSamples
// must not be zero when there is no map.
int StretchCore::frameInputOffset (int frameIndex, int inputSamples, int outputSamples, const AbsoluteTimeMap* map) const noexcept
{
    if (map == nullptr)
        return (int) (std::round ((float) inputSamples * (float) frameIndex / (float) outputSamples) - (float) windowSize);

    const auto output = map->outputBeforeCall + frameIndex;
    // Solves the caller's time line, output = rate * input + carry from the anchors, for the
    // input. At rate 2 with anchors and carry at zero, 1000 samples out, 500 in and frame index
    // 200, the position is 600, which gives an offset of -5192 again.
    const double position = (double) map->anchorInput
                          + ((double) (output - map->anchorOutput) - map->anchorCarry) / map->rate;
    // Rounded as an absolute position before the block's start is taken off, so a frame falls on
    // the same input sample wherever the blocks are cut.
    const auto absolute = (std::int64_t) std::round (position);
    return (int) (absolute - map->inputBeforeCall - windowSize);
}

// Consumes n input samples and fills m output samples, returning m, or 0 when unsized or given a
// negative length. The loop alternates: when output sample j is not final yet it computes one
// frame, otherwise it reads the ring as far as samples are final. With m = 0 no frame is made, yet
// the input still goes into the history.
int StretchCore::processDirectMapped (const float* const* inputs, int n, float* const* outputs, int m,
                                      const AbsoluteTimeMap* map) noexcept
{
    if (channelCount <= 0 || n < 0 || m < 0)
        return 0;

    // Has to come before the bands, history or ring are used, since a reset has so far only been
    // noted.
    applyPendingClears();
    const float energy = blockEnergy (inputs, n);
    if (silentPassThroughDue (energy))
    {
        if (silenceStartPending)
        {
            // The bands are zeroed once per silence, so phases of the old sound do not carry into
            // the next one.
            silenceStartPending = false;
            zeroBands();
        }
        passThroughSilence (inputs, n, outputs, 0, m);
        storeHistory (inputs, n);
        return m;
    }
    countSilence (energy, n, m);

    auto& ring = stft.outputRing;
    for (int j = 0; j < m;)
    {
        // validUntil is the last output index, from the block's start, that no later frame will
        // change. After a reset it is -1, so a frame is made at 0, samples 0 to 1322 are read, and
        // the next frame starts at 1323.
        if (stft.validUntil < j)
        {
            const int frameIndex = stft.validUntil + 1;
            const int inputOffset = frameInputOffset (frameIndex, n, m, map);
            const int inputStep = inputOffset - lastInputOffset;
            lastInputOffset = inputOffset;

            // At a strong stretch two frames can round to the same input sample. The step is then
            // 0 and the spectrum already in the bands is used again.
            const bool newSpectrum = seekPending || inputStep > 0;
            const bool leadIn = seekLeadInDue();
            // Output hop over input step: 1323 / 662 is about 2 when the length doubles. The lower
            // bound of 1 keeps a zero or negative step out of the division.
            const float timeFactor = seekPending ? seekStretchFactor : (float) interval / (float) std::max (1, inputStep);
            // Runs one extra frame that begins an interval earlier, so the first frame meets an
            // overlapping neighbour. Its advance also leaves that earlier spectrum in
            // previousInput, which is why the second analysis below is skipped after a lead-in.
            if (leadIn)
            {
                for (int c = 0; c < channelCount; ++c)
                {
                    fillFrame (frameBuffer.data(), inputs[c], c, n, inputOffset - interval);
                    analyseInto (c, frameBuffer.data(), false);
                }
                advanceSpectrum (true, timeFactor);
                for (int c = 0; c < channelCount; ++c)
                {
                    synthesise (c, frameBuffer.data());
                    addLeadInTail (c, frameIndex, frameBuffer.data());
                }
            }

            if (newSpectrum)
            {
                for (int c = 0; c < channelCount; ++c)
                {
                    fillFrame (frameBuffer.data(), inputs[c], c, n, inputOffset);
                    analyseInto (c, frameBuffer.data(), false);
                }
                freshSinceReset = false;

                // The prediction needs the input exactly one interval earlier. When the step
                // equals the interval, finishAdvance has already kept that spectrum; for another
                // step, or after a seek, it is analysed again from the history and block.
                if (! leadIn && (seekPending || inputStep != interval))
                    for (int c = 0; c < channelCount; ++c)
                    {
                        fillFrame (frameBuffer.data(), inputs[c], c, n, inputOffset - interval);
                        analyseInto (c, frameBuffer.data(), true);
                    }
            }

            advanceSpectrum (newSpectrum, timeFactor);
            seekPending = false;

            for (int c = 0; c < channelCount; ++c)
            {
                synthesise (c, frameBuffer.data());
                // Clears the stretch just past this frame, which still holds output from an
                // earlier turn of the ring. The next frame, one interval on, is the first to add
                // there; without the clearing old sound would be mixed in. The ring's row of
                // windowSize + interval has exactly this room.
                ring.zero (c, frameIndex + windowSize, interval);
                ring.add (c, frameIndex, frameBuffer.data(), windowSize);
            }
            // The next frame starts one interval later, so nothing before that point can change
            // any more.
            stft.validUntil += interval;
            continue;
        }

        const int end = std::min (m, stft.validUntil + 1);
        for (int c = 0; c < channelCount; ++c)
            ring.read (c, j, outputs[c] + j, end - j);
        j = end;
    }

    // From here everything is restated for the next block: history and input offset move by n,
    // ring and validUntil by m. With m = 1000 a validUntil of 1322 becomes 322, so the next block
    // reads 323 samples before it needs a frame.
    storeHistory (inputs, n);
    ring.advance (m);
    stft.validUntil -= m;
    moveInputOffsetBack (n);
    return m;
}

void StretchCore::addLeadInTail (int channel, int firstFrameStart, const float* frame) noexcept
{
    // Only what lies from the first frame on: the output before it has been read already, or
    // (split) is being read while the frame is still computed.
    stft.outputRing.add (channel, firstFrameStart, frame + interval, windowSize - interval);
}

// Joins up to three parts: history for negative positions, then the block, then zeros past its
// end. With a window of 5292, an offset of -5192 and a block of 512, it takes 5192 samples of
// history and the first 100 of the block.
void StretchCore::fillFrame (float* frame, const float* input, int channel, int inputSamples, int offset) const noexcept
{
    int k = 0;
    const int fromHistory = std::clamp (-offset, 0, windowSize);
    if (fromHistory > 0)
    {
        inputHistory.read (channel, offset, frame, fromHistory);
        k = fromHistory;
    }
    // The lower clamp at k keeps the zero fill from overwriting the history part when the block
    // ends before the window does.
    const int inputEnd = std::clamp (inputSamples - offset, k, windowSize);
    if (inputEnd > k)
        std::memcpy (frame + k, input + offset + k, (size_t) (inputEnd - k) * sizeof (float));
    std::fill (frame + inputEnd, frame + windowSize, 0.0f);
}

void StretchCore::analyseInto (int channel, const float* frame, bool previous) noexcept
{
    // The transform's spectrum row is shared by both analyses and by synthesise, so the result is
    // copied into the bands at once.
    stft.analyse (channel, frame);
    const Complex* spectrum = stft.spectrumRow (channel);
    BandState* row = bandRow (channel);
    if (previous)
        for (int b = 0; b < bandCount; ++b)
            row[b].previousInput = spectrum[b];
    else
        for (int b = 0; b < bandCount; ++b)
            row[b].input = spectrum[b];
}

void StretchCore::prepareAdvance (bool newSpectrum, float timeFactor) noexcept
{
    clampedTimeFactor = std::max (timeFactor, minimumTimeFactor);
    // Above this limit propagatePhases draws its distance between bands at random for each read
    // and does not use the factor itself.
    randomTimeFactor = clampedTimeFactor > cleanStretchLimit;

    // Move the phase reference on by one interval.
    if (newSpectrum)
        for (int c = 0; c < channelCount; ++c)
        {
            BandState* row = bandRow (c);
            const Complex* rotation = phaseRotation->data();
            // Turns the old output and old input by what a tone at the band's centre gains in one
            // interval. Comparing the new input with previousInput then shows just the departure
            // from that tone, which predictChannel applies on top of the turned output.
            for (int b = 0; b < bandCount; ++b)
            {
                const Complex rot = rotation[b];
                row[b].output = mul (row[b].output, rot);
                row[b].previousInput = mul (row[b].previousInput, rot);
            }
        }

    longStep = (std::int32_t) std::round (smoothingBins());
}

// The map for no transposition. The peak search is skipped, but the band energies must still be
// filled in, because predictChannel reads them.
void StretchCore::identityBandMap() noexcept
{
    for (int c = 0; c < channelCount; ++c)
    {
        BandState* row = bandRow (c);
        for (int b = 0; b < bandCount; ++b)
            row[b].inputEnergy = energyOf (row[b].input);
    }
    for (int b = 0; b < bandCount; ++b)
        bandMap[(size_t) b] = { (float) b, 1.0f };
}

// Sums the energy over the channels, so that all of them share one set of peaks and one map, and
// makes a smoothed copy to measure peaks against. With bins at 8, each step closes 0.2 of the gap
// to the next value.
void StretchCore::smoothBandEnergy (float bins) noexcept
{
    const float slew = 1.0f / (1.0f + bins * 0.5f);

    std::fill (bandEnergy.begin(), bandEnergy.end(), 0.0f);
    for (int c = 0; c < channelCount; ++c)
    {
        BandState* row = bandRow (c);
        for (int b = 0; b < bandCount; ++b)
        {
            row[b].inputEnergy = energyOf (row[b].input);
            bandEnergy[(size_t) b] += row[b].inputEnergy;
        }
    }

    std::copy (bandEnergy.begin(), bandEnergy.end(), smoothedEnergy.begin());
    // Carries over from sweep to sweep. Running down and then up makes the lags of the two
    // directions offset each other, so the curve stays roughly centred on the energy it follows.
    float e = 0.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int b = bandCount - 1; b >= 0; --b)
        {
            e += (smoothedEnergy[(size_t) b] - e) * slew;
            smoothedEnergy[(size_t) b] = e;
        }
        for (int b = 0; b < bandCount; ++b)
        {
            e += (smoothedEnergy[(size_t) b] - e) * slew;
            smoothedEnergy[(size_t) b] = e;
        }
    }
}

void StretchCore::findSpectralPeaks (float pitch, float limit) noexcept
{
    peaks.clear();
    const auto mapFrequency = [pitch, limit] (float f) {
        // Below the limit frequencies are scaled, above it they are moved by a fixed amount, and
        // both forms give limit * pitch at the limit. With pitch 2 and limit 0.128, 0.1 goes to
        // 0.2 and 0.2 to 0.328.
        return f <= limit ? f * pitch : (f - limit) + limit * pitch;
    };

    for (int b = 0; b < bandCount; ++b)
    {
        // The comparison is strict, so silence, where both are zero, gives no peaks.
        if (! (bandEnergy[(size_t) b] > smoothedEnergy[(size_t) b]))
            continue;

        float weighted = 0.0f, total = 0.0f;
        int end = b;
        for (; end < bandCount && bandEnergy[(size_t) end] > smoothedEnergy[(size_t) end]; ++end)
        {
            weighted += (float) end * bandEnergy[(size_t) end];
            total += bandEnergy[(size_t) end];
        }

        // Bands 10, 11 and 12 with energies 1, 2 and 1 give 44 / 4 = 11.
        const float centre = weighted / total;
        // The capacity test keeps the list from allocating, and the finite test drops a centre
        // spoilt by an overflowing energy.
        if (peaks.size() < peaks.capacity() && std::isfinite (centre))
        {
            // Band b stands for b + 0.5 bins, so the half is added before mapping and taken off
            // after: centre 11 at pitch 2 lands at 11.5 * 2 - 0.5 = 22.5.
            const float output = mapFrequency ((centre + 0.5f) / (float) fftSize) * (float) fftSize - 0.5f;
            peaks.push_back ({ centre, output });
        }
        b = end; // the band that ended the run is not part of a peak
    }
}

// Finds for each output band the fractional input band to read. Around a peak the bands move
// together, so its shape is kept: a peak from 11 to 22.5 makes band 22 read 10.5. The outer peaks'
// shifts run on to the ends of the row, and sources outside the row later read as zero.
void StretchCore::buildBandMap() noexcept
{
    if (peaks.empty())
    {
        for (int b = 0; b < bandCount; ++b)
            bandMap[(size_t) b] = { (float) b, 1.0f };
        return;
    }

    const auto& first = peaks.front();
    for (int b = 0; b < std::min (bandCount, (int) std::ceil (first.outputBand)); ++b)
        bandMap[(size_t) b] = { (float) b + first.inputBand - first.outputBand, 1.0f };

    for (size_t p = 1; p < peaks.size(); ++p)
    {
        const auto& a = peaks[p - 1];
        const auto& z = peaks[p];
        const int begin = std::max (0, (int) std::ceil (a.outputBand));
        const int end = std::min (bandCount, (int) std::ceil (z.outputBand));
        // Two peaks can land without a whole band between them. Leaving here also keeps equal
        // output positions out of the division below.
        if (begin >= end)
            continue;

        const float scale = 1.0f / (z.outputBand - a.outputBand);
        const float shift = (z.inputBand - z.outputBand) - (a.inputBand - a.outputBand);
        for (int b = begin; b < end; ++b)
        {
            // Runs from 0 at the lower peak to 1 at the upper. The cubic eases one shift into the
            // other with no slope at either end, so the gradient is 1 at both peaks. For peaks 11
            // to 22.5 and 20 to 40.5, the halfway source is 15.5 with gradient 0.25.
            const float r = ((float) b - a.outputBand) * scale;
            const float source = (float) b + (a.inputBand - a.outputBand) + r * r * (3.0f - 2.0f * r) * shift;
            const float gradient = 1.0f + 6.0f * r * (1.0f - r) * shift * scale;
            bandMap[(size_t) b] = { source, gradient };
        }
    }

    const auto& last = peaks.back();
    for (int b = std::max (0, (int) last.outputBand); b < bandCount; ++b)
        bandMap[(size_t) b] = { (float) b + last.inputBand - last.outputBand, 1.0f };
}

// Works out for each output band the energy and input at its source band, and advances the old
// output by the phase the input gained over one interval. Just output and the prediction are
// written, never the fields read from neighbouring bands, so no tile disturbs another.
void StretchCore::predictChannel (int channel) noexcept
{
    BandState* row = bandRow (channel);
    BandPrediction* prediction = predictionRow (channel);

    for (int tileStart = 0; tileStart < bandCount; tileStart += bandTile)
    {
        const int n = std::min (bandTile, bandCount - tileStart);
        const BandMapEntry* map = bandMap.data() + tileStart;
        BandState* own = row + tileStart;
        BandPrediction* q = prediction + tileStart;

        float position[bandTile];
        for (int k = 0; k < n; ++k)
            position[k] = map[k].sourceBand;
        BandReads reads;
        locateReads (position, n, bandCount, reads);

        float lowEnergy[bandTile], highEnergy[bandTile];
        TileComplex lowInput, highInput, lowPrevious, highPrevious, output;
        float previousEnergy[bandTile], gradient[bandTile];
        for (int k = 0; k < n; ++k)
        {
            const BandState& lower = lowerBand (row, reads.low[k]);
            const BandState& upper = upperBand (row, bandCount, reads.low[k]);
            lowEnergy[k] = lower.inputEnergy;
            highEnergy[k] = upper.inputEnergy;
            lowInput.re[k] = lower.input.real();
            lowInput.im[k] = lower.input.imag();
            highInput.re[k] = upper.input.real();
            highInput.im[k] = upper.input.imag();
            lowPrevious.re[k] = lower.previousInput.real();
            lowPrevious.im[k] = lower.previousInput.imag();
            highPrevious.re[k] = upper.previousInput.real();
            highPrevious.im[k] = upper.previousInput.imag();
            output.re[k] = own[k].output.real();
            output.im[k] = own[k].output.imag();
            // Still the energy from the previous advance; it has to be read before the last loop
            // overwrites it.
            previousEnergy[k] = q[k].energy;
            gradient[k] = map[k].gradient;
        }

        float energy[bandTile];
        TileComplex input;
        for (int k = 0; k < n; ++k)
        {
            const float f = reads.fraction[k];
            // The gradient shares energy out: at 0.5 an input band is spread over two output bands
            // and each gets half. The curve between peaks can slope backwards when they land more
            // than three times as far apart as before, hence the floor at zero.
            energy[k] = between (lowEnergy[k], highEnergy[k], f) * std::max (0.0f, gradient[k]);
            const float inRe = between (lowInput.re[k], highInput.re[k], f);
            const float inIm = between (lowInput.im[k], highInput.im[k], f);
            const float prRe = between (lowPrevious.re[k], highPrevious.re[k], f);
            const float prIm = between (lowPrevious.im[k], highPrevious.im[k], f);
            // The output advanced by the input's change: mul (output, mulConj (input, previous)).
            const float changeRe = inRe * prRe + inIm * prIm;
            const float changeIm = inIm * prRe - inRe * prIm;
            const float advancedRe = output.re[k] * changeRe - output.im[k] * changeIm;
            const float advancedIm = output.re[k] * changeIm + output.im[k] * changeRe;
            // Dividing by the larger energy keeps a steady band's magnitude, as 2 * 2 * 2 / 4 = 2,
            // but weakens a sudden one: from energy 1 to 100 the result is 1 * 10 * 1 / 100 = 0.1.
            // Such a band then weighs little in propagatePhases. The small constant keeps silence
            // from dividing by zero.
            const float denominator = std::max (previousEnergy[k], energy[k]) + 1e-15f;
            input.re[k] = inRe;
            input.im[k] = inIm;
            output.re[k] = advancedRe / denominator;
            output.im[k] = advancedIm / denominator;
        }

        for (int k = 0; k < n; ++k)
        {
            q[k].energy = energy[k];
            q[k].input = { input.re[k], input.im[k] };
            own[k].output = { output.re[k], output.im[k] };
        }
    }
}

// Draws evenly between 4 - timeFactor and timeFactor, so the mean stays at 2: a factor of 3 gives
// values from 1 to 3. The shift leaves 24 bits, which a float holds exactly.
float StretchCore::drawTimeFactor (float timeFactor) noexcept
{
    const float lo = 4.0f - timeFactor;
    const float hi = timeFactor;
    const auto x = (std::uint32_t) random();
    return lo + (float) (x >> 8) * (1.0f / 16777216.0f) * (hi - lo);
}

// Settles the final output phase of each band from its neighbours, one band and longStep bands
// away on both sides. Bands below must already be finished and bands above must still hold
// predictions, so ranges have to be worked in rising order after predictChannel has run for all
// channels.
void StretchCore::propagatePhases (int firstBand, int endBand) noexcept
{
    const float tf = clampedTimeFactor;
    const bool randomised = randomTimeFactor;
    const int step = longStep;
    const float longFactor = (float) step;
    // Where a read does not apply (at the row's ends) it is made outside the row and not used.
    constexpr float unused = -2.0f;

    // Each band's lead output hangs on the outputs just below it, so bands finish one after
    // another. What does not (the strongest channel, the input changes, the terms from the bands
    // above, which still hold their predictions) is worked out for a tile first.
    for (int tileStart = firstBand; tileStart < endBand; tileStart += bandTile)
    {
        const int n = std::min (bandTile, endBand - tileStart);

        int strongest[bandTile];
        const BandState* rows[bandTile];
        float downAt[bandTile], downLongAt[bandTile], aboveAt[bandTile], aboveLongAt[bandTile];
        TileComplex lead, up, upOutput, upLong, upLongOutput;
        for (int k = 0; k < n; ++k)
        {
            const int b = tileStart + k;
            int s = 0;
            float strongestEnergy = predictionRow (0)[b].energy;
            // On equal energy the lower channel stays in the lead.
            for (int c = 1; c < channelCount; ++c)
                if (predictionRow (c)[b].energy > strongestEnergy)
                {
                    s = c;
                    strongestEnergy = predictionRow (c)[b].energy;
                }
            strongest[k] = s;
            const BandState* row = bandRow (s);
            const BandPrediction* prediction = predictionRow (s);
            rows[k] = row;
            lead.re[k] = prediction[b].input.real();
            lead.im[k] = prediction[b].input.imag();

            downAt[k] = downLongAt[k] = aboveAt[k] = aboveLongAt[k] = unused;
            if (b > 0)
            {
                const float f = randomised ? drawTimeFactor (tf) : tf;
                const float source = bandMap[(size_t) b].sourceBand;
                // One output band of distance corresponds to f input bands, which scales the phase
                // slope, and so the timing inside the frame, with the stretch. With an unshifted
                // band 100, a factor of 2 and a step of 4, the reads fall at 98 and 92.
                downAt[k] = source - f;
                if (b >= step)
                    downLongAt[k] = source - longFactor * f;
            }

            up.re[k] = up.im[k] = upOutput.re[k] = upOutput.im[k] = 0.0f;
            upLong.re[k] = upLong.im[k] = upLongOutput.re[k] = upLongOutput.im[k] = 0.0f;
            if (b < bandCount - 1)
            {
                const float f = randomised ? drawTimeFactor (tf) : tf;
                // The same relation seen from above: the input change from band b + 1 down to f
                // bands below its source leads from that band's output back to this one.
                aboveAt[k] = bandMap[(size_t) b + 1].sourceBand - f;
                up.re[k] = prediction[b + 1].input.real();
                up.im[k] = prediction[b + 1].input.imag();
                upOutput.re[k] = row[b + 1].output.real();
                upOutput.im[k] = row[b + 1].output.imag();
                if (b < bandCount - step)
                {
                    aboveLongAt[k] = bandMap[(size_t) (b + step)].sourceBand - longFactor * f;
                    upLong.re[k] = prediction[b + step].input.real();
                    upLong.im[k] = prediction[b + step].input.imag();
                    upLongOutput.re[k] = row[b + step].output.real();
                    upLongOutput.im[k] = row[b + step].output.imag();
                }
            }
        }

        BandReads reads;
        TileComplex down, downLong, above, aboveLong;
        locateReads (downAt, n, bandCount, reads);
        readInputs (rows, n, bandCount, reads, down);
        locateReads (downLongAt, n, bandCount, reads);
        readInputs (rows, n, bandCount, reads, downLong);
        locateReads (aboveAt, n, bandCount, reads);
        readInputs (rows, n, bandCount, reads, above);
        locateReads (aboveLongAt, n, bandCount, reads);
        readInputs (rows, n, bandCount, reads, aboveLong);

        // mulConj (lead input, down) and mul (up output, mulConj (above, up input)), per band.
        for (int k = 0; k < n; ++k)
        {
            // The results replace their operands, so both parts are copied out before the real
            // part is overwritten.
            const float dRe = down.re[k], dIm = down.im[k];
            down.re[k] = lead.re[k] * dRe + lead.im[k] * dIm;
            down.im[k] = lead.im[k] * dRe - lead.re[k] * dIm;
            const float lRe = downLong.re[k], lIm = downLong.im[k];
            downLong.re[k] = lead.re[k] * lRe + lead.im[k] * lIm;
            downLong.im[k] = lead.im[k] * lRe - lead.re[k] * lIm;

            const float cRe = above.re[k] * up.re[k] + above.im[k] * up.im[k];
            const float cIm = above.im[k] * up.re[k] - above.re[k] * up.im[k];
            above.re[k] = upOutput.re[k] * cRe - upOutput.im[k] * cIm;
            above.im[k] = upOutput.re[k] * cIm + upOutput.im[k] * cRe;
            const float eRe = aboveLong.re[k] * upLong.re[k] + aboveLong.im[k] * upLong.im[k];
            const float eIm = aboveLong.im[k] * upLong.re[k] - aboveLong.re[k] * upLong.im[k];
            aboveLong.re[k] = upLongOutput.re[k] * eRe - upLongOutput.im[k] * eIm;
            aboveLong.im[k] = upLongOutput.re[k] * eIm + upLongOutput.im[k] * eRe;
        }

        for (int k = 0; k < n; ++k)
        {
            const int b = tileStart + k;
            BandState* rowOut = bandRow (strongest[k]);
            const BandPrediction& p = predictionRow (strongest[k])[b];
            // A plain sum, so stronger neighbours count for more. Its length does not matter
            // otherwise, since shape sets the magnitude.
            Complex phase {};

            if (b > 0)
            {
                // The leading channel may differ from the one that led at the band below, which
                // works because each pass finishes the output of all channels before moving on.
                phase += mul (rowOut[b - 1].output, { down.re[k], down.im[k] });
                if (b >= step)
                    phase += mul (rowOut[b - step].output, { downLong.re[k], downLong.im[k] });
            }
            if (b < bandCount - 1)
            {
                phase += Complex { above.re[k], above.im[k] };
                if (b < bandCount - step)
                    phase += Complex { aboveLong.re[k], aboveLong.im[k] };
            }

            // When the neighbours add up to nothing, as next to silence, the phase falls back to
            // the input's.
            const Complex leadOutput = shape (p, phase);
            rowOut[b].output = leadOutput;

            for (int c = 0; c < channelCount; ++c)
            {
                if (c == strongest[k])
                    continue;
                const BandPrediction& q = predictionRow (c)[b];
                // Other channels keep the phase distance to the leader that they had in the input:
                // a quarter turn there stays a quarter turn in the output, which holds the stereo
                // image.
                bandRow (c)[b].output = shape (q, mul (leadOutput, mulConj (q.input, p.input)));
            }
        }
    }
}

void StretchCore::finishAdvance (bool newSpectrum) noexcept
{
    if (! newSpectrum)
        return;
    // Saves the next frame an analysis when its step is one interval. With a reused spectrum
    // nothing changes, as previousInput already equals input.
    for (auto& band : bands)
        band.previousInput = band.input;
}

void StretchCore::synthesise (int channel, float* frame) noexcept
{
    Complex* spectrum = stft.spectrumRow (channel);
    const BandState* row = bandRow (channel);
    // Overwrites the analysed spectrum in the row, which is free by now because analyseInto copied
    // it into the bands.
    for (int b = 0; b < bandCount; ++b)
        spectrum[b] = row[b].output;
    stft.synthesise (channel, frame);
}

// Makes one output spectrum from the spectra in the bands. The band map and energies come first
// because the predictions read them; all channels are predicted before the phases, which compare
// channels; previousInput is replaced last, as the prediction still needs the old one.
void StretchCore::advanceSpectrum (bool newSpectrum, float timeFactor) noexcept
{
    prepareAdvance (newSpectrum, timeFactor);
    if (pitchFactor != 1.0f)
    {
        smoothBandEnergy (smoothingBins());
        findSpectralPeaks (pitchFactor, tonalityLimit);
        buildBandMap();
    }
    else
    {
        identityBandMap();
    }
    for (int c = 0; c < channelCount; ++c)
        predictChannel (c);
    propagatePhases (0, bandCount);
    finishAdvance (newSpectrum);
}

// Compares the vectors' real sizes as well as the recorded lengths, because
// copySnapshotIncrementally copies by the live sizes without checking the saved ones.
bool StretchCore::snapshotLayoutMatches (const StretchSnapshot& s) const noexcept
{
    const auto& ring = stft.outputRing;
    return s.snapChannels == channelCount && s.snapBandCount == bandCount && s.snapWindowSize == windowSize
        && s.snapInterval == interval && s.snapOutputRingLength == ring.getLength()
        && (int) s.snapOutputRing.size() == ring.getLength() && s.snapInputRingLength == inputHistory.getLength()
        && (int) s.snapInputRing.size() == inputHistory.getLength() && s.snapBands.size() == bands.size()
        && s.snapPredictions.size() == predictions.size() && s.snapBandMap.size() == bandMap.size();
}

// Copies the snapshot back up to the fraction num / den of each array. The restored counters
// remember how far earlier calls came, so a call copies just what is new, and once complete the
// source is let go and further calls do nothing.
void StretchCore::copySnapshotIncrementally (int num, int den) noexcept
{
    if (restoreSource == nullptr)
        return;

    const StretchSnapshot& s = *restoreSource;
    const bool complete = num >= den || den <= 0;
    const auto share = [complete, num, den] (int x) {
        if (complete || x <= 0)
            return std::max (0, x);
        // Rounds up, in 64 bits so the product cannot overflow an int: of 6615 samples, 1 / 4 is
        // 1654 and 2 / 4 is 3308, so the second call copies another 1654.
        const auto part = ((std::int64_t) std::max (0, num) * x + den - 1) / den;
        return (int) std::min<std::int64_t> (part, x);
    };

    auto& ring = stft.outputRing;
    float* live = ring.data();
    const float* saved = s.snapOutputRing.data();
    const auto mask = ring.getMask();
    const int stride = ring.getStride();
    const auto position = (std::uint32_t) s.snapOutputRingPosition;

    // The span the stretcher is about to read goes first, a little ahead of the output.
    const int span = std::max (share (stride), std::min (complete ? stride : num, stride));
    if (restoredOutputSpan < span)
    {
        for (int c = 0; c < channelCount; ++c)
            copyRingRun (live, saved, mask, (std::uint32_t) (c * stride) + position + (std::uint32_t) restoredOutputSpan,
                         span - restoredOutputSpan);
        restoredOutputSpan = span;
    }

    // The slots that rounding up to a power of two leaves beyond the channel rows: 16384 - 2 *
    // 6615 = 3154.
    const int rest = share (ring.getLength() - stride * channelCount);
    if (restoredOutputRest < rest)
        copyRingRun (live, saved, mask, position + (std::uint32_t) (stride * channelCount) + (std::uint32_t) restoredOutputRest,
                     rest - restoredOutputRest);
    restoredOutputRest = std::max (restoredOutputRest, rest);

    // Newest history first, and never as far back as the slots that new input already took.
    const int inputStride = inputHistory.getStride();
    const int history = std::min (inputStride - restoreInputDone, share (inputStride));
    // Extends the copy backwards in time: with 100 samples done and 250 due, indices -250 to -101
    // before the saved position are copied.
    if (restoredInput < history)
    {
        float* liveInput = inputHistory.data();
        const float* savedInput = s.snapInputRing.data();
        const auto inputMask = inputHistory.getMask();
        const auto inputPosition = (std::uint32_t) s.snapInputRingPosition;
        for (int c = 0; c < channelCount; ++c)
            copyRingRun (liveInput, savedInput, inputMask, (std::uint32_t) (c * inputStride) + inputPosition - (std::uint32_t) history,
                         history - restoredInput);
        restoredInput = history;
    }

    const auto copyRecords = [&share] (auto& target, const auto& source, std::int32_t& done) {
        const int upTo = share ((int) target.size());
        if (done < upTo)
            std::copy (source.begin() + done, source.begin() + upTo, target.begin() + done);
        // The counter never goes back, so a call with a smaller fraction copies nothing twice.
        done = std::max (done, upTo);
    };
    copyRecords (bands, s.snapBands, restoredBands);
    copyRecords (predictions, s.snapPredictions, restoredPredictions);
    copyRecords (bandMap, s.snapBandMap, restoredBandMap);

    if (complete)
        restoreSource = nullptr;
}
