/*
 * The tests take the reel recorder overlay from its layout and texts through to a finished video
 * file. The overlay is ticked by hand and starts or stops the recorder, which is reached through
 * the model and so goes on without the overlay. Audio blocks are rendered through the processor
 * with the message loop pumped in between, and waitForIdle() then lets the encoder finish. Most
 * cases use a small shell script as the encoder, while the parameterised test runs ffmpeg and
 * compares the video's sound and picture with what was played and drawn.
 */
#include "files/ExportTestSupport.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/reel/ReelRecordingManager.h"
#include "plugin/ui/reel/ReelCanvas.h"
#include "plugin/ui/reel/ReelRecorderOverlay.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace korvo::test
{
class ReelOverlayTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        // A saved reel would otherwise be revealed to the user, which a test run must not do.
        recorder().revealSavedVideo = [] (const juce::File&) {};
        overlay = std::make_unique<ReelRecorderOverlay> (editor());
        overlay->setSize (1484, 848);
    }

    void TearDown() override
    {
        // The overlay goes first, then a reel that is still running is stopped while the model
        // that holds the recorder exists.
        overlay.reset();
        recorder().stop();
        EditorCommandsFixture::TearDown();
    }

    // The recorder comes from the model, so it stays valid after overlay.reset().
    ReelRecordingManager& recorder() { return *model().getReelRecordingManager(); }

    void show()
    {
        // The request is set along with the visibility because closing the overlay is checked by
        // this flag being cleared.
        model().runtimeStatus.uiRequests.showReelRecorder.store (true);
        overlay->setVisible (true);
    }

    // Puts a program named ffmpeg into the tools folder. Without a script it is a link to the
    // system's ffmpeg, which must then be at /usr/bin; with one it is a shell script that takes
    // its place. A test that skips this call has no encoder, which makes the start fail.
    void installEncoder (const juce::String& script = {})
    {
        auto tools = TemporaryRoots::makeFolder (folders.toolsFolder());
        auto encoder = tools.getChildFile ("ffmpeg");
        if (script.isEmpty())
            juce::File ("/usr/bin/ffmpeg").createSymbolicLink (encoder, true);
        else
        {
            // The line ending is a plain newline, since a carriage return would become part of the
            // interpreter's path in the first line. The file also needs its execute permission,
            // which the next call gives.
            ASSERT_TRUE (encoder.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n"));
            ::chmod (encoder.getFullPathName().toRawUTF8(), 0755);
        }
    }

    // A click as the user gives it: the button's click runs through the message loop.
    void click (const juce::String& id)
    {
        // The cast gives null for a missing child as well as for one that is not a button, so the
        // assertion below covers both.
        auto* button = dynamic_cast<juce::Button*> (overlay->findChildWithID (id));
        ASSERT_NE (button, nullptr) << id;
        ASSERT_TRUE (button->isVisible()) << id;
        button->triggerClick();
        SyntheticMouse::pump (20);
    }

    // An id that does not exist counts as not visible.
    bool visible (const juce::String& id) { return overlay->findChildWithID (id) != nullptr && overlay->findChildWithID (id)->isVisible(); }

    // Renders blocks as the host does, keeping what the instrument played.
    void render (int blocks, juce::MidiBuffer& midi, juce::AudioBuffer<float>* keep = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            processor->processBlock (buffer, midi);
            // Events are meant for one block: a note put in before the call is played in the first
            // block and must not be repeated in the next.
            midi.clear();
            if (keep != nullptr)
            {
                const int at = keep->getNumSamples();
                // The samples kept so far survive the resize, and the 512 new ones are left unset
                // because the copy below fills them at once.
                keep->setSize (2, at + 512, true, false, true);
                for (int c = 0; c < 2; ++c)
                    keep->copyFrom (c, at, buffer, c, 0, 512);
            }
            // Three blocks are 1536 samples, or 32 ms at 48 kHz, so the overlay ticks about 31
            // times per second of sound.
            if (b % 3 == 2)
            {
                SyntheticMouse::pump (1); // the message thread's timers run between blocks
                overlay->tick();
            }
        }
    }

    // Ticks the overlay and pumps messages until the recorder is idle, and returns false when the
    // time runs out. It returns at once when nothing is being recorded or encoded.
    bool waitForIdle (int timeoutMs = 120000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (recorder().getState() != ReelState::Idle)
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            overlay->tick();
            SyntheticMouse::pump (10);
        }
        // One more tick lets the overlay notice the idle state, so that its status message shows
        // the outcome.
        overlay->tick();
        return true;
    }

    std::unique_ptr<ReelRecorderOverlay> overlay;
};

