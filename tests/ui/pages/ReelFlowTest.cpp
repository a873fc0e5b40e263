#include "plugin/core/FileLocations.h"
#include "ui/pages/PerformanceFlowFixture.h"

using namespace korvo::test;

namespace
{
// The reel recorder of the real Standalone, opened from the record page: a reel recorded while
// keys play saved chops, encoded by the tools folder's encoder, and a second one cancelled
// while it encodes.
class ReelFlowTest : public PerformanceFlowFixture
{
protected:
    ReelFlowTest() : PerformanceFlowFixture ("korvo-reel-home", "reel-flow") {}

    // The overlay's parts over the 1484 x 819 screen: the portrait preview in the middle, the
    // controls to its right.
    static constexpr int previewWidth = (screenHeight - 20) * 1080 / 1920;
    static constexpr int panelX = (1484 - previewWidth) / 2 + previewWidth + 40;
    static constexpr int checkboxY = 10 + (screenHeight - 20) / 2 - 32;
    const juce::Rectangle<int> preview { (1484 - previewWidth) / 2, 10, previewWidth, screenHeight - 20 };
    const juce::Rectangle<int> recordButton { panelX, checkboxY + 32, 120, 26 };
    const juce::Rectangle<int> closeButton { panelX, checkboxY + 108, 120, 26 };
    // Four tracks hold saved chops: four name rows under the title and the producer tag.
    const juce::Rectangle<int> titleInput { panelX, checkboxY - 150 - 4 * 24 - 3 * 6 + 18, 240, 24 };
    const juce::Rectangle<int> exportLine { panelX, 10 + 16, 220, 20 };

    // The reels' work folders under the system's temporary folder, where the Standalone keeps them.
    static juce::StringArray workFolders()
    {
        juce::StringArray names;
        const auto parent = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (FileLocations::getReelSessionsFolderName());
        for (const auto& folder : parent.findChildFiles (juce::File::findDirectories, false))
            names.add (folder.getFileName());
        names.sort (false);
        return names;
    }

    juce::Array<juce::File> reels() const { return home.findChildFiles (juce::File::findFiles, true, "*.mp4"); }

    static int encoders() { return descendantsRunning ("ffmpeg"); }

    // "Exporting reel... n%" in white above the progress bar; nothing white is there otherwise.
    bool exportShows (const juce::Image& shot) const
    {
        const auto line = onScreen (exportLine);
        auto white = 0;
        for (int y = line.getY(); y < line.getBottom(); ++y)
            for (int x = line.getX(); x < line.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                white += c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150 ? 1 : 0;
            }
        return white > 30;
    }

    // Holds keys 1 to 4 in turn: the first track's long tone sounds while a key is down.
    void playPads()
    {
        for (const auto* key : { "1", "2", "3", "4" })
        {
            XScreen::xdotool ({ "keydown", key });
            juce::Thread::sleep (400);
            XScreen::xdotool ({ "keyup", key });
            juce::Thread::sleep (500);
        }
    }

    juce::String probe (const juce::File& video, const juce::String& entries)
    {
        return XScreen::run ({ "ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1", video.getFullPathName() }, 30000);
    }

    // The video's sound, mono floats at 8 kHz, as the encoder of the tools folder decodes it.
    juce::AudioBuffer<float> soundOf (const juce::File& video)
    {
        const auto raw = home.getChildFile ("sound.f32");
        XScreen::run ({ "/opt/Korvo Sampler/ffmpeg", "-v", "error", "-y", "-i", video.getFullPathName(), "-vn", "-ac", "1", "-ar", "8000", "-f",
                        "f32le", raw.getFullPathName() },
                      30000);
        juce::MemoryBlock data;
        raw.loadFileAsData (data);
        juce::AudioBuffer<float> sound (1, (int) (data.getSize() / sizeof (float)));
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample (0, i, static_cast<const float*> (data.getData())[i]);
        return sound;
    }

    juce::Image frameOf (const juce::File& video, double seconds)
    {
        const auto png = EditorScreenChecks::artefactsFolder().getChildFile ("reel-flow-video-frame.png");
        XScreen::run ({ "/opt/Korvo Sampler/ffmpeg", "-v", "error", "-y", "-ss", juce::String (seconds, 2), "-i", video.getFullPathName(),
                        "-frames:v", "1", png.getFullPathName() },
                      30000);
        return juce::ImageFileFormat::loadFrom (png);
    }

