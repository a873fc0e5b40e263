/*
 * Supplies a fixed table of four rows and the hover sentences built from it. A caller picks a Row
 * by index and passes it to the functions, which join its name and unit into a juce::String;
 * sentences that don't vary by row are plain constants. Several settings have more than one text,
 * and the caller must choose the one that matches the current state, since nothing here looks at
 * it.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The chop edit panel's rows, lanes and the texts it shows in the info bar.
namespace ChopEditTexts
{
// The table fills the pointers with string literals, so a copied Row stays valid for as long as
// the program runs.
struct Row
{
    const char* knobLabel;
    const char* knobId;
    const char* inputId;
    // Given in the row's own unit. The range need not be symmetric: volume runs from -24 to 12, so
    // 0 lies two thirds of the way up, not in the middle.
    float minimum, maximum;
    const char* name;
    const char* unit;
    const char* unitPlural;
    // The live preview of a dragged knob is held to these; volume's preview is passed on as it is.
    bool liveClamped;
};

inline const std::array<Row, 4>& rows()
{
    // Order carries meaning: rows are found by index, and they follow the lane numbering of speed
    // 0, pitch 1, tempo 2, volume 3. The table is built on the first call and shared after that,
    // so references into it stay valid.
    static const std::array<Row, 4> table { {
        { "SPEED", "chopEditSpeedKnob", "chopEditSpeedInput", -24.0f, 24.0f, "speed", "semitone", "semitones", true },
        { "PITCH", "chopEditPitchKnob", "chopEditPitchInput", -24.0f, 24.0f, "pitch", "semitone", "semitones", true },
        { "TEMPO", "chopEditTempoKnob", "chopEditTempoInput", -120.0f, 120.0f, "tempo adjustment", "BPM", "BPM", true },
        { "VOLUME", "chopEditVolumeKnob", "chopEditVolumeInput", -24.0f, 12.0f, "volume", "decibel", "decibels", false },
    } };
    return table;
}

// An index outside 0 to 3 is pulled to the nearest end rather than read past the table: -1 gives
// SPEED and 7 gives VOLUME.
inline const Row& row (int r) { return rows()[static_cast<size_t> (juce::jlimit (0, 3, r))]; }

inline juce::String knobHover (const Row& r)
{
    // Starting with a juce::String makes each + a string join; two bare char pointers could not be
    // added.
    return juce::String ("Drag to adjust this chop's ") + r.name + " offset; a playing chop retunes live and the change commits when the drag ends";
}

inline juce::String exploreHover (const Row& r)
{
    return juce::String ("Explore ") + r.name + " with MIDI: middle C = 0, each key = 1 " + r.unit
           + ". Keys preview this chop; Save keeps the value, Cancel discards";
}

inline juce::String resetHover (const Row& r) { return juce::String ("Reset this chop's ") + r.name + " offset back to 0"; }

inline juce::String laneHover (const Row& r)
{
    return juce::String ("Edit this chop's ") + r.name + " curve (" + r.unitPlural + " over the chop's playback)";
}

inline juce::String clearLaneHover (const Row& r) { return juce::String ("Clear this chop's ") + r.name + " curve back to flat"; }

inline const char* const saveHover = "Save the explored value onto this chop";
inline const char* const cancelHover = "Discard the explored value and keep the chop's saved setting";

inline const char* const simpleHover = "Play this chop with fixed pitch and tempo offsets only; its speed offset is parked and does not play";
inline const char* const advanceHover = "Play this chop with fixed speed, pitch, and tempo offsets, and explore values with MIDI";
inline const char* const automationHover = "Play this chop with drawn speed, pitch, tempo, and volume automation curves";
inline const char* const fullRangeHover
    = "Draw this chop's automation over the full range (24 semitones, 120 BPM, 24 decibels) instead of half of it";

inline const char* const reverseHover = "Flip this chop's playback direction (cancels an explore in progress)";
inline const char* const loopHover = "Repeat this chop for as long as its note is held. Letting go finishes the current pass, or stops it at "
                                     "once with HOLD or the track's MIDI HOLD on. Turns SELF OVERLAP off";
// Written for a dimmed tile, which still listens to the mouse, so it names the modes in which
// looping would count.
inline const char* const loopDimmedHover = "Looping needs this track in GATE or HYBRID mode; in SHOT mode every chop plays through once";
inline const char* const overlapOutrankedHover = "Overlap is saved on this chop, but LOOP and HOLD take precedence: while either is on, a "
                                                 "repeat press restarts the chop instead of layering";
inline const char* const overlapHover = "Let this chop layer over its previous trigger instead of restarting it (Poly mode). Turns LOOP and HOLD off";
inline const char* const overlapDimmedHover = "Self Overlap needs this track's OVERLAP pill on and its MIDI HOLD pill off";
inline const char* const holdHover = "Sound this chop only while its key or mouse is held; letting go stops it (Hybrid mode). Turns SELF OVERLAP off";
inline const char* const holdGateHover = "This track's MIDI HOLD is on, so every chop already plays only while held. Turn MIDI HOLD off to "
                                         "hold chops one by one";
inline const char* const holdDimmedHover = "Holding is a per-chop choice in HYBRID mode only; GATE already stops every chop on release and "
                                           "SHOT stops none";

// In these pairs the name gives the state now and the text says what a click does next, so the
// shown text speaks of hiding.
inline const char* const envelopeShownHover = "Hide the envelope and return to this chop's playback controls";
inline const char* const envelopeHiddenHover = "Show this chop's ADSR envelope and fade out drawn over its own waveform";
inline const char* const settingsShownHover = "Hide the toggles and return to this chop's playback controls";
inline const char* const settingsHiddenHover = "Show this chop's reverse, loop, hold, and overlap toggles";

inline const char* const renameHover = "Rename this chop";
inline const char* const renameConfirmHover = "Save the new name for this chop";
inline const char* const renameCancelHover = "Discard the typed name and keep the chop's current name";
} // namespace ChopEditTexts