TEST_F (ReelOverlayTest, TheCanvasStacksOneRowPerTrackWithSavedChopsAndNumbersPadsAcrossRows)
{
    auto& canvas = overlay->getCanvas();
    // The pixel values below hold for this canvas size.
    canvas.setSize (449, 799);
    canvas.tick();
    EXPECT_EQ (canvas.countTracksWithSavedChops(), 0);
    // With no rows to share the space, the row height is 110.
    EXPECT_EQ (canvas.getLayout().rowHeight, 110.0f);
    for (int t = 0; t < 9; ++t)
        EXPECT_FALSE (canvas.getStrip (t).isVisible());

    model().setSavedChops (2, pool ({ { 0, 10 }, { 10, 20 }, { 20, 30 } }));
    model().setSavedChops (6, pool ({ { 0, 50 } }));
    // tick() returns true when the canvas was laid out anew, and false when the model still
    // matches the layout.
    ASSERT_TRUE (canvas.tick());
    EXPECT_TRUE (canvas.getStrip (2).isVisible());
    EXPECT_TRUE (canvas.getStrip (6).isVisible());
    EXPECT_LT (canvas.getStrip (2).getY(), canvas.getStrip (6).getY());
    // The strip is ticked before its tiles are read.
    canvas.getStrip (6).tick();
    ASSERT_NE (canvas.getStrip (6).getTile (0), nullptr);
    EXPECT_EQ (canvas.getStrip (6).getTile (0)->getTitle(), "4") << "track 6's pad follows track 2's three";
    EXPECT_FALSE (canvas.tick()) << "nothing changed, so nothing is laid out again";

    // With nine tracks the rows have to shrink to fit.
    for (int t = 0; t < 9; ++t)
        model().setSavedChops (t, pool ({ { 0, 10 } }));
    model().reelTitle.reelTitle.set ("Beat");
    ASSERT_TRUE (canvas.tick());
    const auto& layout = canvas.getLayout();
    // Eight gaps of 26 take 208 of the 562 pixels, which leaves 354 for nine rows, so 39 each
    // after rounding down. The last row starts at 213 + 8 * 65 = 733 and ends at 772, inside the
    // area's end at 775.
    EXPECT_EQ (layout.stripsArea, juce::Rectangle<int> (16, 213, 417, 562));
    EXPECT_EQ (layout.rowGap, 26.0f);
    EXPECT_EQ (canvas.getStrip (8).getHeight(), 39);
    EXPECT_EQ (canvas.getStrip (8).getY(), 213 + 8 * (39 + 26));

    // A title of two lines moves the caption and the rows down by one line.
    model().reelTitle.reelTitle.set ("WWWWWWWWWWWW WWWWWWWWWWWW WWWWWWWWWWWW WWWWWWWWW");
    ASSERT_TRUE (canvas.tick());
    // 243 instead of 213: one more title line is 30 pixels high.
    EXPECT_EQ (canvas.getLayout().stripsArea.getY(), 243);
    EXPECT_EQ (canvas.getLayout().captionArea.getY(), 173);
}

TEST_F (ReelOverlayTest, TheCaptionCreditsTheProducerOnlyWhenThereIsATag)
{
    // Leading @ signs and outer spaces are dropped before a single @ is put in front, so a lone @
    // leaves no tag to credit.
    EXPECT_EQ (ReelCanvas::captionFor ("@@beats "), "Made in Korvo Sampler by @beats");
    EXPECT_EQ (ReelCanvas::captionFor ("@"), "Made in Korvo Sampler");
    EXPECT_EQ (ReelCanvas::captionFor (""), "Made in Korvo Sampler");
}

