#include "capture-companion/PulseTestServer.h"
#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneAppFixture.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

#include <optional>

using korvo::test::EditorScreenChecks;
using korvo::test::XScreen;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 4.0;
// Bursts of decaying noise at 0.5, 1.5, 2.5 and 3.5 s, each 0.3 s long, silence between them.
constexpr double burstStarts[] = { 0.5, 1.5, 2.5, 3.5 };
constexpr double burstLength = 0.3;

juce::AudioBuffer<float> makeBursts()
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

bool isBar (juce::Colour c) { return c.getBrightness() > 0.45f && c.getSaturation() < 0.35f; }
bool isMarker (juce::Colour c)
{
    const juce::Colour unlocked (0xFFB1905F), locked (0xFF4CAF50), frozen (0xFFFA3E2D);
    const auto near = [c] (juce::Colour m) {
        return std::abs (c.getRed() - m.getRed()) + std::abs (c.getGreen() - m.getGreen()) + std::abs (c.getBlue() - m.getBlue()) < 60;
    };
    return near (unlocked) || near (locked) || near (frozen);
}

// The first onset of a recording: the start of the first 5 ms window above the threshold that
// follows at least 100 ms of quiet windows; -1 without one.
double onsetSeconds (const juce::AudioBuffer<float>& take, double takeRate)
{
    const auto window = (int) (0.005 * takeRate);
    auto quiet = 0;
    for (int start = 0; start + window <= take.getNumSamples(); start += window)
    {
        auto peak = 0.0f;
        for (int c = 0; c < take.getNumChannels(); ++c)
            peak = std::max (peak, take.getMagnitude (c, start, window));
        if (peak > 0.05f && quiet >= 20)
            return start / takeRate;
        quiet = peak < 0.005f ? quiet + 1 : 0;
    }
    return -1.0;
}

// The waveform of the real Standalone application, driven like a user: a generated file comes in
// through the settings menu's recent imports, then chop points are dragged, a chop is saved, played
// and undone, with the sound checked on a private sound server and a screenshot of every step.
class WaveformFlowTest : public korvo::test::StandaloneAppFixture
{
protected:
    WaveformFlowTest() : StandaloneAppFixture ("korvo-waveform-home") {}

    void SetUp() override
    {
        ASSERT_TRUE (korvo::test::PulseTestServer::shared().start()) << korvo::test::PulseTestServer::shared().failure();
        StandaloneAppFixture::SetUp();
        wav = home.getChildFile ("bursts.wav");
        ASSERT_TRUE (korvo::test::writeFloatWav (wav, makeBursts()));
        ASSERT_TRUE (SettingsManager().setValue (SettingsManager::recentImportsKey, wav.getFullPathName()));
    }

    juce::Rectangle<int> onScreen (juce::Rectangle<int> r) const { return r + checks.getCanvas().getPosition(); }
    juce::Point<int> onScreen (juce::Point<int> p) const { return p + checks.getCanvas().getPosition(); }

    juce::Image shoot (const juce::String& step, int settleMs = 300)
    {
        juce::Thread::sleep (settleMs);
        auto shot = XScreen::grab();
        XScreen::savePng (shot, EditorScreenChecks::artefactsFolder().getChildFile ("waveform-flow-" + juce::String (++steps) + "-" + step + ".png"));
        return shot;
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

    static int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        auto n = 0;
        for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }

    // Records the test server's output while action runs and returns the onset after it started.
    double onsetWhile (const juce::String& name, std::function<void()> action)
    {
        const auto file = home.getChildFile (name + ".wav");
        const auto pid = korvo::test::spawnProgram ({ "parecord", "-d", "korvo_test.monitor", "--file-format=wav", "--format=float32le",
                                                      "--rate=48000", "--channels=2", file.getFullPathName().toStdString() });
        if (pid <= 0)
            return -2.0;
        juce::Thread::sleep (700);
        action();
        juce::Thread::sleep (1200);
        korvo::test::endProcess (pid);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->lengthInSamples <= 0)
            return -3.0;
        juce::AudioBuffer<float> take ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&take, 0, take.getNumSamples(), 0, true, true);
        return onsetSeconds (take, reader->sampleRate);
    }

    EditorScreenChecks checks { "waveform-flow", "Korvo Sampler" };
    juce::File wav;
    int steps = 0;
    const juce::Rectangle<int> waveform { 15, 127, 1484 - 76, 137 };
    const juce::Rectangle<int> pool { 20, 336, 1484 - 40, 113 };
};
} // namespace

