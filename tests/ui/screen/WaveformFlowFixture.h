#pragma once

#include "capture-companion/PulseTestServer.h"
#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneAppFixture.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace korvo::test
{
inline constexpr double rate = 48000.0;
inline constexpr double seconds = 4.0;
// Bursts of decaying noise at 0.5, 1.5, 2.5 and 3.5 s, each 0.3 s long, silence between them.
inline constexpr double burstStarts[] = { 0.5, 1.5, 2.5, 3.5 };
inline constexpr double burstLength = 0.3;

inline juce::AudioBuffer<float> makeBursts()
{
    juce::AudioBuffer<float> audio (2, (int) (rate * seconds));
    audio.clear();
    juce::Random random (7);
    for (const auto start : burstStarts)
        for (int i = 0; i < (int) (burstLength * rate); ++i)
        {
            const auto v = 0.8f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) i / (float) (burstLength * rate));
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, (int) (start * rate) + i, v);
        }
    return audio;
}

inline bool isBar (juce::Colour c) { return c.getBrightness() > 0.45f && c.getSaturation() < 0.35f; }
inline bool isMarker (juce::Colour c)
{
    const juce::Colour unlocked (0xFFB1905F), locked (0xFF4CAF50), frozen (0xFFFA3E2D);
    const auto near = [c] (juce::Colour m) {
        return std::abs (c.getRed() - m.getRed()) + std::abs (c.getGreen() - m.getGreen()) + std::abs (c.getBlue() - m.getBlue()) < 60;
    };
    return near (unlocked) || near (locked) || near (frozen);
}

// The loudest sample of any channel in the window.
inline float windowPeak (const juce::AudioBuffer<float>& take, int start, int window)
{
    auto peak = 0.0f;
    for (int c = 0; c < take.getNumChannels(); ++c)
        peak = std::max (peak, take.getMagnitude (c, start, window));
    return peak;
}

// How long a recording is loud: the 5 ms windows whose peak passes the threshold, in seconds.
inline double loudSeconds (const juce::AudioBuffer<float>& take, double takeRate)
{
    const auto window = (int) (0.005 * takeRate);
    auto loud = 0;
    for (int start = 0; start + window <= take.getNumSamples(); start += window)
    {
        const auto peak = windowPeak (take, start, window);
        loud += peak > 0.05f ? 1 : 0;
    }
    return loud * 0.005;
}

// The first onset of a recording: the start of the first 5 ms window above the threshold that
// follows at least 100 ms of quiet windows, directly or through a rise of at most 20 ms (a voice's
// declick fade-in can leave its first window between quiet and loud); -1 without one.
inline double onsetSeconds (const juce::AudioBuffer<float>& take, double takeRate)
{
    const auto window = (int) (0.005 * takeRate);
    auto quiet = 0, rising = 0, quietBeforeRise = 0;
    for (int start = 0; start + window <= take.getNumSamples(); start += window)
    {
        const auto peak = windowPeak (take, start, window);
        if (peak > 0.05f && (quiet >= 20 || (rising > 0 && rising <= 4 && quietBeforeRise >= 20)))
            return start / takeRate;
        if (peak < 0.005f)
        {
            ++quiet;
            rising = 0;
            continue;
        }
        if (rising++ == 0)
            quietBeforeRise = quiet;
        quiet = 0;
    }
    return -1.0;
}

// The real Standalone application driven like a user, with its sound on a private sound server: a
// generated file comes in through the settings menu's recent imports, and every step leaves a
// screenshot named after the flow.
class WaveformFlowFixture : public StandaloneAppFixture
{
protected:
    WaveformFlowFixture (const char* homePrefix, const char* flow) : StandaloneAppFixture (homePrefix), flowName (flow) {}

    void SetUp() override
    {
        if (withSoundServer)
        {
            ASSERT_TRUE (PulseTestServer::shared().start()) << PulseTestServer::shared().failure();
        }
        StandaloneAppFixture::SetUp();
        wav = home.getChildFile ("bursts.wav");
        ASSERT_TRUE (writeFloatWav (wav, makeBursts()));
        ASSERT_TRUE (SettingsManager().setValue (SettingsManager::recentImportsKey, wav.getFullPathName()));
    }

    juce::Rectangle<int> onScreen (juce::Rectangle<int> r) const { return r + checks.getCanvas().getPosition(); }
    juce::Point<int> onScreen (juce::Point<int> p) const { return p + checks.getCanvas().getPosition(); }

