/*
 * Grabs the X screen into an image, drives the pointer and keyboard through xdotool, and finds
 * areas of an image by colour. Each grab opens and closes its own display connection, so no state
 * is kept between calls. The box searches share one scanning template and differ only in the test
 * they apply to a pixel. Programs go through run(), which waits for their output before returning.
 */
#include "ui/support/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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
        // The image is created uncleared because the loops below write every pixel.
        image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // The flows grab the screen many times a step: a server's usual 32-bit pixels are read
        // straight from the image, and only other layouts pixel by pixel through Xlib.
        const auto direct = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xFF0000
                            && shot->green_mask == 0xFF00 && shot->blue_mask == 0xFF;
        for (int y = 0; y < attributes.height; ++y)
        {
            auto* line = pixels.getLinePointer (y);
            // Rows are found by bytes_per_line, since a server may pad them beyond width times 4.
            const auto* source = shot->data + static_cast<std::ptrdiff_t> (y) * shot->bytes_per_line;
            for (int x = 0; x < attributes.width; ++x)
            {
                std::uint32_t value = 0;
                if (direct)
                    std::memcpy (&value, source + 4 * x, 4);
                else
                    value = static_cast<std::uint32_t> (XGetPixel (shot, x, y));
                // For example, the value 0xFA3E2D gives red 0xFA, green 0x3E and blue 0x2D.
                reinterpret_cast<juce::PixelRGB*> (line + x * pixels.pixelStride)
                    ->setARGB (0xFF, static_cast<juce::uint8> ((value >> 16) & 0xFF), static_cast<juce::uint8> ((value >> 8) & 0xFF),
                               static_cast<juce::uint8> (value & 0xFF));
            }
        }
        // This frees the pixel data along with the structure, so it must follow the last read from
        // shot.
        XDestroyImage (shot);
    }
    XCloseDisplay (display);
    return image;
}

bool XScreen::savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so without the deletion a new picture would
    // land behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// An empty result means either that the program did not start or that it printed nothing. Output
// is read before the wait for exit, because a program that fills its pipe cannot finish until
// someone reads it.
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
    // The anchors keep the search from matching names that merely contain this one. The tool
    // prints one id per line, and no match gives an empty array.
    const auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + name + "$" }).trim());
    return ids.isEmpty() ? juce::String() : ids[0].trim();
}

namespace
{
// Match sees each pixel as 0xRRGGBB, alpha left out.
template <typename Match>
std::optional<juce::Rectangle<int>> boxWhere (const juce::Image& image, juce::Rectangle<int> within, Match match)
{
    // Clipping to the image keeps the raw line reads in bounds; an area wholly outside it becomes
    // empty and yields no box.
    within = within.getIntersection (image.getBounds());
    // The extremes make the first match set all four edges. Since x is never negative, right still
    // being -1 afterwards means nothing matched.
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The flows search whole screenshots many times a step: RGB ones are read straight from their
    // lines, other images through each pixel's colour.
    const auto rgb = image.getFormat() == juce::Image::RGB;
    for (int y = within.getY(); y < within.getBottom(); ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        for (int x = within.getX(); x < within.getRight(); ++x)
        {
            juce::uint32 value = 0;
            if (rgb)
            {
                const auto* p = reinterpret_cast<const juce::PixelRGB*> (line + x * pixels.pixelStride);
                value = ((juce::uint32) p->getRed() << 16) | ((juce::uint32) p->getGreen() << 8) | p->getBlue();
            }
            else
            {
                value = pixels.getPixelColour (x, y).getARGB() & 0xFFFFFFu;
            }
            if (match (value))
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    // Right and bottom are exclusive, hence the + 1: matches at (4, 2) and (9, 5) give a box 6
    // wide and 4 high.
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

std::optional<juce::Rectangle<int>> XScreen::boxOfColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> within)
{
    // The alpha must go, because boxWhere passes values without it and an opaque colour would
    // never compare equal.
    const auto rgb = colour.getARGB() & 0xFFFFFFu;
    return boxWhere (image, within, [rgb] (juce::uint32 c) { return c == rgb; });
}

std::optional<juce::Rectangle<int>> XScreen::boxNotOfColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> within)
{
    const auto rgb = colour.getARGB() & 0xFFFFFFu;
    return boxWhere (image, within, [rgb] (juce::uint32 c) { return c != rgb; });
}

// Accepts dark, nearly neutral colours: (30, 33, 36) passes with a spread of 6, (40, 30, 30) fails
// with 10, and (53, 53, 53) is too bright.
bool XScreen::isBackdrop (juce::Colour c)
{
    const auto lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
    const auto hi = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
    // Dimmed by an overlay it only grows darker.
    return hi <= 52 && hi - lo <= 6;
}

std::optional<juce::Rectangle<int>> XScreen::boxNotOfBackdrop (const juce::Image& image, juce::Rectangle<int> within)
{
    return boxWhere (image, within, [] (juce::uint32 c) { return ! isBackdrop (juce::Colour (0xFF000000u | c)); });
}
} // namespace korvo::test
