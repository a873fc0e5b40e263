/*
 * Computes the bar's rectangles from its inputs alone, without touching a component. The pill is
 * placed first, then the centred tabs; groups and metronome are then fitted between the two.
 */
#include "plugin/ui/pages/topbar/TopBarLayout.h"

TopBarLayout TopBarLayout::compute (const Inputs& in)
{
    TopBarLayout l;
    const auto W = in.width, H = in.height;

    // A label 62 wide gives a pill of 120: 8 of padding, a 70 text area, 8 of gap and 34 for the
    // button and its margin.
    const auto pillWidth = juce::roundToInt (in.stopLabelWidth + 58.0f);
    const auto metronomeW = metronomeWidth (in.metronomeSteps);
    const auto metronomeTop = juce::jmin (juce::jmax (H - 60, 0), 3);

    l.stopPill = { (float) (W - pillWidth - 20), (float) ((H - 32) / 2), (float) pillWidth, 32.0f };
    const auto pillX = (int) l.stopPill.getX(), pillY = (int) l.stopPill.getY();
    const auto stopX = (int) (l.stopPill.getX() + l.stopPill.getWidth()) - 34;
    l.stopButton = { stopX, (H - 26) / 2, 26, 26 };
    l.stopTextArea = { (float) (pillX + 8), (float) pillY, (float) juce::jmax (stopX - (pillX + 8) - 8, 0), 32.0f };
    l.stopHotspot = { pillX, pillY, juce::jmax (stopX - pillX, 0), 32 };

    std::array<int, 3> widths {};
    auto total = 0, present = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        // Two buttons make 90: 15 at either end, two of 20 and 20 between them. An absent group
        // takes no gap.
        widths[i] = in.groupButtons[i] > 0 ? 40 * in.groupButtons[i] + 10 : 0;
        if (widths[i] > 0)
        {
            total += widths[i] + (present > 0 ? 10 : 0);
            ++present;
        }
    }

    // 256 is arrow 22, gap 6, tab 200, gap 6, arrow 22. At width 1484 it starts at 614 and ends at
    // 870.
    const auto C = (W - 256) / 2;
    l.recTab = { C - 86, 8, 66, 48 };
    l.prevArrow = { C, 21, 22, 22 };
    const auto X = C + 28;
    l.trackTab = { X, 8, 200, 48 };
    l.nextArrow = { X + 206, 21, 22, 22 };
    const auto R = in.hasNextButton ? X + 228 : X + 200;
    l.tabsRight = R;

    // With the tabs ending at 870, the pill at 1344 and groups totalling 190, the first group
    // starts at 1012. When space runs out the maximum keeps it at the tabs' edge.
    auto g = juce::jmax (R, R + (pillX - total - R) / 2);
    const auto groupY = (H - 32) / 2;
    for (size_t i = 0; i < 3; ++i)
    {
        if (widths[i] == 0)
            continue;
        l.groupAreas[i] = { (float) g, (float) groupY, (float) widths[i], 32.0f };
        for (int k = 0; k < in.groupButtons[i]; ++k)
            l.groupButtons[i][(size_t) k] = { g + 15 + 40 * k, groupY + 3, 20, 20 };
        g += widths[i] + 10;
    }

    const auto metronomeX = in.iconButtonsVisible ? 20 : juce::jmax (R, R + (pillX - metronomeW - R) / 2);
    l.metronome = { metronomeX, metronomeTop, metronomeW, 60 };
    return l;
}
