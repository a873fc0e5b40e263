/*
 * Polls the processor's state on a timer and turns it into what the piano roll shows, while mouse
 * events run the other way and become play requests. Each poll works out the lit keys, then either
 * repaints just the keys that differ or, when the page, bank, counts, revisions or explore state
 * changed, rebuilds the range and labels. The counts cached by that rebuild are what hover,
 * highlights and clicks use to map a key to a chop, so a key means what the last full refresh gave
 * it. Requests pass through a queue that is retried at each poll.
 */
#include "plugin/ui/pages/keyboard/ChopKeyboardSection.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"

namespace
{
constexpr int firstNote = ChopKeyMap::firstNote;

const char* const syncedSentence = "Playback Synced To DAW is on, so only your DAW plays this page: clicks and computer keys play "
                                   "nothing. Turn Playback Synced To DAW off to play samples freely.";

// The dark strip above the keys: a vertical gradient from grey 62 to grey 23.
juce::Image makeKeyShadowStrip()
{
    juce::Image image (juce::Image::ARGB, 742, 6, true);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // Dividing by the height less one makes the last row reach 23 exactly: the six rows run
        // 62, 54, 46, 39, 31, 23.
        const auto level = (juce::uint8) juce::roundToInt (62.0 + (23.0 - 62.0) * y / (image.getHeight() - 1));
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (level, level, level));
    }
    return image;
}

juce::String signedOneDecimal (float value) { return (value > 0.0f ? "+" : "") + juce::String (value, 1); }
} // namespace

// The queue's callback looks up the actions when it runs, so actions set later also serve requests
// that are already waiting. Its result is the action's own, false when the request was refused.
ChopKeyboardSection::ChopKeyboardSection (EditorCommands& root)
    : commands (root), requests ([this] (const PlayRequestQueue::Request& r) {
          switch (r.kind)
          {
              case PlayRequestQueue::Kind::triggerChop: return actions.triggerChop (r.track, r.index);
              case PlayRequestQueue::Kind::triggerSavedChop: return actions.triggerSavedChop (r.track, r.index);
              case PlayRequestQueue::Kind::releaseChop: return actions.releaseChop (r.index);
              case PlayRequestQueue::Kind::releaseSavedChop: return actions.releaseSavedChop (r.track, r.index);
          }
          return true;
      })
{
    setComponentID ("chopKeyboard");
    // Clicks stop here and do not reach the piano roll child, so one set of mouse handlers serves
    // all keys.
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Built once and kept, because the poll swaps between this cursor and the pointing hand as
    // host sync comes and goes.
    blockedCursor = std::make_unique<juce::MouseCursor> (ChopPoolStrip::makeChopCursor());
    // Empty actions install the real requests, so the queue has something to call before a caller
    // sets its own.
    setActions ({});

    labelFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), PianoRoll::octaveLabelHeight);
    pianoRoll = std::make_unique<PianoRoll> (keyHeight, 0, 127);
    addAndMakeVisible (*pianoRoll);
    pianoRoll->setStripImage (makeKeyShadowStrip());
    pianoRoll->setLabelFont (labelFont);
    // The poll dereferences the piano roll, so the timer starts after the roll exists.
    startTimer (intervalMs);
}

// Stops the poll before the members it uses are destroyed.
ChopKeyboardSection::~ChopKeyboardSection() { stopTimer(); }

// Fills each empty member with the real request, so a caller can replace one action and keep the
// others. A second call starts from the defaults again and does not keep actions given earlier.
void ChopKeyboardSection::setActions (Actions given)
{
    auto& processor = commands.getProcessor();
    if (! given.triggerChop)
        given.triggerChop = [this] (int track, int chop) { return commands.queries().triggerChop (track, chop); };
    if (! given.triggerSavedChop)
        given.triggerSavedChop = [&processor] (int track, int savedChop) { return processor.queueTriggerSavedChop (track, savedChop); };
    if (! given.releaseChop)
        given.releaseChop = [this] (int chop) { return commands.chops().releaseChop (chop); };
    if (! given.releaseSavedChop)
        given.releaseSavedChop = [this] (int track, int savedChop) { return commands.queries().releaseSavedChop (track, savedChop); };
    actions = std::move (given);
}

// The roll fills the section from its origin, which is why the mouse handlers can pass their own
// event positions straight to it.
void ChopKeyboardSection::resized() { pianoRoll->setBounds (getLocalBounds()); }

// Reads -----------------------------------------------------------------------------------------