TEST_F (ReelOverlayTest, TextsForTimesAndOutcomes)
{
    // 125 seconds are 2 minutes and 5 seconds, with the seconds padded to two digits.
    EXPECT_EQ (ReelRecorderOverlay::timeText (125), "2:05");
    EXPECT_EQ (ReelRecorderOverlay::timeText (0), "0:00");
    EXPECT_EQ (ReelRecorderOverlay::failureText (1), "Export failed: the recording session could not be set up");
    EXPECT_EQ (ReelRecorderOverlay::failureText (3), "Export failed: the audio could not be written (check disk space)");
    EXPECT_EQ (ReelRecorderOverlay::failureText (4), "Export failed: the video frames could not be written (check disk space)");
    EXPECT_EQ (ReelRecorderOverlay::failureText (5), "Export failed: the video encoder reported an error");
}

TEST_F (ReelOverlayTest, OpeningFillsTheInputsAndAFailedStartSaysWhy)
{
    model().reelTitle.reelTitle.set ("Night Drive");
    // Tracks 1 and 4 have saved chops, so these two get a name field and track 0 does not.
    model().setSavedChops (1, pool ({ { 0, 10 } }));
    model().setSavedChops (4, pool ({ { 0, 10 } }));
    show();
    EXPECT_EQ (dynamic_cast<juce::Label*> (overlay->findChildWithID ("reelTitleInput"))->getText(), "Night Drive");
    // With no producer tag stored, the field starts with the @ already in place.
    EXPECT_EQ (dynamic_cast<juce::Label*> (overlay->findChildWithID ("reelProducerInput"))->getText(), "@");
    EXPECT_TRUE (visible ("reelTrackNameInput1"));
    EXPECT_TRUE (visible ("reelTrackNameInput4"));
    EXPECT_FALSE (visible ("reelTrackNameInput0"));
    // The lowest name field must end at least 20 pixels above the quality switch.
    EXPECT_LE (overlay->findChildWithID ("reelTrackNameInput4")->getBottom() + 20,
               overlay->findChildWithID ("reelHdQuality")->getY());

    click ("reelRecordButton"); // no encoder is installed
    EXPECT_EQ (recorder().getState(), ReelState::Idle);
    EXPECT_EQ (overlay->getStatusMessage(), "Export failed: the recording session could not be set up");
    EXPECT_EQ (lastInfoText(), "Could not start the reel recording (see the recorder overlay for details)");
}

