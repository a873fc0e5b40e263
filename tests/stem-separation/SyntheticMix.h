/*
 * The constructor computes four sources sample by sample, removes each one's mean and adds them
 * up, so a separation of the mix can be scored against the exact sources with sdr. The samples
 * must be made in order from the first, because the random generator, the voice's phase, its
 * resonators and the pad's filters carry state from one sample to the next. The fixed seed makes
 * two mixes of the same length and rate identical.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Four known sources at 44100 Hz, stereo, without DC: a drum kit (kick, snare, hats), a bass line,
// a voiced formant line in the centre and a wide, decorrelated pad.
struct SyntheticMix
{
    juce::AudioBuffer<float> drums, bass, voice, pad, mix;

    explicit SyntheticMix (int samples, double rate = 44100.0)
    {
        for (auto* b : { &drums, &bass, &voice, &pad, &mix })
        {
            b->setSize (2, samples);
            b->clear();
        }
        juce::Random random (1234);
        // A beat is half a second, counted in samples: 22050 at 44100 Hz.
        const double beat = 0.5 * rate;
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;

        for (int t = 0; t < samples; ++t)
        {
            const double time = t / rate;
            // Seconds since the last beat, since the last point midway between beats, and since
            // the last quarter of a beat. Each falls back to 0 at its own onset, which restarts
            // the decays below.
            const double inBeat = std::fmod (t, beat) / rate;
            const double inHalf = std::fmod (t + beat / 2, beat) / rate;
            const double inEighth = std::fmod (t, beat / 4) / rate;

            // The phase is the integral of a falling frequency, 45 + 75 * exp(-t / 0.03), so the
            // kick starts at 120 Hz and sinks to 45 Hz without a jump in phase.
            const double kick = std::sin (twoPi * (45.0 * inBeat + 75.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03))))
                                * std::exp (-inBeat / 0.06);
            const double noise = random.nextFloat() * 2.0 - 1.0;
            // The last factor lets every second onset through: the first full hit comes at 0.75 s,
            // the one at 1.25 s is muted, and the next comes at 1.75 s.
            const double snare = (0.6 * noise + 0.4 * std::sin (twoPi * 190.0 * inHalf)) * std::exp (-inHalf / 0.07)
                                 * (std::fmod (t + beat / 2, 2 * beat) < beat ? 1.0 : 0.0);
            const double hat = (random.nextFloat() * 2.0 - 1.0) * std::exp (-inEighth / 0.015) * 0.3;
            // Kick and snare are equal on both sides; the hats are twice as loud on the left,
            // which makes the drums stereo.
            drums.setSample (0, t, static_cast<float> (0.5 * kick + 0.35 * snare + hat * 0.8));
            drums.setSample (1, t, static_cast<float> (0.5 * kick + 0.35 * snare + hat * 0.4));

            static constexpr double bassNotes[] = { 55.0, 65.41, 49.0, 73.42 };
            const int note = static_cast<int> (time / 1.0) % 4;
            const double inNote = std::fmod (time, 1.0);
            // Rises over 20 ms and falls to 0 over the last 50 ms of each one-second note, so the
            // pitch changes while the bass is silent and makes no click.
            const double bassEnvelope = std::min (1.0, inNote / 0.02) * std::min (1.0, (1.0 - inNote) / 0.05);
            const double b = bassEnvelope * (std::sin (twoPi * bassNotes[note] * time) + 0.25 * std::sin (2.0 * twoPi * bassNotes[note] * time));
            bass.setSample (0, t, static_cast<float> (0.25 * b));
            bass.setSample (1, t, static_cast<float> (0.25 * b));

            static constexpr double voicePitches[] = { 220.0, 246.9, 196.0, 261.6 };
            const double f0 = voicePitches[static_cast<int> (time / 0.75) % 4] * (1.0 + 0.01 * std::sin (twoPi * 5.0 * time));
            // Adding up the phase keeps it continuous when the pitch changes or wavers. The pulse
            // must be taken before the whole cycle is removed: at 220 Hz it is 1 for one sample in
            // about 200.
            voicePhase += f0 / rate;
            pulse = voicePhase >= 1.0 ? 1.0 : 0.0;
            voicePhase -= std::floor (voicePhase);
            double v = 0.0;
            for (auto& formant : formants)
                v += formant.process (pulse);
            const double inPhrase = std::fmod (time, 0.75);
            const double voiceEnvelope = std::min (1.0, inPhrase / 0.05) * std::min (1.0, (0.75 - inPhrase) / 0.1);
            voice.setSample (0, t, static_cast<float> (0.8 * voiceEnvelope * v));
            voice.setSample (1, t, static_cast<float> (0.8 * voiceEnvelope * v));

            static constexpr double chord[] = { 261.6, 329.6, 392.0 };
            double left = 0.0, right = 0.0;
            for (int k = 0; k < 3; ++k)
            {
                // The two sides are tuned 0.3 percent apart in opposite directions and start at
                // different phases, which keeps them from matching.
                left += saw (chord[k] * 1.003 * time + 0.1 * k);
                right += saw (chord[k] * 0.997 * time + 0.37 * k + 0.5);
            }
            // A one-pole low-pass: each sample moves 8 percent of the way to the input, which
            // softens the saws' edges.
            padLeft = padLeft + 0.08 * (left - padLeft);
            padRight = padRight + 0.08 * (right - padRight);
            pad.setSample (0, t, static_cast<float> (0.12 * padLeft));
            pad.setSample (1, t, static_cast<float> (0.12 * padRight));
        }

        for (auto* b : { &drums, &bass, &voice, &pad })
        {
            // The mean has to go before the source is added, otherwise the mix would not be the
            // sum of the sources that sdr compares against.
            removeDc (*b);
            for (int c = 0; c < 2; ++c)
                mix.addFrom (c, 0, *b, c, 0, samples);
        }
    }

    // Runs from -1 up to just under 1 once per whole phase; a phase of 0.25 gives -0.5.
    static double saw (double phase) { return 2.0 * (phase - std::floor (phase)) - 1.0; }

    static void removeDc (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            // Each channel loses its own mean, summed in double so that long buffers do not gather
            // rounding errors.
            double sum = 0.0;
            for (int t = 0; t < b.getNumSamples(); ++t)
                sum += b.getSample (c, t);
            const auto mean = static_cast<float> (sum / b.getNumSamples());
            for (int t = 0; t < b.getNumSamples(); ++t)
                b.setSample (c, t, b.getSample (c, t) - mean);
        }
    }

    // Signal-to-distortion ratio of an estimate against its source, in dB, over both channels.
    static double sdr (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& estimate)
    {
        // An estimate at half the source's level leaves a quarter of its energy as distortion, so
        // it scores 10 * log10(4), about 6 dB. The small lower bound keeps a perfect estimate from
        // dividing by zero. The estimate needs two channels and at least as many samples as the
        // source.
        double signal = 0.0, distortion = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < source.getNumSamples(); ++t)
            {
                const double s = source.getSample (c, t);
                const double e = estimate.getSample (c, t) - s;
                signal += s * s;
                distortion += e * e;
            }
        return 10.0 * std::log10 (signal / std::max (distortion, 1e-20));
    }

private:
    // A two-pole filter that rings at its frequency when a pulse comes in. The pole radius r stays
    // below 1 for a positive bandwidth, so the ringing dies away, and faster the wider the band:
    // 110 Hz at 44100 Hz gives about 0.992.
    struct Resonator
    {
        double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;
        Resonator (double frequency, double bandwidth, double rate)
        {
            const double r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
            a1 = 2.0 * r * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / rate);
            a2 = -r * r;
            gain = 1.0 - r;
        }
        double process (double x)
        {
            const double y = gain * x + a1 * y1 + a2 * y2;
            // The older output must be moved on before y1 is overwritten, or both would hold the
            // same value.
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Resonator formants[3] { { 700.0, 110.0, 44100.0 }, { 1220.0, 120.0, 44100.0 }, { 2600.0, 160.0, 44100.0 } };
    double voicePhase = 0.0, pulse = 0.0, padLeft = 0.0, padRight = 0.0;
};