    static juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        double r = 0, g = 0, b = 0;
        auto n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 3)
            for (int x = area.getX(); x < area.getRight(); x += 3, ++n)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
        return n == 0 ? juce::Colour() : juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    }
};
} // namespace

TEST_F (ReelFlowTest, AReelRecordedWhilePadsPlayBecomesAPortraitVideoAndAnExportCancelsCleanly)
{
    const auto workFoldersBefore = workFolders();
    startOnRecordPage();
    ASSERT_FALSE (HasFatalFailure());

    // CREATE REEL / SHORT opens the recorder over the page.
    click (button (2).getCentre());
    moveTo ({ 20, 700 });
    const auto blank = juce::Image (juce::Image::RGB, preview.getWidth(), preview.getHeight(), true);
    const auto previewShows = [&] (const juce::Image& s) {
        return differingPixels (s.getClippedImage (onScreen (preview)), blank, 40) > preview.getWidth() * preview.getHeight() / 4;
    };
    auto shot = waitForShot ("recorder-open", previewShows);
    const auto previewBefore = shot.getClippedImage (onScreen (preview)).createCopy();
    EXPECT_GT (differingPixels (previewBefore, juce::Image (juce::Image::RGB, preview.getWidth(), preview.getHeight(), true), 40),
               preview.getWidth() * preview.getHeight() / 4)
        << "the portrait preview shows the canvas";

    // A title typed into its field appears on the preview.
    click (titleInput.getCentre());
    key ("ctrl+a");
    XScreen::xdotool ({ "type", "--delay", "40", "Night Drive" });
    key ("Return");
    moveTo ({ 20, 700 });
    shot = waitForShot ("titled", [&] (const juce::Image& s) {
        return differingPixels (previewBefore, s.getClippedImage (onScreen (preview)).createCopy(), 40) > 100;
    });
    EXPECT_GT (differingPixels (previewBefore, shot.getClippedImage (onScreen (preview)).createCopy(), 40), 100) << "the title is drawn";

    // Record, keys play the pads, Stop: the encoder runs, then the reel is saved. The recording
    // starts when the application takes the click, somewhere between the click and the first
    // screenshot that shows Stop in Record's place, and ends between the second click and the
    // first screenshot of the export; the reel's length must lie within those bounds.
    // The label is compared by its light pixels alone, which a hovered button keeps.
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    const auto labelDiffers = [&] (const juce::Image& a, const juce::Image& b) {
        const auto area = onScreen (recordButton);
        auto differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto light = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
                differing += light (a.getPixelAt (x, y)) != light (b.getPixelAt (x, y)) ? 1 : 0;
            }
        return differing > 30;
    };
    const auto recordShown = XScreen::grab();
    click (recordButton.getCentre());
    const auto startClicked = now();
    moveTo ({ 20, 700 });
    bool stopShown = false;
    waitForShot ("recording", [&] (const juce::Image& s) { return labelDiffers (s, recordShown); }, &stopShown);
    const auto startShown = now();
    ASSERT_TRUE (stopShown) << "Record turns into Stop";
    playPads();
    juce::Thread::sleep ((int) std::max (0.0, 1000.0 * (10.0 - (now() - startClicked))));
    click (recordButton.getCentre());
    const auto stopClicked = now();
    moveTo ({ 20, 700 });
    EXPECT_TRUE (exportShows (waitForShot ("encoding", [this] (const juce::Image& s) { return exportShows (s); }))) << "Stop starts the export";
    const auto stopShownAt = now();

    // Only a hung export takes two minutes.
    juce::File reel;
    for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 120000; juce::Time::getMillisecondCounter() < giveUpAt;)
    {
        juce::Thread::sleep (250);
        const auto found = reels();
        if (found.size() == 1 && found[0].getSize() > 0 && encoders() == 0)
        {
            reel = found[0];
            break;
        }
    }
    shot = waitForShot ("saved", [this] (const juce::Image& s) { return ! exportShows (s); });
    ASSERT_TRUE (reel.existsAsFile()) << "the reel is written";
    EXPECT_FALSE (exportShows (shot)) << "the export is over";

    // 1080 x 1920 H.264 at 30 fps with AAC sound, as long as the recording.
    const auto video = probe (reel, "stream=codec_type,codec_name,width,height,r_frame_rate");
    EXPECT_TRUE (video.contains ("codec_name=h264") && video.contains ("width=1080") && video.contains ("height=1920")
                 && video.contains ("r_frame_rate=30/1") && video.contains ("codec_name=aac"))
        << video;
    const auto duration = probe (reel, "format=duration").fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue();
    // Beyond the bounds, a frame and the sound's last block.
    const auto slack = 1.0 / 30.0 + 1024.0 / 48000.0;
    EXPECT_GE (duration, stopClicked - startShown - slack) << "the reel lasts as long as it was recorded";
    EXPECT_LE (duration, stopShownAt - startClicked + slack) << "the reel lasts as long as it was recorded";

    // Its sound is the pads the keys played: the tone while a key was held, quiet between.
    const auto sound = soundOf (reel);
    ASSERT_GT (sound.getNumSamples(), 8000);
    const auto loud = loudSeconds (sound, 8000.0);
    EXPECT_GT (loud, 1.0) << "four held keys sound in the reel";
    EXPECT_LT (loud, duration - 1.5) << "and only while held";

    // The instrument's recorded output is kept beside the video. The video lasts as long, within
    // a frame and the sound encoder's 1024-sample priming, and its sound is that output: four
    // seconds of it from the held keys are found in the video's sound at their own place.
    const auto kept = reel.withFileExtension (".wav");
    ASSERT_TRUE (kept.existsAsFile()) << "the recorded sound is kept beside the reel";
    const auto keptSeconds = probe (kept, "format=duration").fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue();
    EXPECT_NEAR (duration, keptSeconds, 1.0 / 30.0 + 1024.0 / 48000.0);
    const auto keptSound = soundOf (kept);
    constexpr int pieceStart = 4000, pieceLength = 4 * 8000;
    ASSERT_GT (keptSound.getNumSamples(), pieceStart + pieceLength);
    juce::AudioBuffer<float> piece (1, pieceLength);
    piece.copyFrom (0, 0, keptSound, 0, pieceStart, pieceLength);
    int lag = -1;
    double levelDb = 0.0;
    EXPECT_GE (bestCorrelation (sound, piece, lag, levelDb), 0.9) << "the reel's sound is the recorded output";
    EXPECT_NEAR (lag, pieceStart, 8000 / 30 + 1024 / 6) << "at its own place";

    // A frame of the video has the preview's colours.
    const auto frame = frameOf (reel, duration * 0.5);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.getWidth(), 1080);
    const auto inVideo = meanColour (frame, frame.getBounds());
    const auto onScreenPreview = meanColour (shot, onScreen (preview));
    EXPECT_NEAR (inVideo.getRed(), onScreenPreview.getRed(), 25);
    EXPECT_NEAR (inVideo.getGreen(), onScreenPreview.getGreen(), 25);
    EXPECT_NEAR (inVideo.getBlue(), onScreenPreview.getBlue(), 25);

    // A second reel: Stop, then Cancel Export (in Stop's place) while it encodes. The encoder is
    // held the moment it starts, so the cancel lands while it encodes however fast the machine
    // would have finished; the cancel ends the encoder, held or not, with its process group.
    click (recordButton.getCentre());
    moveTo ({ 20, 700 });
    playPads();
    click (recordButton.getCentre());
    auto held = 0;
    for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000; held == 0 && juce::Time::getMillisecondCounter() < giveUpAt;)
        held = signalDescendants ("ffmpeg", SIGSTOP);
    ASSERT_GT (held, 0) << "the second reel's encoder starts";
    shot = waitForShot ("second-encoding", [this] (const juce::Image& s) { return exportShows (s); });
    ASSERT_TRUE (exportShows (shot)) << "the second reel is encoding";
    click (recordButton.getCentre());
    moveTo ({ 20, 700 });
    for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000; encoders() > 0 && juce::Time::getMillisecondCounter() < giveUpAt;)
        juce::Thread::sleep (200);
    shot = waitForShot ("export-cancelled", [this] (const juce::Image& s) { return ! exportShows (s); });
    EXPECT_EQ (encoders(), 0) << "no encoder is left running";
    signalDescendants ("ffmpeg", SIGCONT);
    EXPECT_FALSE (exportShows (shot));
    EXPECT_EQ (reels().size(), 1) << "the cancelled reel leaves no video";
    EXPECT_EQ (reels()[0], reel);
    EXPECT_EQ (workFolders(), workFoldersBefore) << "neither reel leaves its work folder behind";

    // Close hides the recorder: the record page shows again.
    click (closeButton.getCentre());
    moveTo ({ 700, 40 });
    shot = waitForShot ("closed", [this] (const juce::Image& s) { return inkedPixels (s, stripRow (0)) > 200; });
    EXPECT_GT (inkedPixels (shot, stripRow (0)), 200) << "the strips show again";
}