// The overlay is built whenever an editor opens, also over a session that was just restored: its
// empty inputs must not reach the tracks' names or the reel's texts, and only a typed text does.
TEST_F (ReelOverlayTest, DisplayNameSurvivesReopenWhenTheEditorBuildsTheOverlay)
{
    model().setTrackDisplayName (0, "Drum Loop");
    model().setTrackDisplayName (3, "Keys");
    model().reelTitle.reelTitle.set ("Night Drive");
    model().reelTitle.producerTag.set ("@korvo");
    // The count is taken before the rebuild, so that a rename slipping in during construction or
    // show() would be noticed.
    const auto stepsBefore = undoSteps();
    // The new overlay is constructed before the assignment destroys the old one, so for a moment
    // both exist on the same model.
    overlay = std::make_unique<ReelRecorderOverlay> (editor());
    overlay->setSize (1484, 848);
    show();
    EXPECT_EQ (model().trackDisplayName (0).get(), juce::String ("Drum Loop"));
    EXPECT_EQ (model().trackDisplayName (3).get(), juce::String ("Keys"));
    EXPECT_EQ (model().reelTitle.reelTitle.get(), juce::String ("Night Drive"));
    EXPECT_EQ (model().reelTitle.producerTag.get(), juce::String ("@korvo"));
    EXPECT_EQ (undoSteps(), stepsBefore) << "building the overlay is no rename";

    auto* input = dynamic_cast<TextInput*> (overlay->findChildWithID ("reelTrackNameInput0"));
    ASSERT_NE (input, nullptr);
    input->showEditor();
    ASSERT_NE (input->getCurrentTextEditor(), nullptr);
    // Setting the text with a notification stands in for typing.
    input->getCurrentTextEditor()->setText ("Drums", true);
    // The editor reports its change through the message loop.
    for (int turn = 0; turn < 50 && model().trackDisplayName (0).get() != "Drums"; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (model().trackDisplayName (0).get(), juce::String ("Drums")) << "a typed name renames the track";
    EXPECT_EQ (lastUndoName(), juce::String ("Rename Track"));
}

TEST_F (ReelOverlayTest, TheControlsFollowTheRecorderAndCloseWhileRecordingDiscardsTheReel)
{
    // The loop leaves the last argument in the variable, which is the output path, and the script
    // writes a small file there. The recorder thus finds an output without a real encoding.
    installEncoder ("for last; do :; done\necho v > \"$last\"");
    SettingsManager().setValue (SettingsManager::reelQualityKey, "false");
    show();
    EXPECT_TRUE (visible ("reelRecordButton"));
    EXPECT_FALSE (visible ("reelStopButton"));

    click ("reelRecordButton");
    ASSERT_EQ (recorder().getState(), ReelState::Recording);
    EXPECT_FALSE (visible ("reelRecordButton"));
    EXPECT_TRUE (visible ("reelStopButton"));
    // The inputs go away during a recording, and the close button reads "Cancel" because closing
    // now discards the reel.
    EXPECT_FALSE (visible ("reelTitleInput"));
    EXPECT_EQ (dynamic_cast<KorvoControlButton*> (overlay->findChildWithID ("reelCloseButton"))->getText(), "Cancel");

    juce::MidiBuffer midi;
    // 30 blocks are 15360 samples, about a third of a second at 48 kHz.
    render (30, midi);
    click ("reelCloseButton");
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showReelRecorder.load());
    // Closing clears the request at once, while the recorder may still need time to wind down.
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (overlay->getStatusMessage(), "Export cancelled");
    // A cancelled reel must leave nothing behind in its folder, neither video nor sound.
    EXPECT_TRUE (filesUnder (recorder().getLastOutputFile().getParentDirectory()).isEmpty());
}

TEST_F (ReelOverlayTest, ClosingOnlyTheEditorWhileRecordingLetsTheReelFinish)
{
    // This script also prints a progress line in ffmpeg's key=value form before it writes the
    // output.
    installEncoder ("for last; do :; done\necho out_time_ms=99999999\necho v > \"$last\"");
    show();
    click ("reelRecordButton");
    juce::MidiBuffer midi;
    render (60, midi);
    // Destroying the overlay must not cancel the reel as its close button does. From here the
    // recorder gets no more ticks from an overlay, and the loop allows at least some ten seconds
    // of pumped messages for it to finish.
    overlay.reset();
    for (int i = 0; i < 1000 && recorder().getState() != ReelState::Idle; ++i)
        SyntheticMouse::pump (10);
    // The error code 0 stands for a reel that was saved.
    EXPECT_EQ (model().runtimeStatus.reelErrorCode.load(), 0);
    EXPECT_TRUE (recorder().getLastOutputFile().existsAsFile());
}

TEST_F (ReelOverlayTest, ASampleRateChangeStopsTheReelSaysSoAndStillSavesIt)
{
    installEncoder ("for last; do :; done\necho out_time_ms=99999999\necho v > \"$last\"");
    show();
    click ("reelRecordButton");
    juce::MidiBuffer midi;
    render (30, midi);
    ASSERT_EQ (recorder().getState(), ReelState::Recording);

    model().runtimeStatus.sampleRate.store (44100.0f); // what a host's switch leaves behind
    juce::AudioBuffer<float> block (2, 512);
    // The recorder compares the rate when audio arrives, so one block is handed to it directly.
    recorder().pushAudioBlock (block);
    // The reason has to be checked now, because the message about the saved file replaces it once
    // encoding ends.
    overlay->tick();
    EXPECT_EQ (overlay->getStatusMessage(), "Recording stopped: the sample rate changed");
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (overlay->getStatusMessage(), "Saved to " + recorder().getLastOutputFile().getFullPathName());
}