    juce::Image shoot (const juce::String& step, int settleMs = 300)
    {
        juce::Thread::sleep (settleMs);
        return keepShot (step, XScreen::grab());
    }

    // Saves a screenshot as the flow's next step.
    juce::Image keepShot (const juce::String& step, const juce::Image& shot)
    {
        XScreen::savePng (shot, EditorScreenChecks::artefactsFolder().getChildFile (juce::String (flowName) + "-" + juce::String (++steps) + "-" + step + ".png"));
        return shot;
    }

    // Grabs the screen until the test holds, or in a hung run for half a minute, and keeps the
    // last grab as the step's screenshot.
    juce::Image waitForShot (const juce::String& step, const std::function<bool (const juce::Image&)>& holds, bool* held = nullptr)
    {
        const auto ok = checks.waitForScreen (holds);
        if (held != nullptr)
            *held = ok;
        return keepShot (step, checks.getLastShot());
    }

    // Keys into the open menus, each once the one before shows its result; false when one changed
    // nothing there.
    bool menuKeys (const juce::String& name, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            if (! checks.menuKey (name))
                return false;
        return true;
    }

    void moveTo (juce::Point<int> logical)
    {
        const auto at = onScreen (logical);
        XScreen::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        juce::Thread::sleep (120);
    }

    void click (juce::Point<int> logical)
    {
        moveTo (logical);
        XScreen::xdotool ({ "click", "1" });
    }

    // A left click with Ctrl held, as a user saves a chop or layers a stem.
    void ctrlClick (juce::Point<int> logical)
    {
        moveTo (logical);
        XScreen::xdotool ({ "keydown", "ctrl" });
        juce::Thread::sleep (200);
        XScreen::xdotool ({ "click", "1" });
        juce::Thread::sleep (200);
        XScreen::xdotool ({ "keyup", "ctrl" });
    }

    // A press, a drag in even steps and a release of the X pointer's left button.
    void drag (juce::Point<int> from, juce::Point<int> by, int moves = 8)
    {
        moveTo (from);
        XScreen::xdotool ({ "mousedown", "1" });
        for (int step = 1; step <= moves; ++step)
            moveTo (from + juce::Point<int> (by.x * step / moves, by.y * step / moves));
        XScreen::xdotool ({ "mouseup", "1" });
    }

    void key (const juce::String& name)
    {
        XScreen::xdotool ({ "key", name });
        juce::Thread::sleep (150);
    }

    // Columns of the waveform (logical x) that show a bar above the centre line.
    std::vector<bool> barColumns (const juce::Image& shot) const
    {
        std::vector<bool> columns ((size_t) waveform.getWidth());
        for (int x = 0; x < waveform.getWidth(); ++x)
            for (int y = waveform.getCentreY() - 40; y < waveform.getCentreY() - 4 && ! columns[(size_t) x]; ++y)
                columns[(size_t) x] = isBar (shot.getPixelAt (onScreen (juce::Point<int> (waveform.getX() + x, y)).x,
                                                               onScreen (juce::Point<int> (waveform.getX() + x, y)).y));
        return columns;
    }

    // Logical x of the chop points' handles along the top of the waveform.
    std::vector<int> markerColumns (const juce::Image& shot) const
    {
        std::vector<int> xs;
        const auto y = waveform.getY() + 3;
        for (int x = waveform.getX(); x < waveform.getRight(); ++x)
        {
            const auto at = onScreen (juce::Point<int> (x, y));
            if (isMarker (shot.getPixelAt (at.x, at.y)) && (xs.empty() || x - xs.back() > 3))
                xs.push_back (x);
        }
        return xs;
    }

    bool fractionHasBars (const std::vector<bool>& columns, double from, double to) const
    {
        auto bars = 0, total = 0;
        for (auto x = (int) (from * columns.size()); x < (int) (to * columns.size()); ++x, ++total)
            bars += columns[(size_t) x] ? 1 : 0;
        return total > 0 && bars * 2 > total;
    }

    juce::Image poolArea (const juce::Image& shot) const { return shot.getClippedImage (onScreen (pool)).createCopy(); }

