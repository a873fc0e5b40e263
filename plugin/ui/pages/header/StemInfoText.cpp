/*
 * Chooses the help sentence for a stem button or the pill from the separation state and the stems
 * now playing. build tests the situations in a fixed order and returns at the first match, so each
 * branch relies on the ones above it having failed. The mode is turned into a bit mask, which
 * maskBit and stemList read stem by stem.
 */
#include "plugin/ui/pages/header/StemInfoText.h"

#include "plugin/state/StemMode.h"

namespace
{
const juce::String modifierWord ("Ctrl");
} // namespace

juce::String StemInfoText::stemName (int stem)
{
    switch (stem)
    {
        case 1: return "vocals";
        case 2: return "drums";
        case 3: return "other instruments";
        case 4: return "bass";
        default: return "full track";
    }
}

// Stems 1 to 4 give the bits 1, 2, 4 and 8; any other number gives 0, which matches no mask.
int StemInfoText::maskBit (int stem) noexcept { return stem >= 1 && stem <= 4 ? 1 << (stem - 1) : 0; }

juce::String StemInfoText::stemList (int stemMode)
{
    const auto mask = stemMaskForMode (stemMode);
    juce::StringArray names;
    // Bass, stem 4, is named before the other instruments, stem 3. A mask of 1 + 2 + 8 reads
    // "vocals, drums and bass".
    for (const auto stem : { 1, 2, 4, 3 })
        if ((mask & maskBit (stem)) != 0)
            names.add (stemName (stem));
    if (names.isEmpty())
        return "full track";
    if (names.size() == 1)
        return names[0];
    // The last name is taken off before joining, so it gets "and" instead of a comma.
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.joinIntoString (", ") + " and " + last;
}

juce::String StemInfoText::build (int stem, const Situation& s)
{
    const auto name = stemName (stem);
    const auto mask = stemMaskForMode (s.stemMode);
    const auto bit = maskBit (stem);
    const auto inMask = bit != 0 && (mask & bit) != 0;
    const auto combination = s.stemMode >= 16 && s.stemMode <= 31;
    const auto ready = s.stemState == 2 || s.stemState == 5;
    const auto done = juce::String (juce::jlimit (0, 100, s.shownPercent)) + "% done";

    // The engine is checked before any track state, and a specific reason goes ahead of the
    // general advice to install.
    if (! s.engineAvailable && s.untrustedReason.isNotEmpty())
        return "Stem separation unavailable. " + s.untrustedReason;
    if (! s.engineAvailable)
        return "Stem separation unavailable. Install the stem separation engine and Demucs model to split tracks into vocals, drums, "
               "bass, and other instruments.";
    if (s.stemState == 1 && ! s.backgroundPreparation)
        return "Separating this track into vocals, drums, bass, and other instruments, " + done
               + ". Full playback keeps working while it processes. Click to cancel.";
    if (s.stemState == 1)
        return "Preparing this track's stems in the background, " + done + "."
               + (stem == 0 ? juce::String (" Full playback is unaffected.")
                            : " Click to play the " + name + " as soon as they are ready.");
    // The pill's text ends here at the latest, so the branches below are worded for a single stem.
    if (stem == 0)
        return "Separation cancelled. Full playback is unaffected. Click a stem to split this track again.";
    if (s.stemState == 4)
        return "This track is too long to separate into stems. Full playback is unaffected.";
    if (s.stemState == 3)
        return inMask ? "Separation failed. Full playback is unaffected. Click to turn isolation off, or another stem to try again."
                      : "Separation failed. Full playback is unaffected. Click a stem to try again.";
    // Adds the warning only in state 2; stems complete on disk, state 5, never get it.
    const auto told = [&s] (const juce::String& text) {
        return s.cacheNotKept && s.stemState == 2 ? text + " These stems are not kept on disk: a reopened session separates the track again."
                                                  : text;
    };
    // Must come before the plain inMask test, which would otherwise say "only" while several stems
    // play.
    if (inMask && combination)
        return told ("Playing the " + stemList (s.stemMode) + ". Click to hear the full track. " + modifierWord + "-click to take the " + name
                     + " out.");
    if (inMask)
        return told ("Playing the " + name + " only. Click to turn isolation off and hear the full track. " + modifierWord
                     + "-click another stem to layer it.");
    // This stem is silent but others play, so the text offers both replacing them and adding to
    // them.
    if (s.stemMode != 0)
        return told ("Play the " + name + " only. " + modifierWord + "-click to add the " + name + " to the " + stemList (s.stemMode) + ".");
    if (ready)
        return told ("Play the " + name + " only, then " + modifierWord + "-click more stems to layer them.");
    return "Split this track and hear just the " + name + ".";
}
