#pragma once

#include "plugin/ui/pages/keyboard/PianoRoll.h"
#include "plugin/ui/editor/PluginInterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace korvo::test
{
// Where the chop keyboard's keys lie on the canvas: the same roll the keyboard draws, placed
// along the bottom of the screen area.
struct CanvasKeys
{
    CanvasKeys() { roll.setBounds (0, 0, 1484, 96); }

    // A point on the key where nothing else lies: low on a white key, the middle of a black one.
    juce::Point<int> key (int note) const
    {
        const auto b = roll.keyBounds (note);
        const auto p = PianoRoll::isBlackKey (note) ? b.getCentre() : juce::Point<float> (b.getCentreX(), b.getBottom() - 8.0f);
        return p.toInt() + juce::Point<int> (0, top);
    }

    static constexpr int top = 819 - 96;
    PianoRoll roll { 70, 0, 127 };
};

// Onsets of a recording: 5 ms windows whose peak passes the threshold and is four times the loudest
// of the 40 ms before, at least 100 ms apart; in seconds.
inline std::vector<double> onsetTimes (const juce::AudioBuffer<float>& take, double takeRate, float threshold = 0.05f)
{
    const auto window = (int) (0.005 * takeRate);
    std::vector<float> peaks;
    for (int start = 0; start + window <= take.getNumSamples(); start += window)
    {
        auto peak = 0.0f;
        for (int c = 0; c < take.getNumChannels(); ++c)
            peak = std::max (peak, take.getMagnitude (c, start, window));
        peaks.push_back (peak);
    }
    std::vector<double> onsets;
    // A sound that fades in over a few milliseconds still starts where it rises from quiet: the
    // level it is compared with ends two windows (10 ms) before.
    for (size_t i = 8; i < peaks.size(); ++i)
    {
        const auto before = *std::max_element (peaks.begin() + (long) i - 8, peaks.begin() + (long) i - 2);
        const auto t = (double) i * 0.005;
        if (peaks[i] > threshold && peaks[i] > 4.0f * before && (onsets.empty() || t - onsets.back() > 0.1))
            onsets.push_back (t);
    }
    return onsets;
}

// The onsets at or after a time of the take.
inline std::vector<double> onsetsFrom (const std::vector<double>& onsets, double from)
{
    return { std::find_if (onsets.begin(), onsets.end(), [from] (double t) { return t >= from; }), onsets.end() };
}

// The median time between consecutive onsets; 0 with fewer than two. A loaded machine can miss
// an audio period, which the sound server fills with silence: that stretches one interval and
// leaves the others as the instrument played them.
inline double medianInterval (const std::vector<double>& onsets)
{
    if (onsets.size() < 2)
        return 0.0;
    std::vector<double> intervals;
    for (size_t i = 1; i < onsets.size(); ++i)
        intervals.push_back (onsets[i] - onsets[i - 1]);
    std::sort (intervals.begin(), intervals.end());
    const auto middle = intervals.size() / 2;
    return intervals.size() % 2 == 1 ? intervals[middle] : 0.5 * (intervals[middle - 1] + intervals[middle]);
}

// The processes among this test's descendants (the application and the programs it started)
// that run the program of that file name.
inline std::vector<int> descendantsOf (const juce::String& programName)
{
    const auto parentOf = [] (const juce::String& pid) {
        std::ifstream in (("/proc/" + pid + "/stat").toStdString());
        std::string stat;
        std::getline (in, stat);
        // "pid (name) state parent ...": the name may hold spaces and brackets.
        const auto afterName = juce::String (stat).fromLastOccurrenceOf (")", false, false).trim();
        return afterName.fromFirstOccurrenceOf (" ", false, false).getIntValue();
    };
    const auto self = (int) ::getpid();
    std::vector<int> found;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName();
        if (! pid.containsOnly ("0123456789") || entry.getFile().getChildFile ("exe").getLinkedTarget().getFileName() != programName)
            continue;
        auto ancestor = pid;
        for (int depth = 0; depth < 6; ++depth)
        {
            const auto parent = parentOf (ancestor);
            if (parent == self)
                found.push_back (pid.getIntValue());
            if (parent == self || parent <= 1)
                break;
            ancestor = juce::String (parent);
        }
    }
    return found;
}

inline int descendantsRunning (const juce::String& programName) { return (int) descendantsOf (programName).size(); }

// Holds (SIGSTOP) or releases (SIGCONT) every descendant running that program, so that a flow can
// act while a job of the application is still under way however fast the machine finishes it;
// the number of processes signalled.
inline int signalDescendants (const juce::String& programName, int signal)
{
    auto n = 0;
    for (const auto pid : descendantsOf (programName))
        n += ::kill (pid, signal) == 0 ? 1 : 0;
    return n;
}

// The mean brightness of a small square of a screenshot.
inline float brightnessAround (const juce::Image& shot, juce::Point<int> p, int radius = 2)
{
    auto sum = 0.0f;
    auto n = 0;
    for (int y = p.y - radius; y <= p.y + radius; ++y)
        for (int x = p.x - radius; x <= p.x + radius; ++x, ++n)
            sum += shot.getPixelAt (x, y).getBrightness();
    return sum / (float) n;
}

// How much warmer than neutral a square is: red minus blue, averaged.
inline float warmthAround (const juce::Image& shot, juce::Point<int> p, int radius = 2)
{
    auto sum = 0;
    auto n = 0;
    for (int y = p.y - radius; y <= p.y + radius; ++y)
        for (int x = p.x - radius; x <= p.x + radius; ++x, ++n)
            sum += (int) shot.getPixelAt (x, y).getRed() - (int) shot.getPixelAt (x, y).getBlue();
    return (float) sum / (float) n;
}
} // namespace korvo::test