    // Pixels whose red, green and blue differ by more than the tolerance in sum.
    static int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
    {
        auto n = 0;
        for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                n += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > tolerance ? 1 : 0;
            }
        return n;
    }

    // How long a recording listens once its action is done: until what the action started has
    // sounded and gone quiet again, however late a loaded machine plays it, or for a fixed time
    // (to hear that nothing plays, or sound that goes on).
    enum class Listen { untilSoundEnds, fixedTime };

    // Where in a take its action began and ended, in seconds: how much the recorder had written
    // by then. The recorder writes what the server has already mixed, so each mark is at most its
    // latency early, never late.
    struct TakeMarks
    {
        double actionStart = 0.0, actionEnd = 0.0;
    };

    static double secondsWritten (const juce::File& rawTake) { return (double) rawTake.getSize() / (2.0 * sizeof (float) * rate); }

    // Records the test server's output while action runs; an empty take when the recording failed.
    juce::AudioBuffer<float> recordWhile (const juce::String& name, std::function<void()> action, Listen listen = Listen::untilSoundEnds,
                                          TakeMarks* marks = nullptr)
    {
        // Raw frames, so that the take can be read while it grows.
        const auto file = home.getChildFile (name + ".raw");
        file.deleteFile();
        const auto pid = spawnProgram ({ "parecord", "--raw", "-d", "korvo_test.monitor", "--format=float32le", "--rate=48000",
                                         "--channels=2", "--latency-msec=100", file.getFullPathName().toStdString() });
        if (pid <= 0)
            return {};
        // The recording runs before the lead-in is counted, however long the recorder takes to start.
        if (! waitForRecordStream (pid, 30000))
        {
            endProcess (pid);
            return {};
        }
        juce::Thread::sleep (700);
        const auto actionStart = secondsWritten (file);
        action();
        if (marks != nullptr)
            *marks = { actionStart, secondsWritten (file) };
        if (listen == Listen::fixedTime)
            juce::Thread::sleep (1200);
        else
            waitUntilSoundEnds (file);
        endProcess (pid);
        return readRawTake (file);
    }

    static juce::AudioBuffer<float> readRawTake (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return {};
        const auto frames = (int) (bytes.getSize() / (2 * sizeof (float)));
        juce::AudioBuffer<float> take (2, frames);
        const auto* samples = static_cast<const float*> (bytes.getData());
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                take.setSample (c, i, samples[2 * i + c]);
        return take;
    }

    // Waits for a loud window and then 600 ms of quiet after the last one; gives up 20 s after
    // the action without sound, or 40 s after it in all, which only a hung run reaches.
    static void waitUntilSoundEnds (const juce::File& file)
    {
        const auto began = juce::Time::getMillisecondCounter();
        const auto window = (int) (0.005 * rate);
        for (;;)
        {
            juce::Thread::sleep (100);
            const auto take = readRawTake (file);
            auto lastLoudEnd = -1;
            for (int start = 0; start + window <= take.getNumSamples(); start += window)
                if (windowPeak (take, start, window) > 0.005f)
                    lastLoudEnd = start + window;
            const auto waited = juce::Time::getMillisecondCounter() - began;
            if (lastLoudEnd >= 0 && take.getNumSamples() - lastLoudEnd >= (int) (0.6 * rate))
                return;
            if ((lastLoudEnd < 0 && waited > 20000) || waited > 40000)
                return;
        }
    }

    // The onset after the action started; negative without one or without a recording.
    double onsetWhile (const juce::String& name, std::function<void()> action, Listen listen = Listen::untilSoundEnds)
    {
        const auto take = recordWhile (name, std::move (action), listen);
        const auto onset = take.getNumSamples() == 0 ? -3.0 : onsetSeconds (take, rate);
        if (onset < 0.0 && take.getNumSamples() > 0)
            keepTake (name, take);
        return onset;
    }

    // A take with no onset is kept beside the screenshots and its outline printed: what came
    // instead where one was expected, the silence where none was.
    void keepTake (const juce::String& name, const juce::AudioBuffer<float>& take)
    {
        const auto window = (int) (0.005 * rate);
        auto loudest = 0.0f;
        auto firstHeard = -1.0, loudestAt = 0.0;
        for (int start = 0; start + window <= take.getNumSamples(); start += window)
        {
            const auto peak = windowPeak (take, start, window);
            if (peak > 0.005f && firstHeard < 0.0)
                firstHeard = start / rate;
            if (peak > loudest)
            {
                loudest = peak;
                loudestAt = start / rate;
            }
        }
        writeFloatWav (EditorScreenChecks::artefactsFolder().getChildFile (juce::String (flowName) + "-" + name + ".wav"), take);
        std::printf ("take %s: %.3f s, first heard at %.3f s, loudest %.4f at %.3f s\n", name.toRawUTF8(),
                     take.getNumSamples() / rate, firstHeard, (double) loudest, loudestAt);
    }

    // Opens the settings menu from the product label; the pointer then leaves it, selecting
    // nothing in it.
    void openSettingsMenu()
    {
        ASSERT_TRUE (checks.openSettingsMenu()) << "the product label opens the settings menu";
        ASSERT_TRUE (checks.pointerOffMenus (onScreen (juce::Point<int> (10, 10)))) << "a row stayed lit with the pointer off the menu";
    }

    // Starts the application, closes the projects card and imports the file; the bars and markers
    // come from the first screenshot that shows the waveform with its chop points.
    void startAndImport()
    {
        ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
        ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
        // CLOSE on the projects card.
        click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 });
        shoot ("empty-track");

        // Settings menu (the product label), Recent Imports, the file.
        openSettingsMenu();
        if (HasFatalFailure())
            return;
        const auto rootMenu = checks.menuBox();
        ASSERT_TRUE (rootMenu.has_value());
        ASSERT_TRUE (menuKeys ("Down", 3)) << "Down lights the menu's rows one by one";
        XScreen::xdotool ({ "key", "Right" });
        // The file is chosen once its submenu shows beside the menu.
        const auto submenu = checks.waitForSubmenu (*rootMenu);
        keepShot ("recent-imports", checks.getLastShot());
        ASSERT_TRUE (submenu.has_value()) << "Right opens the recent imports";
        ASSERT_GT (submenu->getX(), rootMenu->getX()) << "the recent imports open right of the menu";
        // The file is the submenu's first row. A submenu that opens late on a busy machine can show
        // with no row lit, and Return then chooses nothing; the pointer on the row lights it, as
        // for a user, and a click chooses it.
        const juce::Point<int> file (submenu->getX() + 40, submenu->getY() + 12);
        const auto fileLit = checks.pointAtRow (file, *submenu);
        keepShot ("recent-import-lit", checks.getLastShot());
        ASSERT_TRUE (fileLit) << "the pointer lights the file's row";
        XScreen::xdotool ({ "click", "1" });
        // A click lost on its way leaves the menu open with the row lit; Return then chooses that
        // row, as it would for a user.
        if (! checks.waitForScreen ([] (const juce::Image& s) { return ! EditorScreenChecks::menuShows (s); }, 5000)
            && checks.litRows (*submenu).has_value())
            XScreen::xdotool ({ "key", "Return" });

        // The import, its analysis and the waveform's first paint take a moment.
        waitForShot ("importing", [this] (const juce::Image& shot) {
            importedBars = barColumns (shot);
            importedMarkers = markerColumns (shot);
            return fractionHasBars (importedBars, 0.13, 0.15) && importedMarkers.size() >= 3;
        });
    }

    // Clicks the track header's name (its logical centre on the canvas), types a new one over it
    // and commits it with Return; the pointer then leaves the header.
    void renameTrack (juce::Point<int> nameLabel, const juce::String& name)
    {
        click (nameLabel);
        juce::Thread::sleep (200);
        key ("ctrl+a");
        XScreen::xdotool ({ "type", "--delay", "40", name });
        key ("Return");
        moveTo ({ 700, 700 });
    }

    // Ctrl+click in the middle of the first burst saves the chop around it to the pool.
    juce::Image saveChopAtFirstBurst()
    {
        const auto burstX = waveform.getX() + (int) (waveform.getWidth() * (burstStarts[0] + 0.1) / seconds);
        const auto poolBefore = poolArea (XScreen::grab());
        ctrlClick ({ burstX, waveform.getY() + 90 });
        moveTo ({ 700, 700 });
        // Its tile joins the pool.
        return waitForShot ("chop-saved", [&] (const juce::Image& shot) { return differingPixels (poolBefore, poolArea (shot)) > 500; });
    }

    const char* flowName;
    // Off for a flow on a machine with no sound server at all.
    bool withSoundServer = true;
    EditorScreenChecks checks { flowName, "Korvo Sampler" };
    std::vector<bool> importedBars;
    std::vector<int> importedMarkers;
    juce::File wav;
    int steps = 0;
    const juce::Rectangle<int> waveform { 15, 127, 1484 - 76, 137 };
    const juce::Rectangle<int> pool { 20, 336, 1484 - 40, 113 };
};
} // namespace korvo::test
