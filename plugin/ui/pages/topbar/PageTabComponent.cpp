/*
 * Draws one page tab and answers the mouse on it. The owning bar pushes names, peaks and the lock,
 * active and empty flags in from its poll; the text and peak setters repaint only when the value
 * differs, so they can be called often. A click writes the new page through the owner's commands
 * and asks the owner to refresh, rather than changing the tab's own state. Hovering brightens the
 * tab for a while over its resting alpha, which is kept separately and restored on exit.
 */
#include "plugin/ui/pages/topbar/PageTabComponent.h"

#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"

#include <cmath>

namespace
{
juce::String labelFor (int pageIndex)
{
    // Page 1 is track A and page 9 is track I; the clamp keeps a larger index on I.
    return pageIndex == 0 ? juce::String ("REC") : juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 8, pageIndex - 1)));
}

juce::Colour colourFor (int pageIndex)
{
    return juce::Colour (pageIndex == 0 ? PageTabComponent::recColour
                                        : PageTabComponent::trackTabColours[(size_t) juce::jlimit (0, 8, pageIndex - 1)]);
}
} // namespace

PageTabComponent::PageTabComponent (TopBarSection& o, int index)
    : owner (o), pageIndex (index), isRecTab (index == 0), tabLabel (labelFor (index)), tabColour (colourFor (index))
{
}

void PageTabComponent::setTrackName (const juce::String& text)
{
    if (text == trackName)
        return;
    trackName = text;
    repaint();
}

void PageTabComponent::setDetailText (const juce::String& text)
{
    if (text == detailText)
        return;
    detailText = text;
    repaint();
}

void PageTabComponent::setPeaks (const std::vector<float>& values)
{
    auto same = values.size() == peaks.size();
    for (size_t i = 0; same && i < values.size(); ++i)
        same = values[i] == peaks[i];
    if (same)
        return;
    peaks = values;
    // Counts real changes only, since equal values have returned above.
    ++peakUpdates;
    repaint();
}

void PageTabComponent::updateDimming (bool active)
{
    // Locked outranks active, so the current page's tab also fades to 0.35 while the lock is on.
    const auto target = isLocked ? 0.35f : active ? 1.0f : 0.55f;
    if (std::abs (target - restingAlpha) < 0.001f)
        return;
    restingAlpha = target;
    // A hovered tab keeps its present alpha; the new resting value is stored above and mouseExit
    // applies it.
    if (! isHovered)
        setAlpha (target);
}

void PageTabComponent::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    auto& commands = owner.getCommands();
    // Returns before the alpha and cursor change, so a locked tab explains itself but doesn't look
    // clickable. The hover flag is already set, which mouseExit clears as usual.
    if (isLocked)
    {
        commands.setInfoText ("Close External Record to change page.");
        return;
    }
    setAlpha (1.0f);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
    const auto letter = tabLabel;
    if (isRecTab)
        commands.setInfoText ("REC: show the performance page and play your saved chops from every track ("
                              + juce::String (commands.queries().getSavedChopTotal()) + " saved)");
    else if (isEmptyTrack)
        commands.setInfoText ("Audio Track " + letter + " is empty. Import audio with the folder icon (right-click to duplicate or delete the track)");
    else
        commands.setInfoText ("Audio Track " + letter + ": use the arrows to step tracks (right-click to duplicate or delete this track)");
}

void PageTabComponent::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    setAlpha (restingAlpha);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
    owner.getCommands().setInfoText ({});
}

void PageTabComponent::mouseDown (const juce::MouseEvent& e)
{
    if (isLocked)
        return;
    if (e.mods.isRightButtonDown())
    {
        if (! isRecTab)
            owner.showTrackTabMenuForTrack (pageIndex - 1);
        // A right click ends here on the REC tab too, so it never changes the page.
        return;
    }
    // Page numbers equal tab indices: 0 for REC, track number plus one for the rest.
    owner.getCommands().queries().setCurrentPage (pageIndex);
    owner.refresh();
}

void PageTabComponent::paint (juce::Graphics& g)
{
    if (isRecTab)
        paintRecTab (g);
    else
        paintTrackTab (g);
}

