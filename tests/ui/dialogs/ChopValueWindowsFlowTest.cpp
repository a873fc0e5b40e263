#include "ui/dialogs/DialogsFlowFixture.h"

using namespace korvo::test;

namespace
{
class ChopValueWindowsFlowTest : public DialogsFlowFixture
{
protected:
    ChopValueWindowsFlowTest() : DialogsFlowFixture ("chop-value-windows-flow") {}

    // Right-clicks the saved chop's tile and picks the menu's item by the keys; the window it opens.
    std::optional<juce::Rectangle<int>> openFromTileMenu (int item, const juce::String& title, const juce::String& step)
    {
        moveTo (tileTitle);
        XScreen::xdotool ({ "click", "3" });
        // The keys go in once the menu shows and the pointer has left it, each once the row
        // before it shows lit.
        const auto walked = checks.waitForMenu() && checks.pointerOffMenus (onScreen (juce::Point<int> (10, 10))) && menuKeys ("Down", item + 1);
        keepShot (step + "-menu", checks.getLastShot());
        if (! walked)
            return std::nullopt;
        key ("Return");
        return waitForWindow (title);
    }

    // The value field of an open chop window, from a fresh screenshot; given a test, from the
    // first one on which the field passes it.
    juce::Image fieldOf (juce::Rectangle<int> dialog, const juce::String& step, const std::function<bool (const juce::Image&)>& holds = {})
    {
        const juce::Rectangle<int> field (dialog.getX() + 35, dialog.getBottom() - fieldFromBottom + 15, 430, 30);
        const auto shot = holds ? waitForShot (step, [&] (const juce::Image& s) { return holds (s.getClippedImage (field).createCopy()); })
                                : shoot (step);
        return shot.getClippedImage (field).createCopy();
    }

    void cancel (juce::Rectangle<int> dialog, const juce::String& title)
    {
        clickScreen (cancelButtonOf (dialog));
        EXPECT_TRUE (windowGone (title)) << "Cancel closes " << title;
    }

    static constexpr int fieldFromBottom = 115;
    // The chop panel's ADVANCE mode button.
    const juce::Point<int> advanceMode { 20 + 84 + 38, 819 - 346 + 40 + 11 };
    juce::Point<int> tileTitle;
};
} // namespace

// A saved chop's menu opens its speed, pitch and tempo-adjustment windows. A typed value and
// Return commit it: the window shows it when opened again, and the chop plays it (120 BPM more is
// over in about half the time; a new pitch keeps the length; the speed offset waits, parked, until
// the chop panel's ADVANCE mode plays it an octave up). Cancel changes nothing, and one undo takes
// each value back.
TEST_F (ChopValueWindowsFlowTest, TheTileMenuOpensTheChopsValueWindows)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    const auto saved = saveChopAtFirstBurst();
    const auto drawn = XScreen::boxNotOfBackdrop (saved, onScreen (pool));
    ASSERT_TRUE (drawn.has_value()) << "the saved chop's tile shows";
    tileTitle = { drawn->getX() - checks.getCanvas().getX() + 30, pool.getY() + 12 };
    const auto plain = playedSeconds ("plain");
    ASSERT_GT (plain, 0.04) << "the chop plays from the keyboard";

    struct Window
    {
        const char* step;
        int item;
        const char* title;
        const char* typed;
        double shortest, longest;
    };
    const Window windows[] {
        { "speed", 0, "Edit Chop Speed", "12", 0.75, 1.3 },
        { "pitch", 1, "Edit Chop Pitch", "7", 0.75, 1.3 },
        { "tempo", 2, "Edit Chop Tempo Adjustment", "120", 0.25, 0.8 },
    };
    for (const auto& w : windows)
    {
        const juce::String step (w.step), title (w.title);
        auto dialog = openFromTileMenu (w.item, title, step);
        ASSERT_TRUE (dialog.has_value()) << "the tile's menu opens " << title;
        const auto initial = fieldOf (*dialog, step + "-window");
        cancel (*dialog, title);

        dialog = openFromTileMenu (w.item, title, step + "-again");
        ASSERT_TRUE (dialog.has_value()) << title;
        typeIntoField (*dialog, fieldFromBottom, w.typed);
        shoot (step + "-typed");
        ASSERT_TRUE (windowGone (title)) << "Return commits " << title;
        juce::Thread::sleep (500);
        const auto played = playedSeconds (step + "-played");
        EXPECT_GT (played, plain * w.shortest) << title << ": " << played << " s against " << plain << " s";
        EXPECT_LT (played, plain * w.longest) << title << ": " << played << " s against " << plain << " s";
        if (w.item == 0)
        {
            // The chop panel's ADVANCE plays the speed offset: an octave up is over in about half
            // the time. Its undo step goes first.
            click (advanceMode);
            moveTo ({ 700, 700 });
            shoot ("speed-advance");
            const auto fast = playedSeconds ("speed-advance-played");
            EXPECT_GT (fast, plain * 0.25) << fast << " s against " << plain << " s";
            EXPECT_LT (fast, plain * 0.75) << "ADVANCE plays the chop's speed: " << fast << " s against " << plain << " s";
            key ("ctrl+z");
        }

        dialog = openFromTileMenu (w.item, title, step + "-committed");
        ASSERT_TRUE (dialog.has_value()) << title;
        const auto showsValue = fieldOf (*dialog, step + "-shows-value", [&] (const juce::Image& f) { return differingPixels (initial, f, 24) > 20; });
        EXPECT_GT (differingPixels (initial, showsValue, 24), 20) << title << " shows the typed value";
        cancel (*dialog, title);

        key ("ctrl+z");
        dialog = openFromTileMenu (w.item, title, step + "-undone");
        ASSERT_TRUE (dialog.has_value()) << title;
        const auto undoneValue = fieldOf (*dialog, step + "-undone-value", [&] (const juce::Image& f) { return differingPixels (initial, f, 24) < 10; });
        EXPECT_LT (differingPixels (initial, undoneValue, 24), 10) << "one undo takes back " << title;
        cancel (*dialog, title);
    }
    EXPECT_GT (playedSeconds ("all-undone"), plain * 0.75) << "the chop plays as before";
}
