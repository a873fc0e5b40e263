#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class EditorCommands;

// The computer keyboard as a small piano over the page's saved chops and chops: key presses decide
// what is consumed (shortcuts, playing keys) and key-state changes poll the physical state of every
// playing key, so several keys sound at once and every release is seen whatever key repeat does.
// Message thread only.
class ComputerKeyboard
{
public:
    static constexpr int numRows = 27;
    static constexpr int minimumOctave = -5;
    static constexpr int maximumOctave = 4;

    struct Row
    {
        juce::juce_wchar character;
        bool savedChop;
        int index;
        juce::juce_wchar alternate;
    };
    static const std::array<Row, numRows>& table();

    // What the keyboard does outside itself; each defaults to the real request.
    struct Actions
    {
        std::function<void (int track, int chop)> triggerChop;
        std::function<void (int track, int savedChop)> triggerSavedChop;
        std::function<void (int chop)> releaseChop;
        std::function<void (int track, int savedChop)> releaseSavedChop;
        // The physical state of the key that types this character.
        std::function<bool (juce::juce_wchar)> isCharacterDown;
        std::function<juce::ModifierKeys()> currentModifiers;
    };

    // What the screen tells the keyboard about itself.
    struct ScreenLinks
    {
        std::function<bool()> overlayHoldsKeys;          // the capture panel or the projects card shows
        std::function<int()> selectedSavedChop;          // of the current page's pool strip, -1 for none
        std::function<void (int index)> selectSavedChop; // in the current page's pool strip
        std::function<void (const std::array<bool, 128>&)> heldNotesChanged;
    };

    ComputerKeyboard (EditorCommands&, ScreenLinks);

    void setActions (Actions);
    // Overrides the host detection (FL Studio) for this keyboard.
    void setUnderFlStudio (bool flag) noexcept { underFlStudio = flag; }

    bool keyPressed (const juce::KeyPress&);
    bool keyStateChanged();
    void releaseHeldKeys();
    void shiftKeyboardOctave (int delta);

    int getOctave() const noexcept { return octave; }
    const std::array<bool, 128>& getHeldNotes() const noexcept { return heldNotes; }
    bool isSounding (int row) const noexcept { return keys[(size_t) row].sounding; }

    // Resolution of a key to what it plays: saved is true for a saved chop; false when it plays
    // nothing.
    struct Target
    {
        int track = -1;
        int index = -1;
        bool saved = false;
    };
    bool resolveSavedChopRow (int digit, bool shift, Target&) const;
    bool resolveNoteRow (int note, Target&) const;
    int chopKeyCount (int track) const;

private:
    struct KeyState
    {
        bool down = false, sounding = false, soundingSaved = false;
        int page = -1, index = -1, note = -1;
    };

    bool isStandalone() const;
    int activePage() const;
    bool walkRecordPage (int i, Target&) const;
    void release (KeyState&);
    void start (const Target&);

    EditorCommands& commands;
    ScreenLinks links;
    Actions actions;
    bool underFlStudio = false;
    std::array<KeyState, numRows> keys {};
    std::array<bool, 128> heldNotes {};
    int octave = 0;
    bool zDown = false, xDown = false;
    int copiedPage = -1, copiedIndex = -1;
};
