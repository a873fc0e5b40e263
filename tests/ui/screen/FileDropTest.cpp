/*
 * Checks what happens to files dragged onto the screen: which names are accepted, which tracks
 * receive them and when the user is asked first. The plan's functions are tested on bare paths,
 * while the fixture tests call the screen's drag and drop handlers directly and read the resulting
 * imports from a recorded list. Pages count from 1 with 0 as the record page, whereas track
 * indices count from 0, so page 5 stands for track index 4. The recorded list grows across drops,
 * so tests that drop repeatedly clear it in between.
 */
#include "ui/screen/ScreenFixture.h"

#include "plugin/ui/screen/drops/DragDropOverlay.h"
#include "plugin/ui/screen/drops/FileDropPlan.h"

#include <gtest/gtest.h>

using namespace korvo::test;

namespace
{
class FileDropTest : public ScreenFixture
{
protected:
    // The base folder has to exist before the helpers write into it. A fatal failure here makes
    // GoogleTest skip the test body.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        ASSERT_TRUE (base.createDirectory());
    }

    // Creates one-byte files under the given names, so a file's name and not its content makes it
    // look like audio.
    juce::StringArray files (std::initializer_list<const char*> names)
    {
        juce::StringArray paths;
        for (const auto* name : names)
        {
            const auto file = base.getChildFile (name);
            file.replaceWithText ("x");
            paths.add (file.getFullPathName());
        }
        return paths;
    }

    // Yields take0.wav up to take(count - 1).wav; a count of 3 ends at take2.wav. A later call
    // rewrites the same files, so paths repeat between drops.
    juce::StringArray numbered (int count)
    {
        juce::StringArray paths;
        for (int i = 0; i < count; ++i)
        {
            const auto file = base.getChildFile ("take" + juce::String (i) + ".wav");
            file.replaceWithText ("x");
            paths.add (file.getFullPathName());
        }
        return paths;
    }

    // Keeps the order of the imports, so comparing with a list checks the sequence as well as the
    // set of tracks.
    std::vector<int> importedTracks() const
    {
        std::vector<int> tracks;
        for (const auto& i : imported)
            tracks.push_back (i.track);
        return tracks;
    }
};
} // namespace

TEST (FileDropPlanTest, AcceptsOnlyAudioNamesAndTheWholeDragOrNothing)
{
    for (const auto* name : { "a.wav", "b.MP3", "c.aif", "d.AIFF", "e.flac", "f.ogg", "g.Opus" })
        EXPECT_TRUE (FileDropPlan::isAcceptedName (juce::String ("/tmp/") + name)) << name;
    // The last extension decides: b.wav.zip is refused although it contains ".wav".
    for (const auto* name : { "a.txt", "b.wav.zip", "noextension", "c.m4a" })
        EXPECT_FALSE (FileDropPlan::isAcceptedName (juce::String ("/tmp/") + name)) << name;
    EXPECT_FALSE (FileDropPlan::acceptsAll ({ "/tmp/a.wav", "/tmp/b.txt" }));
    // An empty drag is refused too, although it contains no unsuitable file.
    EXPECT_FALSE (FileDropPlan::acceptsAll ({}));
    // Indices 0 and 2 become the letters A and C.
    EXPECT_EQ (FileDropPlan::trackList ({ 0, 2 }), "Audio Track A, Audio Track C");
}

