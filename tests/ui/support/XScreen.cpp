#include "ui/support/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <juce_core/juce_core.h>

#include <algorithm>

namespace korvo::test
{
juce::Image XScreen::grab()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    auto* shot = XGetImage (display, root, 0, 0, static_cast<unsigned> (attributes.width),
                            static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
    juce::Image image;
    if (shot != nullptr)
    {
        image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto value = XGetPixel (shot, x, y);
                pixels.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> ((value >> 16) & 0xFF),
                                                           static_cast<juce::uint8> ((value >> 8) & 0xFF),
                                                           static_cast<juce::uint8> (value & 0xFF)));
            }
        XDestroyImage (shot);
    }
    XCloseDisplay (display);
    return image;
}

bool XScreen::savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::String XScreen::run (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return output;
}

void XScreen::xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    run (command);
}

juce::String XScreen::findWindow (const juce::String& name)
{
    const auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + name + "$" }).trim());
    return ids.isEmpty() ? juce::String() : ids[0].trim();
}

namespace
{
template <typename Match>
std::optional<juce::Rectangle<int>> boxWhere (const juce::Image& image, juce::Rectangle<int> within, Match match)
{
    within = within.getIntersection (image.getBounds());
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (match (pixels.getPixelColour (x, y)))
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

std::optional<juce::Rectangle<int>> XScreen::boxOfColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> within)
{
    const auto argb = colour.withAlpha (1.0f).getARGB();
    return boxWhere (image, within, [argb] (juce::Colour c) { return c.withAlpha (1.0f).getARGB() == argb; });
}

std::optional<juce::Rectangle<int>> XScreen::boxNotOfColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> within)
{
    const auto argb = colour.withAlpha (1.0f).getARGB();
    return boxWhere (image, within, [argb] (juce::Colour c) { return c.withAlpha (1.0f).getARGB() != argb; });
}

bool XScreen::isBackdrop (juce::Colour c)
{
    const auto lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
    const auto hi = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
    // Dimmed by an overlay it only grows darker.
    return hi <= 52 && hi - lo <= 6;
}

std::optional<juce::Rectangle<int>> XScreen::boxNotOfBackdrop (const juce::Image& image, juce::Rectangle<int> within)
{
    return boxWhere (image, within, [] (juce::Colour c) { return ! isBackdrop (c); });
}
} // namespace korvo::test
