/*
 * Holds the drawings as constant text compiled into the program, with a helper that gives a
 * drawing's length. The raw string form lets the SVG keep its double quotes unescaped. Each array
 * ends in a null, so it can be read as a C string, as the panel does with the empty-state drawing,
 * or by pointer and length.
 */
#pragma once

#include <cstddef>

// The chop edit panel's drawings, as SVG text.
namespace ChopEditArt
{
// Shown while no chop is edited: a bar-code with a caption line under it, 156 x 23 units.
inline constexpr char emptyStateSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="156" height="23" viewBox="0 0 156 23"><path fill="#FEC67D" d="M2 1h1.5v13h-1.5z M5 1h2v13h-2z M8 1h1v13h-1z M10 1h1.5v13h-1.5z M12.5 1h3v13h-3z M17 1h1v13h-1z M19 1h2v13h-2z M23.5 1h1v13h-1z M26 1h1v13h-1z M29.5 1h1v13h-1z M31.5 1h1v13h-1z M33.5 1h3v13h-3z M39 1h1v13h-1z M41.5 1h1v13h-1z M44 1h1.5v13h-1.5z M48 1h1v13h-1z M50 1h3v13h-3z M55 1h3v13h-3z M59.5 1h1v13h-1z M62 1h1.5v13h-1.5z M64.5 1h3v13h-3z M68.5 1h3v13h-3z M72.5 1h3v13h-3z M77 1h2v13h-2z M81.5 1h1.5v13h-1.5z M85.5 1h3v13h-3z M91 1h1.5v13h-1.5z M94.5 1h1v13h-1z M97 1h1v13h-1z M99 1h3v13h-3z M104 1h3v13h-3z M109.5 1h1.5v13h-1.5z M113.5 1h1.5v13h-1.5z M116 1h1v13h-1z M119.5 1h1v13h-1z M122.5 1h1v13h-1z M126 1h2v13h-2z M129 1h1v13h-1z M132 1h1.5v13h-1.5z M135.5 1h3v13h-3z M141 1h3v13h-3z M146.5 1h1v13h-1z M148.5 1h1.5v13h-1.5z M30 17.5h3v4h-3z M34 17.5h5v4h-5z M41.5 17.5h6v4h-6z M48.5 17.5h6v4h-6z M57 17.5h5v4h-5z M63 17.5h6v4h-6z M70 17.5h4v4h-4z M76.5 17.5h3v4h-3z M80.5 17.5h3v4h-3z M84.5 17.5h5v4h-5z M90.5 17.5h4v4h-4z M95.5 17.5h6v4h-6z M102.5 17.5h3v4h-3z M106.5 17.5h6v4h-6z M113.5 17.5h5v4h-5z M119.5 17.5h6v4h-6z"/></svg>)svg";

inline constexpr char pencilSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14"><path fill="#F8CA96" d="M10.2 0.6l3.2 3.2-8.6 8.6-4.1 0.9 0.9-4.1z M9 3l2 2 1-1-2-2z"/></svg>)svg";

// Wider than high, unlike the square pencil and cross: fitted to a square area without keeping its
// proportions, it would look squeezed.
inline constexpr char checkSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="23" height="18" viewBox="0 0 23 18"><path fill="#4BDE80" d="M1 9.5l2.8-2.8 4.7 4.7 10.7-10.7 2.8 2.8-13.5 13.5z"/></svg>)svg";

inline constexpr char crossSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18"><path fill="#F8CA96" d="M1 3.8l2.8-2.8 5.2 5.2 5.2-5.2 2.8 2.8-5.2 5.2 5.2 5.2-2.8 2.8-5.2-5.2-5.2 5.2-2.8-2.8 5.2-5.2z"/></svg>)svg";

// Leaves out the closing null, so an array made from "abc" has n = 4 and gives 3. The parameter is
// a reference to an array, so a plain pointer does not compile.
template <size_t n>
constexpr size_t svgSize (const char (&)[n]) noexcept { return n - 1; }
} // namespace ChopEditArt