void PageTabComponent::paintRecTab (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (W - 2, 0), (float) juce::jmax (H - 2, 0));
    if (isActive)
    {
        g.setColour (juce::Colour (recActiveColour));
        g.fillRoundedRectangle (r, 6.0f);
    }
    else
    {
        g.setColour (tabColour.withAlpha (isHovered ? 0.38f : 0.15f));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (tabColour.withAlpha (isHovered ? 1.0f : 0.85f));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }
    const auto font = owner.getBoldFont().withHeight (16.0f);
    const auto t = font.getStringWidthFloat (tabLabel);
    // Centres dot and label as one group: 9 for the dot, 6 of gap, then the text. On a tab 66 wide
    // with text 30 wide, the centre is 33 and the group 45, so the dot starts at 10.5 and the text
    // at 25.5.
    const auto d = (r.getWidth() * 0.5f + 1.0f) - (t + 15.0f) * 0.5f;
    g.setColour (isActive ? juce::Colours::white : tabColour);
    g.fillEllipse (d, (r.getHeight() * 0.5f + 1.0f) - 4.5f, 9.0f, 9.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (tabLabel, juce::Rectangle<float> (d + 15.0f, 0.0f, t + 1.0f, (float) H), juce::Justification::centredLeft, false);
}

PageTabComponent::Strip PageTabComponent::stripGeometry() const
{
    // On a 200 x 48 tab the badge takes 32 after an 8 margin, text starts at 48 and 144 is left.
    // The name gets all of it; below it the bars take the last 56, from 136 to 192, and the detail
    // text keeps 82 after a gap of 6. The clamps to zero and to the remaining width keep a tiny
    // tab from producing negative text widths.
    const auto W = getWidth(), H = getHeight();
    const auto cw = juce::jmax (W - 16, 0), ch = juce::jmax (H - 16, 0);
    const auto s = juce::jmin (cw, ch), rest = cw - s;
    const auto gap = juce::jmin (rest, 8);
    const auto textX = s + gap + 8;
    auto w = rest - gap;
    const auto nh = ch / 2, dh = ch - nh;
    Strip strip;
    strip.name = { (float) textX, 8.0f, (float) w, (float) nh };
    if (! peaks.empty())
    {
        const auto m = juce::jmin (w, 56);
        w -= m;
        strip.x0 = (float) (textX + w);
        strip.base = (float) (H > 16 ? H - 8 : 8);
        strip.step = (float) m / (float) peaks.size();
        // One pixel is the least a bar may be: 34 bars in 56 pixels give a step of about 1.65,
        // which would leave only 0.65 after the gap.
        strip.barWidth = juce::jmax (strip.step - 1.0f, 1.0f);
        strip.tallest = (float) (dh - 4);
        w -= juce::jmin (w, 6);
    }
    strip.detail = { (float) textX, (float) (nh + 8), (float) w, (float) dh };
    return strip;
}

void PageTabComponent::paintTrackTab (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    drawTopBarGroupBackground (g, getLocalBounds().toFloat(), isHovered ? 0.40f : 0.22f);
    // The same inset and square side as in stripGeometry; change both together or the text will no
    // longer clear the badge.
    const auto cw = juce::jmax (W - 16, 0), ch = juce::jmax (H - 16, 0);
    const auto s = juce::jmin (cw, ch);

    const juce::Rectangle<float> badge (8.0f, 8.0f, (float) s, (float) ch);
    g.setColour (tabColour.withAlpha (isActive ? 1.0f : 0.35f));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (isActive ? juce::Colours::black : juce::Colours::white);
    g.setFont (owner.getBoldFont().withHeight (18.0f));
    g.drawText (tabLabel, badge.toNearestInt(), juce::Justification::centred, false);

    const auto strip = stripGeometry();
    // An empty track shows its notice over the full inner height and returns, so stale peaks or
    // names are not drawn.
    if (isEmptyTrack)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
        g.setFont (owner.getBodyFont().withHeight (14.0f));
        g.drawText ("Empty Track", juce::Rectangle<float> (strip.name.getX(), 8.0f, strip.name.getWidth(), (float) ch),
                    juce::Justification::centredLeft, true);
        return;
    }

    g.setColour (juce::Colours::white);
    g.setFont (owner.getBodyFont().withHeight (14.0f));
    g.drawText (trackName, strip.name, juce::Justification::centredLeft, true);

    if (! peaks.empty())
    {
        g.setColour (juce::Colour (0xFFEADFD2).withAlpha ((isActive ? 1.0f : 0.65f) * 0.6f));
        for (size_t k = 0; k < peaks.size(); ++k)
        {
            // Silence still draws a one pixel line. On a 48 high tab a full bar is 12 high and
            // ends 2 above the base, spanning 26 to 38.
            const auto h = juce::jmax (juce::jlimit (0.0f, 1.0f, peaks[k]) * strip.tallest, 1.0f);
            g.fillRect (strip.x0 + (float) k * strip.step, strip.base - 2.0f - h, strip.barWidth, h);
        }
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xA6));
    g.setFont (owner.getLightFont().withHeight (12.5f));
    g.drawText (detailText, strip.detail, juce::Justification::centredLeft, true);
}