// The parameter is the quality setting: true for HD, false for standard.
class ReelOverlayVideoTest : public ReelOverlayTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (ReelOverlayVideoTest, ARecordedPerformanceBecomesAVideoOfTheCanvasWithTheInstrumentsSound)
{
    const bool hd = GetParam();
    // Without a script this is the system's ffmpeg, so the file checked below is a real video.
    installEncoder();
    SettingsManager().setValue (SettingsManager::reelQualityKey, hd ? "true" : "false");
    giveAudio (2);
    Model::SavedChops chops;
    // One chop spans the whole of the track's audio.
    chops.count = 1;
    chops.chops[0].startPercent = 0.0;
    chops.chops[0].endPercent = 100.0;
    model().setSavedChops (2, chops);
    model().activePage.activePage.store (3);
    model().runtimeStatus.playbackStopped.store (true);
    model().reelTitle.reelTitle.set ("Night Drive");
    // The tag is stored without its @, which the caption adds.
    model().reelTitle.producerTag.set ("beats");
    show();
    overlay->getCanvas().tick();

    juce::MidiBuffer midi;
    // These blocks come before the recording and are not kept, so the kept sound starts where the
    // reel does.
    render (2, midi);
    click ("reelRecordButton");
    ASSERT_EQ (recorder().getState(), ReelState::Recording);

