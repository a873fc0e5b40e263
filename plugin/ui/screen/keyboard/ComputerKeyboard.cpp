/*
 * Turns the physical state of the computer's keys into chop triggers and handles the editor's
 * shortcuts. The work is split: keyPressed runs shortcuts and reports which presses are consumed,
 * but starts no chop, while keyStateChanged polls the playing keys and starts or releases chops
 * when a key changes. A new press is resolved to a target, started, and remembered in the key's
 * state, so the later release reaches the same chop even if page, bank or octave has changed
 * meanwhile. Both entry points first ask whether an overlay holds the keys.
 */
#include "plugin/ui/screen/keyboard/ComputerKeyboard.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

namespace
{
constexpr int keysPerBank = 64;
constexpr int baseNote = 60;

// Note 60 gives C3 and note 0 gives C-2. Integer division rounds towards zero, so negative notes
// between octaves need the extra 1: note -1 gives C-3.
juce::String octaveLabelForNote (int note) { return "C" + juce::String (note / 12 - 2 - (note < 0 && note % 12 != 0 ? 1 : 0)); }

bool isUnderFlStudio()
{
    // Asked once per process, since the host cannot change while the plug-in is loaded.
    static const bool fl = juce::PluginHostType().isFruityLoops();
    return fl;
}
} // namespace

const std::array<ComputerKeyboard::Row, ComputerKeyboard::numRows>& ComputerKeyboard::table()
{
    // The index is a pool offset for the digit keys and a number of semitones above the base note
    // for the others. The alternate is the character the same key types with Shift, so Shift+1 is
    // still found when it reports '!'.
    static const std::array<Row, numRows> rows { {
        { '1', true, 0, '!' }, { '2', true, 1, '@' }, { '3', true, 2, '#' }, { '4', true, 3, '$' },
        { '5', true, 4, '%' }, { '6', true, 5, '^' }, { '7', true, 6, '&' }, { '8', true, 7, '*' },
        { '9', true, 8, '(' }, { '0', true, 9, ')' },
        { 'a', false, 0, 0 }, { 's', false, 2, 0 }, { 'd', false, 4, 0 }, { 'f', false, 5, 0 },
        { 'g', false, 7, 0 }, { 'h', false, 9, 0 }, { 'j', false, 11, 0 }, { 'k', false, 12, 0 },
        { 'l', false, 14, 0 }, { ';', false, 16, ':' },
        { 'w', false, 1, 0 }, { 'e', false, 3, 0 }, { 't', false, 6, 0 }, { 'y', false, 8, 0 },
        { 'u', false, 10, 0 }, { 'o', false, 13, 0 }, { 'p', false, 15, 0 },
    } };
    return rows;
}

ComputerKeyboard::ComputerKeyboard (EditorCommands& root, ScreenLinks screenLinks)
    : commands (root), links (std::move (screenLinks)), underFlStudio (isUnderFlStudio())
{
    setActions ({});
}

// Fills each empty member with its default, so a caller may replace just some of them, and passing
// {} restores them all.
void ComputerKeyboard::setActions (Actions given)
{
    auto& processor = commands.getProcessor();
    if (! given.triggerChop)
        given.triggerChop = [&processor] (int track, int chop) {
            // Without an engine the trigger is dropped.
            if (auto* engine = processor.getRealtimeManager())
                (void) engine->queueTriggerChop (track, chop);
        };
    if (! given.triggerSavedChop)
        given.triggerSavedChop = [this] (int track, int savedChop) { commands.queries().triggerSavedChop (track, savedChop); };
    if (! given.releaseChop)
        given.releaseChop = [this] (int chop) { commands.chops().releaseChop (chop); };
    if (! given.releaseSavedChop)
        given.releaseSavedChop = [this] (int track, int savedChop) { commands.queries().releaseSavedChop (track, savedChop); };
    if (! given.isCharacterDown)
        given.isCharacterDown = [] (juce::juce_wchar c) { return juce::KeyPress::isKeyCurrentlyDown ((int) c); };
    if (! given.currentModifiers)
        given.currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };
    actions = std::move (given);
}

bool ComputerKeyboard::isStandalone() const { return commands.getProcessor().isStandalone(); }

int ComputerKeyboard::activePage() const { return commands.getProcessor().activePage.activePage.load(); }