TEST_F (WaveformFlowTest, ImportSeeDragSavePlayAndUndo)
{
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    // CLOSE on the projects card.
    click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 });
    shoot ("empty-track");

    // Settings menu (the product label), Recent Imports, the file.
    click ({ 1484 - 20 - 28, 819 + 14 });
    juce::Thread::sleep (400);
    moveTo ({ 10, 10 });
    key ("Down");
    key ("Down");
    key ("Down");
    key ("Right");
    shoot ("recent-imports");
    key ("Return");

    // The import, its analysis and the waveform's first paint take a moment.
    std::vector<bool> columns;
    std::vector<int> markers;
    juce::Image shot;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        shot = shoot ("importing", 250);
        columns = barColumns (shot);
        markers = markerColumns (shot);
        if (fractionHasBars (columns, 0.13, 0.15) && markers.size() >= 3)
            break;
    }
    const auto emptyPool = poolArea (shoot ("imported"));
    for (const auto start : burstStarts)
        EXPECT_TRUE (fractionHasBars (columns, (start + 0.02) / seconds, (start + 0.08) / seconds)) << "bars where the burst at " << start << " s is";
    for (const auto quiet : { 1.0, 2.0, 3.0 })
        EXPECT_FALSE (fractionHasBars (columns, (quiet - 0.1) / seconds, (quiet + 0.1) / seconds)) << "no bars in the silence at " << quiet << " s";
    ASSERT_GE (markers.size(), 3u) << "chop points show";

    // Drag a chop point that has room on its right.
    std::optional<int> from;
    for (size_t i = 0; i < markers.size() && ! from; ++i)
        if ((i + 1 == markers.size() ? waveform.getRight() : markers[i + 1]) - markers[i] > 120 && markers[i] - waveform.getX() > 20)
            from = markers[i];
    ASSERT_TRUE (from.has_value());
    const auto to = *from + 60;
    moveTo ({ *from, waveform.getY() + 3 });
    XScreen::xdotool ({ "mousedown", "1" });
    for (int step = 1; step <= 6; ++step)
        moveTo ({ *from + step * 10, waveform.getY() + 3 });
    XScreen::xdotool ({ "mouseup", "1" });
    moveTo ({ 700, 700 });
    const auto afterDrag = markerColumns (shoot ("point-dragged"));
    const auto near = [] (const std::vector<int>& xs, int x) {
        return std::any_of (xs.begin(), xs.end(), [x] (int m) { return std::abs (m - x) <= 3; });
    };
    EXPECT_TRUE (near (afterDrag, to)) << "the point sits where it was dropped";
    EXPECT_FALSE (near (afterDrag, *from)) << "and no longer where it was";

    // Ctrl+click in the middle of the first burst saves the chop around it to the pool.
    const auto burstX = waveform.getX() + (int) (waveform.getWidth() * (burstStarts[0] + 0.1) / seconds);
    moveTo ({ burstX, waveform.getY() + 90 });
    XScreen::xdotool ({ "keydown", "ctrl" });
    juce::Thread::sleep (200);
    XScreen::xdotool ({ "click", "1" });
    juce::Thread::sleep (200);
    XScreen::xdotool ({ "keyup", "ctrl" });
    moveTo ({ 700, 700 });
    const auto saved = shoot ("chop-saved", 500);
    EXPECT_GT (differingPixels (emptyPool, poolArea (saved)), 500) << "a tile joins the pool";

    // The digit 1 plays the page's first saved chop; the output starts with its burst.
    const auto keyOnset = onsetWhile ("key", [] { XScreen::xdotool ({ "key", "1" }); });
    EXPECT_GE (keyOnset, 0.6) << "the computer keyboard plays the saved chop";
    EXPECT_LT (keyOnset, 1.5) << "as the key goes down";
    shoot ("played-from-key");

    // The tile plays it too: its play area lies in its lower part, left of the save tile.
    const auto drawn = XScreen::boxNotOfColour (saved, juce::Colour (0xFF000000), onScreen (pool));
    ASSERT_TRUE (drawn.has_value());
    const auto tileLeft = drawn->getX() - checks.getCanvas().getX();
    const auto tileOnset = onsetWhile ("tile", [&] { click ({ tileLeft + 30, pool.getY() + 70 }); });
    EXPECT_GE (tileOnset, 0.6) << "a click on the tile plays the saved chop";
    EXPECT_LT (tileOnset, 1.5);
    moveTo ({ 700, 700 });
    shoot ("played-from-tile");

    // Undo the save, then the drag.
    key ("ctrl+z");
    const auto undoneSave = shoot ("save-undone", 500);
    EXPECT_LT (differingPixels (emptyPool, poolArea (undoneSave)), 500) << "the pool is empty again";
    key ("ctrl+z");
    const auto undoneDrag = markerColumns (shoot ("drag-undone", 500));
    EXPECT_TRUE (near (undoneDrag, *from)) << "the point is back";
    EXPECT_FALSE (near (undoneDrag, to));
}