int ChopKeyboardSection::currentTrack() const noexcept
{
    // Page 0 is the record page and pages 1 to 9 are tracks 0 to 8. On page 0 the clamp gives
    // track 0, so callers check the page first where the difference matters.
    return juce::jlimit (0, 8, commands.getProcessor().activePage.activePage.load() - 1);
}

int ChopKeyboardSection::savedCount (int track) const
{
    return juce::jmax (0, (int) commands.getProcessor().track (track).savedChops.liveValue().count);
}

// True on the record page alone, so track pages still play from clicks when sync is on.
bool ChopKeyboardSection::syncedToHost() const
{
    auto& processor = commands.getProcessor();
    return processor.activePage.activePage.load() == 0 && ! processor.isStandalone() && processor.performancePlayWithDaw.isEnabled.load();
}

// The track honours note releases (gate, hybrid, or forced hold on the record page).
bool ChopKeyboardSection::usesNoteRelease (int track) const { return commands.queries().ignoresNoteRelease (track); }

int ChopKeyboardSection::exploreLow() const noexcept { return SavedChopSoundCommands::exploreNoteLow (exploreKind); }
int ChopKeyboardSection::exploreHigh() const noexcept { return SavedChopSoundCommands::exploreNoteHigh (exploreKind); }

// The key index a voice lights on this page, or -1. On the record page only saved chops have
// keys; on a track page only the voices of its own track do.
int ChopKeyboardSection::trackKeyOfVoice (int track, bool saved, int savedChop, int chop, int pageTrack, int pageSaved) const
{
    if (shownPage == 0)
    {
        if (! saved)
            return -1;
        // Counts are read live here because the cached ones are renewed only by a full refresh,
        // which comes after the poll's first pass over the lit keys.
        ChopKeyMap::Counts counts;
        for (int t = 0; t < ChopKeyMap::numTracks; ++t)
            counts[(size_t) t] = savedCount (t);
        return ChopKeyMap::recordPageKeyOf (counts, shownBank, track, savedChop);
    }
    if (track != pageTrack)
        return -1;
    // An index past the saved count has no key; without this check it would light one of the chop
    // keys that follow.
    if (saved)
        return savedChop >= 0 && savedChop < pageSaved ? savedChop : -1;
    // Chops come after the saved ones: with 3 saved chops, chop 2 is key 5.
    return chop >= 0 ? pageSaved + chop : -1;
}

// Reads the shown page, shown bank and key count, so the poll must set those before it calls this.
// Later steps add to or replace earlier ones: voices first, then held notes, then the explore
// preview.
void ChopKeyboardSection::computeLitKeys (PianoRoll::KeyFlags& lit, int& lastStarted) const
{
    auto& status = commands.getProcessor().runtimeStatus;
    const auto t = juce::jlimit (0, 8, shownPage - 1);
    const auto pageSaved = savedCount (t);
    lit.fill (0);

    // Drops -1 and anything past the 64 keys, so callers can pass a lookup result unchecked.
    const auto light = [&lit] (int key) {
        if (key >= 0 && key < ChopKeyMap::maxKeys)
            lit[(size_t) (firstNote + key)] = 1;
    };

    // Kept apart from the flags so that the poll can tell when a different key started last, even
    // if the same keys stay lit.
    lastStarted = -1;
    const auto recordTrack = status.nowPlayingTrack.load();
    if (recordTrack >= 0)
        lastStarted = trackKeyOfVoice (recordTrack, status.nowPlayingSaved.load() == 1, status.nowPlayingSavedIndex.load(),
                                       status.nowPlayingChop.load(), t, pageSaved);

    std::array<VoiceSlotInfo, 8> slots;
    commands.chops().getVoiceSlots (slots);
    for (const auto& slot : slots)
        if (slot.track >= 0)
            light (trackKeyOfVoice (slot.track, slot.savedChop == 1, slot.savedChopIndex, slot.chop, t, pageSaved));
    light (lastStarted);

    // Held notes light just the keys outside the chop keys; inside them a key lights for a
    // sounding voice. With 10 keys, notes 60 to 69 are left out here. The key count is -1 before
    // the first refresh, hence the floor at 0.
    const auto chopKeysEnd = firstNote + juce::jmax (0, keyCount);
    for (int n = 0; n < PianoRoll::numNotes; ++n)
        if (status.heldNotes[(size_t) n].load() && (n < firstNote || n >= chopKeysEnd))
            lit[(size_t) n] = 1;

    // Override tracks count from 0 and track pages from 1, so track 2 matches page 3.
    if (status.exploreOverride.active.load() && status.exploreOverride.track.load() + 1 == shownPage)
    {
        // While exploring, one key shows the current value and replaces the others. A value of -5
        // lights note 55, provided the kind's range reaches that low.
        lit.fill (0);
        const auto kind = status.exploreOverride.kind.load();
        const auto note = juce::jlimit (SavedChopSoundCommands::exploreNoteLow (kind), SavedChopSoundCommands::exploreNoteHigh (kind),
                                        juce::roundToInt (status.exploreOverride.value.load()) + firstNote);
        lit[(size_t) note] = 1;
    }
}