bool ComputerKeyboard::keyPressed (const juce::KeyPress& key)
{
    auto& processor = commands.getProcessor();
    const auto mods = key.getModifiers();
    const auto ctrl = mods.isCtrlDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const auto standalone = isStandalone();
    const auto page = activePage();

    // While an overlay holds the keys, plain presses are swallowed here so they play nothing and
    // do not reach the host; Ctrl combinations are passed on.
    if (links.overlayHoldsKeys && links.overlayHoldsKeys())
        return ! ctrl;

    const auto space = key.getKeyCode() == juce::KeyPress::spaceKey;
    const auto stopKey = processor.stopKey.key.load();
    if (space && ! shift && ! ctrl && ! alt)
    {
        // When Shift+Space is the stop key, plain Space stops nothing: the standalone program
        // swallows it, and a plug-in leaves it to the host.
        if (stopKey == Model::StopKey::shiftSpacebar)
            return standalone;
        if (! standalone && page == Model::ActivePage::recordPage && processor.performanceBypassSpacebar.isEnabled.load())
            return false;
    }
    // Shift has to match the setting exactly, so just one of Space and Shift+Space stops playback.
    if (space && ! ctrl && ! alt && shift == (stopKey == Model::StopKey::shiftSpacebar))
        return commands.queries().stopAllPlayback();

    // Both the typed character and the key code are compared, because with Ctrl held the typed
    // character may be a control code instead of the letter. Lower case makes Shift and Caps Lock
    // irrelevant.
    const auto lower = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    const auto is = [lower, code] (juce::juce_wchar c) { return lower == c || code == c; };

    const auto undoKey = ctrl && ! shift && ! alt && is ('z');
    const auto redoKey = (ctrl && ! shift && ! alt && is ('y')) || (ctrl && shift && ! alt && is ('z'));
    if (undoKey || redoKey)
    {
        const auto& status = processor.runtimeStatus;
        // An undo or redo during an export, import or reverse is consumed without effect, so it
        // cannot change the state under the running job.
        if (status.exportActive.load() || status.exportCancelRequested.load() || status.importActive.load()
            || status.importCancelRequested.load() || status.reverseActive.load())
            return true;
        if (! (undoKey ? commands.undo() : commands.redo()))
            processor.runtimeStatus.stateRevision.fetch_add (1);
        return true;
    }

    const auto selected = links.selectedSavedChop ? links.selectedSavedChop() : -1;
    const auto deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    // Pages count from 1 for the tracks and tracks from 0, hence page - 1. The selection is
    // cleared afterwards because the chop it named has been deleted.
    if (deleteKey && ! shift && ! ctrl && ! alt)
    {
        if (page < 1 || selected < 0)
            return false;
        commands.savedChops().deleteSavedChop (page - 1, selected);
        if (links.selectSavedChop)
            links.selectSavedChop (-1);
        return true;
    }

    if (ctrl && is ('c'))
    {
        if (page < 1)
            return false;
        if (selected < 0)
        {
            commands.setInfoText ("Select a chop to copy");
            return true;
        }
        // The copy is just a track and an index held in this object; nothing goes to the system
        // clipboard.
        copiedPage = page - 1;
        copiedIndex = selected;
        const auto pool = commands.savedChops().getSavedChops (copiedPage);
        if (selected < pool.count)
            commands.setInfoText ("Copied " + savedChopName (pool.chops[(size_t) selected]));
        return true;
    }

    if (ctrl && is ('v'))
    {
        // With nothing copied yet, Ctrl+V is still consumed.
        if (copiedPage >= 0)
        {
            if (page < 1)
                return false;
            if (page - 1 == copiedPage)
                commands.savedChops().duplicateSavedChop (copiedPage, copiedIndex);
            else
                commands.setInfoText ("Paste a chop onto the same track page");
        }
        return true;
    }

    if (ctrl)
        return false;
    if (! standalone && underFlStudio)
        return false;

    // Playing keys are consumed even when they have no chop to play. In a plug-in this covers the
    // digits alone, so letters still reach the host.
    for (const auto& row : table())
        if ((standalone || row.savedChop) && (is (row.character) || (row.alternate != 0 && is (row.alternate))))
            return true;

    if (! standalone)
        return false;
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        return true;
    // These are the letters missing from the table, so the standalone program consumes the whole
    // alphabet.
    for (auto c : juce::String ("zxqricvbnm"))
        if (is (c))
            return true;
    return false;
}

