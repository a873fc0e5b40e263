#include "ui/pages/StemFlowFixture.h"

using namespace korvo::test;

namespace
{
// A flow of its own: the application's settings are found once per test process.
class StemReopenFlowTest : public StemFlowFixture
{
protected:
    StemReopenFlowTest() : StemFlowFixture ("korvo-stem-reopen-home", "stem-reopen-flow") {}
};
} // namespace

// A producer renames the track, picks DRUMS and lets it finish, closes the window and starts the
// application again: the track keeps its name, DRUMS is lit at once from the stems cached under
// that name, and nothing is separated again.
TEST_F (StemReopenFlowTest, DisplayNameSurvivesReopenWithItsStems)
{
    ASSERT_TRUE (writeFloatWav (wav, makeHumAndBursts (8.0)));
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    moveTo ({ 700, 700 });
    auto shot = shoot ("imported");
    idleStems = shot.getClippedImage (inHeader (header.pill)).createCopy();
    const auto fileName = shot.getClippedImage (inHeader (header.nameLabel)).createCopy();

    renameTrack (header.nameLabel.getCentre().translated (0, 79), "Drum Loop");
    shot = shoot ("renamed");
    const auto renamed = shot.getClippedImage (inHeader (header.nameLabel)).createCopy();
    ASSERT_GT (differingPixels (fileName, renamed, 30), 40) << "the header shows the new name";

    const auto drums = 1;
    click (header.stems[(size_t) drums].getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    watchPill ("separating", 120.0, [this] (const juce::Image& s) { return buttonsShow (s, 1 << drums); }, shot);
    ASSERT_TRUE (buttonsShow (shot, 1 << drums)) << "the separation ends with DRUMS lit";
    const auto lit = shot.getClippedImage (inHeader (header.pill)).createCopy();
    const auto drumsWaveform = shot.getClippedImage (onScreen (waveform)).createCopy();

    // The cache folder is named after the track's name; it is written once the stems are in place.
    const auto folders = [this] (const juce::String& name) {
        return home.findChildFiles (juce::File::findDirectories, true, name, juce::File::FollowSymlinks::no);
    };
    auto cached = folders ("Track 1 - Drum Loop");
    for (int attempt = 0; attempt < 100 && (cached.isEmpty() || cached[0].findChildFiles (juce::File::findFiles, false, "*.flac").size() < 4); ++attempt)
    {
        juce::Thread::sleep (100);
        cached = folders ("Track 1 - Drum Loop");
    }
    ASSERT_EQ (cached.size(), 1) << "the stems are cached under the track's name";
    const auto stemFiles = cached[0].findChildFiles (juce::File::findFiles, false, "*.flac");
    ASSERT_EQ (stemFiles.size(), 4);
    const auto written = stemFiles[0].getLastModificationTime();

    // The window's close button, at the right of its title bar above the canvas.
    const auto window = XScreen::findWindow ("Korvo Sampler");
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = juce::StringArray::fromLines (XScreen::run ({ "xdotool", "getwindowgeometry", "--shell", window }));
    int x = 0, y = 0, width = 0;
    for (const auto& line : geometry)
    {
        if (line.startsWith ("X=")) x = line.substring (2).getIntValue();
        if (line.startsWith ("Y=")) y = line.substring (2).getIntValue();
        if (line.startsWith ("WIDTH=")) width = line.substring (6).getIntValue();
    }
    const auto titleBar = checks.getCanvas().getY() - y;
    ASSERT_GT (titleBar, 10) << "the window has a title bar above the canvas";
    XScreen::xdotool ({ "mousemove", juce::String (x + width - titleBar / 2), juce::String (y + titleBar / 2) });
    shoot ("on-close-button", 200);
    XScreen::xdotool ({ "click", "1" });
    for (int attempt = 0; attempt < 100 && app.isRunning(); ++attempt)
        juce::Thread::sleep (100);
    ASSERT_FALSE (app.isRunning()) << "the close button ends the application";
    shoot ("closed", 0);

    // Started again: the projects card closes, the file comes back on its track.
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 });
    moveTo ({ 700, 700 });
    // The session is back once the track shows the drums it played when it was closed (the hum
    // is gone from the waveform); all the while no separation runs and no pill fills.
    auto separations = 0;
    auto pillFilled = false;
    const auto back = [&] (const juce::Image& s) {
        return buttonsShow (s, 1 << drums) && differingPixels (drumsWaveform, s.getClippedImage (onScreen (waveform)).createCopy(), 30) < 200;
    };
    for (int attempt = 0; attempt < 120; ++attempt)
    {
        shot = shoot ("reopened", 250);
        separations = std::max (separations, separationPrograms());
        pillFilled = pillFilled || pillFill (shot) > 0.0f;
        if (back (shot))
            break;
    }
    ASSERT_TRUE (back (shot)) << "the track comes back playing its drums";
    EXPECT_FALSE (pillFilled) << "no SEPARATING... pill while the session opens";
    EXPECT_EQ (separations, 0) << "nothing is separated again";
    EXPECT_LT (differingPixels (lit, shot.getClippedImage (inHeader (header.pill)).createCopy(), 30), 20);
    EXPECT_LT (differingPixels (renamed, shot.getClippedImage (inHeader (header.nameLabel)).createCopy(), 30), 20)
        << "the header shows the name the track was given, not its file's";
    EXPECT_TRUE (folders ("Track 1 - bursts").isEmpty()) << "no cache folder under the file's name";
    ASSERT_EQ (folders ("Track 1 - Drum Loop").size(), 1);
    EXPECT_TRUE (stemFiles[0].existsAsFile());
    EXPECT_EQ (stemFiles[0].getLastModificationTime(), written) << "the cached stems were kept as they were";
}