// Poll ------------------------------------------------------------------------------------------

void ChopKeyboardSection::timerCallback()
{
    // Comes before the early return below, so waiting requests get another try even when nothing
    // on screen changed.
    requests.retry();

    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;

    const auto blocked = syncedToHost() ? 1 : 0;
    // The stored state starts at -1, so the first poll sets the cursor either way.
    if (blocked != cursorBlocked)
    {
        cursorBlocked = blocked;
        setMouseCursor (blocked == 1 ? *blockedCursor : juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    const auto page = processor.activePage.activePage.load();
    const auto bank = status.performanceBank.load();
    const auto t = juce::jlimit (0, 8, page - 1);
    const auto chopCount = processor.trackChopCount (t).load();
    const auto chopRevision = (int) processor.track (t).chopPoints.liveValue().revision;
    // One sum stands for nine revisions, which lets an edit on another track refresh the record
    // page.
    int revisionSum = 0;
    for (int i = 0; i < ChopKeyMap::numTracks; ++i)
        revisionSum += (int) processor.track (i).savedChops.liveValue().revision;
    const auto explore = status.exploreOverride.active.load() && status.exploreOverride.track.load() + 1 == page;
    const auto kind = status.exploreOverride.kind.load();

    // Both comparisons need the values of the last poll, so they are made before the shown page
    // and bank are overwritten below.
    const auto full = page != shownPage || bank != shownBank || explore != exploreMode || kind != exploreKind || chopCount != shownChopCount
                      || chopRevision != shownChopPointsRevision || revisionSum != shownSavedChopsRevisionSum;
    // Narrower than a full refresh: a changed chop count rebuilds the keys but leaves the
    // highlights from outside in place.
    const auto relabel = page != shownPage || explore != exploreMode || bank != shownBank;

    // Set ahead of the rest because the lit keys are worked out for the shown page and bank.
    shownPage = page;
    shownBank = bank;
    PianoRoll::KeyFlags lit;
    int started = -1;
    computeLitKeys (lit, started);

    // The usual end of a poll: nothing differs, so nothing is repainted.
    if (! full && lit == litKeys && started == lastStartedKey)
        return;
    lastStartedKey = started;

    if (! full)
    {
        // The roll gets the new flags before the repaints are asked for, and the old flags stay in
        // the member until the loop has compared them.
        pianoRoll->setLitKeys (lit);
        for (int n = 0; n < PianoRoll::numNotes; ++n)
            if (lit[(size_t) n] != litKeys[(size_t) n])
                pianoRoll->repaintKey (n);
        litKeys = lit;
        return;
    }

    exploreMode = explore;
    exploreKind = kind;
    shownChopCount = chopCount;
    shownChopPointsRevision = chopRevision;
    shownSavedChopsRevisionSum = revisionSum;
    litKeys = lit;

    // The record page needs the counts of all nine tracks, since each one shifts the keys of the
    // tracks after it. A track page renews just its own count.
    if (page == 0)
    {
        for (int i = 0; i < ChopKeyMap::numTracks; ++i)
            savedChopCounts[(size_t) i] = savedCount (i);
        keyCount = ChopKeyMap::recordPageKeyCount (savedChopCounts, bank);
    }
    else
    {
        savedChopCounts[(size_t) t] = savedCount (t);
        keyCount = ChopKeyMap::trackPageKeyCount (savedChopCounts[(size_t) t], commands.chops().getChopBoundaries());
    }
    // Lit keys outside the chop keys depend on the count just made.
    computeLitKeys (litKeys, lastStartedKey);

    // Runs after the key count is made, because it reports the hovered key again and that key may
    // now stand for a different chop.
    if (relabel)
        clearExternalHighlights();
    applyRollState();
}

// Hands the roll its complete state from the cached members, then repaints it whole. Range and
// labels start out empty, so nothing from the previous page or mode carries over.
void ChopKeyboardSection::applyRollState()
{
    // Counts full refreshes for callers that need to tell them from single-key repaints.
    ++fullRefreshes;
    pianoRoll->setLitKeys (litKeys);
    PianoRoll::KeyFlags range {};
    PianoRoll::KeyLabels labels;
    if (exploreMode)
    {
        const auto low = exploreLow(), high = exploreHigh();
        for (int n = low; n <= high; ++n)
            range[(size_t) n] = 1;
        pianoRoll->setRange (low, high);
        pianoRoll->setExploreMode (true);
    }
    else
    {
        // The limit turns a key count of -1 into 0 and keeps the note index at 123 or below.
        const auto keys = juce::jlimit (0, ChopKeyMap::maxKeys, keyCount);
        for (int j = 0; j < keys; ++j)
            range[(size_t) (firstNote + j)] = 1;
        // With no keys the range runs from 60 to 59, which is empty.
        pianoRoll->setRange (firstNote, keys > 0 ? keys + firstNote - 1 : firstNote - 1);
        pianoRoll->setExploreMode (false);
        if (shownPage == 0)
            for (int j = 0; j < keys; ++j)
                labels[(size_t) (firstNote + j)] = juce::String (ChopKeyMap::keysPerBank * shownBank + j + 1);
        else
            for (int j = 0; j < juce::jmin (keys, savedChopCounts[(size_t) currentTrack()]); ++j)
                labels[(size_t) (firstNote + j)] = juce::String (j + 1);
    }
    pianoRoll->setRangeKeys (range);
    pianoRoll->setKeyLabels (labels);
    pianoRoll->setLabelsAccented (shownPage != 0);
    pianoRoll->repaintAll();
}

// Hover -----------------------------------------------------------------------------------------

int ChopKeyboardSection::effectiveHoverNote() const noexcept
{
    // The mouse on the keyboard wins over a chop highlighted from outside, and that chop wins over
    // a saved chop. Notes of -1 mean none.
    return mouseHoverNote >= 0 ? mouseHoverNote : (externalChopNote >= 0 ? externalChopNote : externalSavedChopNote);
}

// The hovered note is changed first, so that the repaint of the old key draws it without its
// highlight.
void ChopKeyboardSection::moveHoverHighlight (int from, int to)
{
    pianoRoll->setHoveredNote (to);
    if (from != to)
    {
        pianoRoll->repaintKey (from);
        pianoRoll->repaintKey (to);
    }
}

// Drops the highlights that came from outside, as they referred to keys of the previous page, bank
// or mode. When the mouse is on a key its highlight stays, so nothing has to move.
void ChopKeyboardSection::clearExternalHighlights()
{
    if (mouseHoverNote >= 0)
    {
        externalChopNote = externalSavedChopNote = -1;
    }
    else
    {
        const auto old = effectiveHoverNote();
        externalChopNote = externalSavedChopNote = -1;
        moveHoverHighlight (old, -1);
    }
    // No real report uses -2 as its track, so the report below goes out even when it equals the
    // last one.
    reportedTrack = reportedSavedChop = reportedChop = -2;
    reportHover();
}

void ChopKeyboardSection::setMouseHoverNote (int note)
{
    if (note == mouseHoverNote)
        return;
    // The effective note is read before and after the change, because leaving a key can bring back
    // a highlight that the mouse had covered.
    const auto old = effectiveHoverNote();
    mouseHoverNote = note;
    moveHoverHighlight (old, effectiveHoverNote());
    reportHover();
}

// Translates the hovered key into a saved chop or a chop and tells the listener when that differs
// from the last report. Explore mode reports none, since its keys stand for values.
void ChopKeyboardSection::reportHover()
{
    int track = -1, saved = -1, chop = -1;
    const auto key = mouseHoverNote - firstNote;
    if (! exploreMode && mouseHoverNote >= 0 && key >= 0 && key < keyCount)
    {
        if (shownPage == 0)
        {
            ChopKeyMap::SavedChopKey target;
            if (ChopKeyMap::bankKeyToSavedChop (savedChopCounts, shownBank, key, target))
            {
                track = target.track;
                saved = target.savedChop;
            }
        }
        else
        {
            track = currentTrack();
            const auto count = savedChopCounts[(size_t) track];
            // With 3 saved chops, key 2 is saved chop 2 and key 5 is chop 2.
            if (key < count)
                saved = key;
            else
                chop = key - count;
        }
    }
    if (track == reportedTrack && saved == reportedSavedChop && chop == reportedChop)
        return;
    // Stored before the callback runs, so a nested report of the same target ends at the check
    // above.
    reportedTrack = track;
    reportedSavedChop = saved;
    reportedChop = chop;
    if (onKeyHover)
        onKeyHover (track, saved, chop);
}

// Chops have keys on track pages alone, so on the record page or while exploring this clears the
// highlight. With 4 saved chops, chop 2 goes to key 6, note 66.
void ChopKeyboardSection::highlightChopKey (int chopIndex)
{
    auto target = -1;
    if (! exploreMode && shownPage != 0 && chopIndex >= 0)
    {
        const auto index = savedChopCounts[(size_t) currentTrack()] + chopIndex;
        target = index < keyCount ? firstNote + index : -1;
    }
    const auto old = effectiveHoverNote();
    externalChopNote = target;
    // Under the mouse's own hover the target is just remembered, and it shows once the mouse
    // leaves the key.
    if (mouseHoverNote < 0)
        moveHoverHighlight (old, effectiveHoverNote());
}

void ChopKeyboardSection::highlightSavedChopKey (int track, int savedChopIndex)
{
    auto target = -1;
    // The track is checked against the count of tracks before it is used as an index.
    if (! exploreMode && track >= 0 && savedChopIndex >= 0 && track < ChopKeyMap::numTracks)
    {
        if (shownPage == 0)
        {
            const auto key = ChopKeyMap::recordPageKeyOf (savedChopCounts, shownBank, track, savedChopIndex);
            target = key >= 0 && key < keyCount ? firstNote + key : -1;
        }
        else if (track == currentTrack() && savedChopIndex < savedChopCounts[(size_t) track] && savedChopIndex < keyCount)
            target = firstNote + savedChopIndex;
    }
    const auto old = effectiveHoverNote();
    externalSavedChopNote = target;
    // Moves the highlight only when neither the mouse nor a chop from outside holds it; otherwise
    // the target waits.
    if (mouseHoverNote < 0 && externalChopNote < 0)
        moveHoverHighlight (old, effectiveHoverNote());
}

// Sets the info line for a note, and clears it for a note outside the keys that play or preview
// something. The position lookup's -1 falls under that too.
void ChopKeyboardSection::showKeyText (int note)
{
    if (exploreMode)
    {
        if (note < exploreLow() || note > exploreHigh())
        {
            commands.setInfoText ({});
            return;
        }
        const auto kind = commands.getProcessor().runtimeStatus.exploreOverride.kind.load();
        // Kind 1 is pitch, 2 is tempo and the rest is speed; pitch and speed are both given in
        // semitones.
        const auto* parameter = kind == 1 ? "pitch" : (kind == 2 ? "tempo" : "speed");
        const auto* unit = kind == 2 ? "BPM" : "semitones";
        const auto value = (float) commands.savedChopSound().exploreValueForNote (note);
        commands.setInfoText ("Preview " + juce::String (parameter) + " " + signedOneDecimal (value) + " " + unit
                              + " on the explored chop (MIDI note " + juce::String (note) + ")");
        return;
    }
    const auto key = note - firstNote;
    if (note < firstNote || key >= keyCount)
    {
        commands.setInfoText ({});
        return;
    }
    if (shownPage != 0)
    {
        // Middle C, note 60, is chop 1. The number runs through saved chops and chops together, as
        // the keys do.
        commands.setInfoText ("Play chop " + juce::String (note - 59) + " of " + juce::String (keyCount) + " (MIDI note " + juce::String (note) + ")");
        return;
    }
    ChopKeyMap::SavedChopKey target;
    if (! ChopKeyMap::bankKeyToSavedChop (savedChopCounts, shownBank, key, target))
        return;
    const auto chop = commands.savedChops().getSavedChop (target.track, target.savedChop);
    // Tracks are lettered from A, so track 2 reads as Audio Track C.
    const auto base = savedChopName (chop) + " of Audio Track "
                      + juce::String::charToString ((juce::juce_wchar) ('A' + target.track)) + " (MIDI note " + juce::String (note) + ")";
    // While synced, a click here plays nothing, so the text drops the word Play and explains why.
    commands.setInfoText (syncedToHost() ? base + ". " + syncedSentence : "Play " + base);
}

// Mouse -----------------------------------------------------------------------------------------

void ChopKeyboardSection::mouseMove (const juce::MouseEvent& e)
{
    const auto note = pianoRoll->noteAtPosition (e.position);
    if (exploreMode)
    {
        // The hover is limited to playable keys, while the text gets the raw note and does its own
        // range check.
        setMouseHoverNote (note >= exploreLow() && note <= exploreHigh() ? note : -1);
        showKeyText (note);
        return;
    }
    const auto key = note - firstNote;
    setMouseHoverNote (note >= firstNote && key < keyCount ? note : -1);
    showKeyText (note);
}

void ChopKeyboardSection::mouseExit (const juce::MouseEvent&)
{
    // The text is cleared even if no key was hovered.
    if (mouseHoverNote >= 0)
        setMouseHoverNote (-1);
    commands.setInfoText ({});
}

// Remembers what was pressed, so that the release goes to the same chop even if the pointer moved
// or the page changed meanwhile. One of the two indexes is -1, and that tells the release which
// kind to send.
void ChopKeyboardSection::armRelease (int track, int savedChop, int chop)
{
    releasePending = true;
    pressedTrack = track;
    pressedSavedChop = savedChop;
    pressedChop = chop;
}

void ChopKeyboardSection::mouseDown (const juce::MouseEvent& e)
{
    // Only the main button plays: a context click on a key must not start a chop.
    if (! e.mods.isLeftButtonDown())
        return;
    const auto note = pianoRoll->noteAtPosition (e.position);
    if (note < 0)
        return;
    auto& status = commands.getProcessor().runtimeStatus;

    if (exploreMode)
    {
        auto& override = status.exploreOverride;
        const auto kind = override.kind.load();
        // The range is checked for the kind of the last poll and again for the live one, since the
        // override can change or end between polls.
        if (note < exploreLow() || note > exploreHigh() || ! override.active.load() || note < SavedChopSoundCommands::exploreNoteLow (kind)
            || note > SavedChopSoundCommands::exploreNoteHigh (kind))
            return;
        // The value is stored before the sequence number goes up and before the trigger is sent,
        // so what follows the new number can already find the new value.
        override.value.exchange ((float) commands.savedChopSound().exploreValueForNote (note));
        status.exploreCandidateSeq.fetch_add (1);
        // The explored chop comes from the override, because in this mode the key chooses a value
        // and not a chop.
        const auto track = override.track.load(), savedChop = override.savedChop.load();
        if (! syncedToHost())
            requests.submit ({ PlayRequestQueue::Kind::triggerSavedChop, track, savedChop });
        // Only a key that played arms a release, so a stray click cannot cut a note held elsewhere.
        if (usesNoteRelease (track))
            armRelease (track, savedChop, -1);
        return;
    }

    const auto key = note - firstNote;
    if (key < 0 || key >= keyCount)
        return;

    // No sync check is needed here, as sync blocks clicks on the record page alone.
    if (shownPage != 0)
    {
        const auto track = currentTrack();
        const auto count = savedChopCounts[(size_t) track];
        if (key < count)
        {
            requests.submit ({ PlayRequestQueue::Kind::triggerSavedChop, track, key });
            if (usesNoteRelease (track))
                armRelease (track, key, -1);
        }
        else
        {
            // Chop indexes start after the saved chops, so key 5 with 3 saved chops triggers chop
            // 2.
            requests.submit ({ PlayRequestQueue::Kind::triggerChop, track, key - count });
            if (usesNoteRelease (track))
                armRelease (track, -1, key - count);
        }
        return;
    }

    ChopKeyMap::SavedChopKey target;
    // Uses the same cached counts as the hover text, so a click plays the chop the text named.
    if (! ChopKeyMap::bankKeyToSavedChop (savedChopCounts, shownBank, key, target))
        return;
    if (! syncedToHost())
        requests.submit ({ PlayRequestQueue::Kind::triggerSavedChop, target.track, target.savedChop });
    if (usesNoteRelease (target.track))
        armRelease (target.track, target.savedChop, -1);
}

// Sends the release wherever the pointer is by now, and does nothing unless a press armed one.
void ChopKeyboardSection::mouseUp (const juce::MouseEvent&)
{
    if (! releasePending)
        return;
    // Cleared first, so one press gives one release.
    releasePending = false;
    if (pressedChop >= 0)
        requests.submit ({ PlayRequestQueue::Kind::releaseChop, pressedTrack, pressedChop });
    else
        requests.submit ({ PlayRequestQueue::Kind::releaseSavedChop, pressedTrack, pressedSavedChop });
    pressedTrack = pressedSavedChop = pressedChop = -1;
}
