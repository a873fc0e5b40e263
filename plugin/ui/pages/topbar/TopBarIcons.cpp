/*
 * Builds the top bar's drawings from SVG text at run time. Text goes through parse to a drawable,
 * and pair makes two recoloured copies of one white drawing for the idle and hover looks. Shapes
 * with a fixed look, such as the disabled chevrons and the stop button, carry their colours in the
 * text and skip the recolouring. A drawing that fails to parse ends up as a null pointer, so users
 * of the result must allow for null.
 */
#include "plugin/ui/pages/topbar/TopBarIcons.h"

#include "KorvoAssets.h"

namespace
{
// Supplies the outer element, so a body passed in holds shapes only, drawn on a 24 x 24 grid.
juce::String svg24 (const juce::String& body)
{
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)svg" + body + "</svg>";
}

juce::String gearSvg()
{
    juce::String bars;
    // Eight copies of one tooth turned about the centre (12, 12) in steps of 45 degrees, from 0 to
    // 315.
    for (int i = 0; i < 8; ++i)
        bars << "<rect x=\"10.75\" y=\"1.5\" width=\"2.5\" height=\"5\" rx=\"1.2\" fill=\"#FFFFFF\" transform=\"rotate(" << (i * 45)
             << " 12 12)\"/>";
    return svg24 (bars + R"svg(<circle cx="12" cy="12" r="6" fill="none" stroke="#FFFFFF" stroke-width="2.5"/>)svg");
}

const juce::String globeSvg = svg24 (R"svg(<g fill="none" stroke="#FFFFFF" stroke-width="1.7"><circle cx="12" cy="12" r="8.6"/>)svg"
                                     R"svg(<ellipse cx="12" cy="12" rx="3.7" ry="8.6"/><path d="M3.4 12H20.6M5 7H19M5 17H19"/></g>)svg");
const juce::String folderSvg = svg24 (R"svg(<path fill="#FFFFFF" d="M3.5 5 a1.5 1.5 0 0 1 1.5 -1.5 h4.6 a1.5 1.5 0 0 1 1.2 0.6 l1.2 1.6 h7 )svg"
                                      R"svg(a1.5 1.5 0 0 1 1.5 1.5 v11 a1.5 1.5 0 0 1 -1.5 1.5 h-14 a1.5 1.5 0 0 1 -1.5 -1.5 z"/>)svg");
const juce::String exportSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="13" height="13" viewBox="0 0 13 13">)svg"
                               R"svg(<path fill="#FFFFFF" d="M6.5 0.6L10 4.1L9 5.1L7.2 3.3V8.6H5.8V3.3L4 5.1L3 4.1Z"/>)svg"
                               R"svg(<path fill="#FFFFFF" d="M0.8 7.5H2.2V10.6Q2.2 11.2 2.8 11.2H10.2Q10.8 11.2 10.8 10.6V7.5H12.2V10.8Q12.2 12.4 10.6 12.4H2.4Q0.8 12.4 0.8 10.8Z"/></svg>)svg";
const juce::String saveSvg = svg24 (R"svg(<g fill="none" stroke="#FFFFFF" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round">)svg"
                                    R"svg(<path d="M4.5 4.5 h11.5 l3.5 3.5 v11.5 h-15 z"/><path d="M8 4.5 v5 h7 v-5"/><rect x="7.5" y="13" width="9" height="6.5"/></g>)svg");
const juce::String projectsSvg = svg24 (R"svg(<g fill="none" stroke="#FFFFFF" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round">)svg"
                                        R"svg(<rect x="4" y="9" width="16" height="11" rx="1.5"/><path d="M6.5 6 h11"/><path d="M9 3 h6"/></g>)svg");

// The path must be an open line, since it is stroked and not filled. The colour is a parameter
// because the grey version is used as parsed, while the white one is recoloured.
juce::String chevronSvg (const char* path, const char* colour)
{
    return svg24 (juce::String (R"svg(<path fill="none" stroke=")svg") + colour + R"svg(" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round" d=")svg"
                  + path + R"svg("/>)svg");
}

// The gradient has a single stop, so the ring comes out in one flat colour. Both arguments are
// pasted in as attribute values and must be colours SVG understands.
juce::String stopSvg (const char* ring, const char* square)
{
    return juce::String (R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="35" height="35" viewBox="0 0 35 35">)svg"
                         R"svg(<defs><linearGradient id="ring"><stop offset="0" stop-color=")svg")
           + ring + R"svg("/></linearGradient></defs><circle cx="17.5" cy="17.5" r="17" fill="none" stroke="url(#ring)" stroke-width="1"/>)svg"
           + R"svg(<rect x="11" y="11" width="13" height="13" rx="1" fill=")svg" + square + R"svg("/></svg>)svg";
}

std::unique_ptr<juce::Drawable> parse (const juce::String& text)
{
    if (auto xml = juce::parseXML (text))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// Works on a copy, so one parsed drawing can serve several colours. Just the pure white parts
// change, which is why the line art passed here is drawn in #FFFFFF.
std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable* source, juce::uint32 colour)
{
    if (source == nullptr)
        return nullptr;
    auto copy = source->createCopy();
    copy->replaceColour (juce::Colours::white, juce::Colour (colour));
    return copy;
}

TopBarIcons::Pair pair (const juce::String& text, juce::uint32 normal, juce::uint32 over)
{
    // Parsed once and then copied twice. If parsing fails, both halves of the pair are null.
    const auto white = parse (text);
    return { recoloured (white.get(), normal), recoloured (white.get(), over) };
}
} // namespace

TopBarIcons TopBarIcons::load()
{
    TopBarIcons icons;
    icons.settings = pair (gearSvg(), cream, gold);
    icons.capture = pair (globeSvg, cream, gold);
    icons.captureOpen = recoloured (parse (globeSvg).get(), peach);
    icons.import = pair (folderSvg, cream, gold);
    icons.exportIcon = pair (exportSvg, cream, gold);
    icons.save = pair (saveSvg, cream, gold);
    icons.projects = pair (projectsSvg, cream, gold);
    // The idle chevron is white at alpha 0x99, which is 60 %, and the hover one is fully opaque.
    icons.previous = pair (chevronSvg ("M15 5 L8 12 L15 19", "#FFFFFF"), 0x99FFFFFF, 0xFFFFFFFF);
    icons.next = pair (chevronSvg ("M9 5 L16 12 L9 19", "#FFFFFF"), 0x99FFFFFF, 0xFFFFFFFF);
    icons.previousDisabled = parse (chevronSvg ("M15 5 L8 12 L15 19", "#5A5A5A"));
    icons.nextDisabled = parse (chevronSvg ("M9 5 L16 12 L9 19", "#5A5A5A"));
    icons.stopEnabled = parse (stopSvg ("#F6D394", "#E5B56C"));
    icons.stopDisabled = parse (stopSvg ("#DBCBCB", "#B6A8A9"));
    // The size is passed with the data, so the text needs no terminating zero.
    icons.wordmark = parse (juce::String::fromUTF8 (KorvoAssets::ProductLettering_svg, KorvoAssets::ProductLettering_svgSize));
    return icons;
}