bool ComputerKeyboard::walkRecordPage (int i, Target& target) const
{
    // Treats the pools of the nine tracks as one long list. With 5 chops on track 0 and 3 on track
    // 1, i = 6 passes track 0 as 6 - 5 = 1 and lands on index 1 of track 1. Past the end, the
    // target stays untouched.
    for (int track = 0; track < 9; ++track)
    {
        const auto count = commands.savedChops().getSavedChops (track).count;
        if (i < count)
        {
            target = { track, i, true };
            return true;
        }
        i -= count;
    }
    return false;
}

int ComputerKeyboard::chopKeyCount (int track) const
{
    juce::ignoreUnused (track);
    const auto boundaries = commands.chops().getChopBoundaries();
    if (boundaries.empty())
        return 0;
    // Each boundary starts a chop, and a first boundary beyond 0.01 leaves one more chop in front
    // of it: {0, 25, 50} and {10, 50} both give 3.
    return (int) boundaries.size() + (boundaries.front() > 0.01 ? 1 : 0);
}

bool ComputerKeyboard::resolveSavedChopRow (int digit, bool shift, Target& target) const
{
    // Shift reaches the second ten chops. On the record page the bank is added too: bank 1 with
    // Shift and digit 3 gives 64 + 10 + 3 = 77.
    const auto s = shift ? 10 : 0;
    const auto page = activePage();
    if (page >= 1)
    {
        const auto track = juce::jlimit (0, 8, page - 1);
        if (digit + s >= commands.savedChops().getSavedChops (track).count)
            return false;
        target = { track, digit + s, true };
        return true;
    }
    const auto bank = commands.getProcessor().runtimeStatus.performanceBank.load();
    return walkRecordPage (bank * keysPerBank + s + digit, target);
}

bool ComputerKeyboard::resolveNoteRow (int note, Target& target) const
{
    if (note < baseNote)
        return false;
    // On a track page the saved chops come first and the track's chops follow. With 5 saved chops,
    // note 67 gives k = 7, which is chop 2. Notes below 60 play nothing, so after an octave shift
    // down just the upper keys may still reach a chop.
    const auto k = note - baseNote;
    const auto page = activePage();
    if (page >= 1)
    {
        const auto track = juce::jlimit (0, 8, page - 1);
        const auto count = commands.savedChops().getSavedChops (track).count;
        if (k < count)
        {
            target = { track, k, true };
            return true;
        }
        if (k - count < chopKeyCount (track) && k < keysPerBank)
        {
            target = { track, k - count, false };
            return true;
        }
        return false;
    }
    const auto bank = commands.getProcessor().runtimeStatus.performanceBank.load();
    return walkRecordPage (bank * keysPerBank + k, target);
}

void ComputerKeyboard::start (const Target& target)
{
    auto& processor = commands.getProcessor();
    const auto page = activePage();
    if (target.saved)
    {
        // On the record page of a plug-in set to play with the DAW, the key triggers nothing here.
        if (page >= 1 || isStandalone() || ! processor.performancePlayWithDaw.isEnabled.load())
            actions.triggerSavedChop (target.track, target.index);
        if (page >= 1 && links.selectSavedChop)
            links.selectSavedChop (target.index);
        return;
    }
    actions.triggerChop (juce::jlimit (0, 8, page - 1), target.index);
}

void ComputerKeyboard::release (KeyState& state)
{
    // Uses the target stored at the press instead of resolving the key again, and clears the flag
    // so that a second call does nothing.
    if (state.sounding)
    {
        if (state.soundingSaved)
            actions.releaseSavedChop (state.page, state.index);
        else
            actions.releaseChop (state.index);
    }
    state.sounding = false;
}