// One file goes to the page's track (track 1 from the record page, with a hint); several go to
// tracks 1, 2, … whatever the page; at most nine; other files are skipped.
TEST_F (FileDropTest, DropsGoToTheTracksTheirCountDecides)
{
    struct Case
    {
        int page;
        int count;
        bool withTextFile;
        // The expected track indices in import order. Twelve files give 0 to 8, so the last three
        // are dropped from the import.
        std::vector<int> tracks;
        bool hint;
    };
    const Case cases[] = {
        { 0, 1, false, { 0 }, true },
        { 5, 1, false, { 4 }, false },
        { 5, 3, false, { 0, 1, 2 }, false },
        { 3, 12, false, { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, false },
        { 2, 1, true, { 1 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("page " + juce::String (c.page) + ", " + juce::String (c.count) + " files");
        showPage (c.page);
        imported.clear();
        editorComponent->clearInfoText();
        auto paths = numbered (c.count);
        // The text file goes in front, so the screen cannot simply take the first path. It must
        // not count either: two paths with one audio file still go to page 2's track, index 1,
        // instead of spreading from track 0.
        if (c.withTextFile)
            paths.insert (0, files ({ "notes.txt" })[0]);
        screen->filesDropped (paths, 10, 10);
        EXPECT_EQ (importedTracks(), c.tracks);
        // Comparing two truth values also checks that the hint is absent where a case does not
        // expect it.
        EXPECT_EQ (editorComponent->getInfoText() == "Imported into Audio Track 1 (drop on a track page to target it)", c.hint);
    }
    // The list still holds the last case's import, which must be the audio file and not notes.txt
    // ahead of it.
    EXPECT_EQ (imported.front().path, base.getChildFile ("take0.wav").getFullPathName());
}

// Imports cannot be undone: a drop of several files asks before it replaces audio, and does
// nothing unless the user agrees.
TEST_F (FileDropTest, ASeveralFileDropAsksBeforeReplacingAudio)
{
    juce::String asked;
    std::function<void()> confirm;
    // Stores the question and its callback instead of showing a dialog, so the test can look at
    // the state between asking and agreeing.
    screen->askToReplaceTracks = [&] (const juce::String& message, std::function<void()> onConfirmed) {
        asked = message;
        confirm = std::move (onConfirmed);
    };

    screen->filesDropped (numbered (3), 0, 0);
    EXPECT_TRUE (asked.isEmpty()) << "empty tracks are filled without a question";
    EXPECT_EQ (importedTracks(), (std::vector<int> { 0, 1, 2 }));

    imported.clear();
    // Gives audio to index 2 alone. The earlier drop was recorded without filling the tracks, so
    // the question names Track C and leaves out A and B.
    giveAudio (2);
    screen->filesDropped (numbered (3), 0, 0);
    EXPECT_EQ (asked, "Importing 3 files replaces the audio of Audio Track C. This cannot be undone.");
    EXPECT_TRUE (imported.empty());
    ASSERT_TRUE (confirm != nullptr);
    confirm();
    EXPECT_EQ (importedTracks(), (std::vector<int> { 0, 1, 2 }));

    // A single file replaces the page's track as before, without a question.
    imported.clear();
    asked.clear();
    // Page 3 is track index 2, the one holding audio, so this drop really replaces something.
    showPage (3);
    screen->filesDropped (numbered (1), 0, 0);
    EXPECT_TRUE (asked.isEmpty());
    EXPECT_EQ (importedTracks(), (std::vector<int> { 2 }));
}

TEST_F (FileDropTest, DragsAreRefusedWhileAnOverlayShowsAndThePromptFollowsTheTrack)
{
    // Page 4 shows track index 3, the track that is given audio further down.
    showPage (4);
    auto& overlay = screen->getDropOverlay();
    EXPECT_TRUE (overlay.isPromptShown()) << "an empty track page invites a drop";
    EXPECT_NE (overlay.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    bool takesClicks = false, childrenTakeClicks = false;
    overlay.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_TRUE (takesClicks) << "the prompt opens the file chooser";

    const auto paths = numbered (2);
    EXPECT_TRUE (screen->isInterestedInFileDrag (paths));
    EXPECT_FALSE (screen->isInterestedInFileDrag ({ paths[0], files ({ "cover.png" })[0] }));
    screen->fileDragEnter (paths, 5, 5);
    EXPECT_TRUE (overlay.isDragOver());
    screen->fileDragExit (paths);
    EXPECT_FALSE (overlay.isDragOver());

    model().runtimeStatus.uiRequests.showProjects.store (true);
    screen->tick();
    EXPECT_FALSE (screen->isInterestedInFileDrag (paths));
    EXPECT_FALSE (overlay.isPromptShown());
    // The drop handler has to refuse by itself as well, since a drop can be delivered without
    // asking isInterestedInFileDrag first, as here.
    screen->filesDropped (paths, 5, 5);
    EXPECT_TRUE (imported.empty());

    model().runtimeStatus.uiRequests.showProjects.store (false);
    screen->tick();
    EXPECT_TRUE (overlay.isPromptShown());
    giveAudio (3);
    screen->tick();
    EXPECT_FALSE (overlay.isPromptShown()) << "the track holds audio within one tick";
    // Reads the click setting again into the same two variables: with the prompt gone, the overlay
    // must no longer take clicks.
    overlay.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks) << "clicks reach the sections below";
    EXPECT_EQ (overlay.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}
