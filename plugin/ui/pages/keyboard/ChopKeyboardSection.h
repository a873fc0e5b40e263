#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/pages/keyboard/ChopKeyMap.h"
#include "plugin/ui/pages/keyboard/PianoRoll.h"
#include "plugin/ui/pages/keyboard/PlayRequestQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class EditorCommands;

// The on-screen keyboard along the bottom of the main screen: 128 keys, of which those from
// middle C play what the page plays (a track page's saved chops and chops; the record page's
// saved chops of every track, bank by bank), or, while a saved chop is explored, preview its
// speed, pitch or tempo. Learns about the model only from its 16 ms poll, which compares a few
// integers and the lit keys and repaints only keys that changed.
class ChopKeyboardSection : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 16;
    static constexpr int sectionHeight = 96;
    static constexpr int keyHeight = 70;

    // The engine requests a click makes; each is false when the task ring refused it. Default to
    // the real requests.
    struct Actions
    {
        std::function<bool (int track, int chop)> triggerChop;
        std::function<bool (int track, int savedChop)> triggerSavedChop;
        std::function<bool (int chop)> releaseChop;
        std::function<bool (int track, int savedChop)> releaseSavedChop;
    };

    explicit ChopKeyboardSection (EditorCommands&);
    ~ChopKeyboardSection() override;

    void setActions (Actions);

    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The chop under the mouse on the waveform, -1 for none.
    void highlightChopKey (int chopIndex);
    // The saved chop under the mouse in a pool strip or on the waveform, (-1, -1) for none.
    void highlightSavedChopKey (int track, int savedChopIndex);

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    PianoRoll& getPianoRoll() noexcept { return *pianoRoll; }
    int getKeyCount() const noexcept { return keyCount; }
    bool isExploreMode() const noexcept { return exploreMode; }
    bool isCursorBlocked() const noexcept { return cursorBlocked == 1; }
    bool isReleasePending() const noexcept { return releasePending; }
    const PlayRequestQueue& getWaitingRequests() const noexcept { return requests; }
    int getFullRefreshCount() const noexcept { return fullRefreshes; }

    // The hovered key's saved chop (track, index, -1) or chop (track, -1, index); all -1 for none.
    std::function<void (int track, int savedChopIndex, int chopIndex)> onKeyHover;

private:
    void timerCallback() override;
    bool syncedToHost() const;
    bool usesNoteRelease (int track) const;
    int savedCount (int track) const;
    int currentTrack() const noexcept;
    int trackKeyOfVoice (int track, bool saved, int savedChop, int chop, int pageTrack, int pageSaved) const;
    void computeLitKeys (PianoRoll::KeyFlags& lit, int& lastStarted) const;
    void applyRollState();
    void clearExternalHighlights();
    void setMouseHoverNote (int note);
    int effectiveHoverNote() const noexcept;
    void moveHoverHighlight (int from, int to);
    void reportHover();
    void armRelease (int track, int savedChop, int chop);
    void showKeyText (int note);
    int exploreLow() const noexcept;
    int exploreHigh() const noexcept;

    EditorCommands& commands;
    Actions actions;
    std::unique_ptr<PianoRoll> pianoRoll;
    PlayRequestQueue requests;

    int keyCount = -1;
    int lastStartedKey = -2;
    int shownChopCount = -1, shownChopPointsRevision = -1;
    int shownPage = -1;
    int shownBank = 0;
    ChopKeyMap::Counts savedChopCounts {};
    int shownSavedChopsRevisionSum = -1;
    PianoRoll::KeyFlags litKeys {};
    bool exploreMode = false;
    int exploreKind = -1;
    int cursorBlocked = -1;
    std::unique_ptr<juce::MouseCursor> blockedCursor;
    bool releasePending = false;
    int pressedTrack = -1, pressedSavedChop = -1, pressedChop = -1;
    int mouseHoverNote = -1;
    int externalChopNote = -1;
    int externalSavedChopNote = -1;
    int reportedTrack = -1, reportedSavedChop = -1, reportedChop = -1;
    juce::Font labelFont;
    int fullRefreshes = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChopKeyboardSection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopKeyboardSection)
};