bool ComputerKeyboard::keyStateChanged()
{
    // Returns before any polling, so the keys keep their last known state until polling resumes or
    // releaseHeldKeys resets them.
    if (links.overlayHoldsKeys && links.overlayHoldsKeys())
        return false;

    const auto mods = actions.currentModifiers();
    const auto ctrl = mods.isCtrlDown(), shift = mods.isShiftDown();
    const auto standalone = isStandalone();
    auto changed = false;

    if (standalone)
    {
        const auto z = actions.isCharacterDown ('z'), x = actions.isCharacterDown ('x');
        // The octave moves on the change from up to down, so a held key shifts it once. With Ctrl
        // down the change is recorded but shifts nothing, which keeps Ctrl+Z from moving the
        // octave as well.
        if (z != zDown || x != xDown)
            changed = true;
        if (z && ! zDown && ! ctrl)
            shiftKeyboardOctave (-1);
        if (x && ! xDown && ! ctrl)
            shiftKeyboardOctave (+1);
        zDown = z;
        xDown = x;
    }

    // Taken after the shift above. The octave limits keep the notes within range: -5 gives a base
    // of 0, and +4 gives 108, with 124 for the highest key.
    const auto base = baseNote + 12 * octave;
    for (size_t r = 0; r < (size_t) numRows; ++r)
    {
        const auto& row = table()[r];
        if (! ((standalone && ! row.savedChop) || (row.savedChop && ! underFlStudio)))
            continue;
        auto& state = keys[r];
        const auto down = actions.isCharacterDown (row.character) || (row.alternate != 0 && actions.isCharacterDown (row.alternate));
        if (! down && state.down)
        {
            state.down = false;
            state.note = -1;
            changed = true;
            release (state);
        }
        else if (down && ! state.down)
        {
            state.down = true;
            changed = true;
            // Fixed at the press, so an octave change under a held key does not alter the note it
            // shows.
            state.note = row.savedChop ? -1 : base + row.index;
            state.sounding = false;
            // The key already counts as down, so letting go of Ctrl first does not start a chop
            // late.
            if (ctrl)
                continue;
            Target target;
            const auto resolved = row.savedChop ? resolveSavedChopRow (row.index, shift, target) : resolveNoteRow (state.note, target);
            if (! resolved)
                continue;
            start (target);
            state.sounding = true;
            state.soundingSaved = target.saved;
            state.page = target.track;
            state.index = target.index;
        }
    }

    // Rebuilt from the key states at each poll, so two keys cannot disturb each other's notes.
    // Digit keys carry -1 and are left out, and the listener is told only when the set differs.
    std::array<bool, 128> held {};
    for (const auto& state : keys)
        if (state.down && state.note >= 0 && state.note < 128)
            held[(size_t) state.note] = true;
    if (held != heldNotes)
    {
        heldNotes = held;
        if (links.heldNotesChanged)
            links.heldNotesChanged (heldNotes);
    }
    return changed;
}

void ComputerKeyboard::releaseHeldKeys()
{
    zDown = xDown = false;
    heldNotes = {};
    if (links.heldNotesChanged)
        links.heldNotesChanged (heldNotes);
    // Ends what is sounding and marks every key as up. A key that is still held physically
    // therefore counts as a new press at the next poll.
    for (auto& state : keys)
    {
        state.note = -1;
        release (state);
        state.down = false;
    }
}

void ComputerKeyboard::shiftKeyboardOctave (int delta)
{
    octave = juce::jlimit (minimumOctave, maximumOctave, octave + delta);
    // The lowest playing key sits b places from the first chop and the highest 16 further. At
    // octave 1 with 20 chops, b is 12 and the text says 13 to 20; at octave -1, b is -12 and the
    // keys reach chops 1 to 5 at most.
    const auto b = 12 * octave;
    const auto label = octaveLabelForNote (baseNote + b);
    const auto page = activePage();
    int c;
    if (page >= 1)
    {
        const auto track = juce::jlimit (0, 8, page - 1);
        c = juce::jmin (keysPerBank, chopKeyCount (track) + commands.savedChops().getSavedChops (track).count);
    }
    else
    {
        const auto bank = commands.getProcessor().runtimeStatus.performanceBank.load();
        // Counts the chops from this bank's start onward: 100 in total with bank 1 leaves 36.
        // Beyond the last bank the result is held at 0.
        c = juce::jlimit (0, keysPerBank, commands.queries().getSavedChopTotal() - bank * keysPerBank);
    }
    if (c <= 0 || b + 16 < 0 || b >= c)
    {
        commands.setInfoText ("Keyboard octave " + label + ". No chops in this octave (Z and X shift)");
        return;
    }
    const auto first = b > 0 ? b + 1 : 1;
    const auto last = juce::jmin (c, b + 17);
    commands.setInfoText ("Keyboard octave " + label + ". Keys A to ; play chops " + juce::String (first) + " to "
                          + juce::String (last) + " of " + juce::String (c) + " (Z and X shift)");
}