    // No block is rendered between the click and the next render() call, so the first sample
    // collected here is also the first one recorded. The sample-by-sample comparison below depends
    // on that.
    juce::AudioBuffer<float> played (2, 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    // 282 blocks of 512 are 144384 samples, or 3.008 seconds at 48 kHz.
    render (282, midi, &played); // about three seconds
    click ("reelStopButton");
    ASSERT_TRUE (waitForIdle());
    ASSERT_EQ (model().runtimeStatus.reelErrorCode.load(), 0) << recorder().getEncoderError();
    const auto video = recorder().getLastOutputFile();
    EXPECT_EQ (overlay->getStatusMessage(), "Saved to " + video.getFullPathName());
    EXPECT_EQ (lastInfoText(), "Reel saved to " + video.getFullPathName());
    // Two silent recordings would match as well, so the comparison needs proof that something was
    // heard.
    EXPECT_GT (played.getMagnitude (0, played.getNumSamples()), 0.1f) << "the saved chop sounded";

    const auto probe = runProgram ({ "ffprobe", "-v", "error", "-show_entries",
                                     "stream=codec_type,codec_name,width,height,r_frame_rate,duration", "-of", "json",
                                     video.getFullPathName() },
                                   60000, false);
    const auto streams = juce::JSON::parse (probe.output)["streams"];
    ASSERT_EQ (streams.size(), 2) << probe.output;
    // The order of the two streams in the file is not assumed.
    const auto picture = streams[0]["codec_type"] == juce::var ("video") ? streams[0] : streams[1];
    const auto sound = streams[0]["codec_type"] == juce::var ("video") ? streams[1] : streams[0];
    EXPECT_EQ (picture["codec_name"].toString(), "h264");
    EXPECT_EQ ((int) picture["width"], 1080);
    EXPECT_EQ ((int) picture["height"], 1920);
    EXPECT_EQ (picture["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ (sound["codec_name"].toString(), "aac");
    // The durations may differ by one frame at 30 frames per second, about 33 ms, as a video can
    // end only on a whole frame.
    const double seconds = played.getNumSamples() / 48000.0;
    EXPECT_NEAR (picture["duration"].toString().getDoubleValue(), seconds, 1.0 / 30.0);
    EXPECT_NEAR (sound["duration"].toString().getDoubleValue(), seconds, 1.0 / 30.0);

    // The sound kept beside the video is exactly what the instrument played.
    {
        juce::WavAudioFormat wav;
        // The reader takes over the stream that is released here, and the last argument has it
        // deleted if the file cannot be opened.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (video.withFileExtension (".wav").createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        // The lengths must agree before the samples can be compared pair by pair.
        ASSERT_EQ (reader->lengthInSamples, played.getNumSamples());
        juce::AudioBuffer<float> kept (2, played.getNumSamples());
        reader->read (&kept, 0, kept.getNumSamples(), 0, true, true);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kept.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (kept.getSample (c, i) - played.getSample (c, i)));
        // The limit is tight enough that rounding to 16 bits, which is off by up to about
        // 0.000015, would fail it.
        EXPECT_LT (worst, 1.0e-6f);
    }

    // The video's sound is what the instrument played.
    const auto raw = folders.roots.temporary.getChildFile ("sound.f32");
    ASSERT_EQ (runProgram ({ "ffmpeg", "-v", "error", "-y", "-i", video.getFullPathName(), "-vn", "-ac", "2", "-ar", "48000",
                             "-f", "f32le", raw.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    // A frame is two channels of four bytes each.
    const int frames = (int) (data.getSize() / 8);
    const auto* samples = static_cast<const float*> (data.getData());
    // The window runs from 0.25 to 0.75 seconds.
    const int from = 12000, length = 24000; // inside the one-second chop
    // This also keeps the indexing below in range: the last frame read is 12000 - 1024 + 28096 - 1
    // = 39071, below the 40096 required here.
    ASSERT_GT (frames, from + length + 4096);
    // The decoded piece starts 1024 samples earlier and is 4096 longer than the expected one, so
    // that the two can be shifted against each other. With no delay at all the match lies at a
    // shift of 1024.
    juce::AudioBuffer<float> expected (2, length), actual (2, length + 4096);
    for (int c = 0; c < 2; ++c)
    {
        expected.copyFrom (c, 0, played, c, from, length);
        for (int i = 0; i < length + 4096; ++i)
            actual.setSample (c, i, samples[2 * (size_t) (from - 1024 + i) + (size_t) c]);
    }
    // AAC is lossy and may shift the sound, so the best alignment has to reach 15 dB instead of
    // equal samples.
    EXPECT_GT (bestMatch (expected, actual, 3072).snrDb, 15.0);

    // A frame shows the canvas: the accent wordmark in its banner, the dark texture around it.
    const auto png = folders.roots.temporary.getChildFile ("frame.png");
    // 1.5 seconds is about the middle of the reel, away from its first and last frames.
    ASSERT_EQ (runProgram ({ "ffmpeg", "-v", "error", "-y", "-ss", "1.5", "-i", video.getFullPathName(), "-frames:v", "1",
                             png.getFullPathName() }).exitCode, 0);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    const juce::File artefacts (KORVO_UI_ARTEFACTS);
    artefacts.createDirectory();
    // The copy is kept for looking at; the quality in its name stops the two runs from overwriting
    // each other.
    png.copyFileTo (artefacts.getChildFile (juce::String ("reel-frame-") + (hd ? "hd" : "standard") + ".png"));
    auto& canvas = overlay->getCanvas();
    // The layout is in canvas pixels and the video is 1080 by 1920, so positions are scaled before
    // the frame is read.
    const float sx = 1080.0f / (float) canvas.getWidth(), sy = 1920.0f / (float) canvas.getHeight();
    const auto banner = canvas.getLayout().bannerArea;
    int accentPixels = 0;
    for (int y = (int) (banner.getY() * sy); y < (int) (banner.getBottom() * sy); ++y)
        for (int x = (int) (banner.getX() * sx); x < (int) (banner.getRight() * sx); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Each colour channel may be off by less than 40, which allows for smoothed edges and
            // compression. A match adds one to the count.
            accentPixels += std::abs (p.getRed() - 0xFE) < 40 && std::abs (p.getGreen() - 0xC6) < 40 && std::abs (p.getBlue() - 0x7D) < 40;
        }
    EXPECT_GT (accentPixels, 200);
    // This point lies near the left edge of the canvas. Its red must be dark but not black, and
    // close to its blue, so a missing background or a strong tint would be noticed.
    const auto corner = image.getPixelAt ((int) (4 * sx), (int) (20 * sy));
    EXPECT_LT (corner.getRed(), 48);
    EXPECT_GT (corner.getRed(), 12);
    EXPECT_LT (std::abs (corner.getRed() - corner.getBlue()), 16);
}

// The names replace the index in the test's title, so a failure shows which quality it belongs to.
INSTANTIATE_TEST_SUITE_P (Quality, ReelOverlayVideoTest, ::testing::Values (true, false),
                          [] (const auto& quality) { return quality.param ? "HD" : "Standard"; });
} // namespace korvo::test
