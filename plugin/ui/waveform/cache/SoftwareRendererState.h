#pragma once

#include <juce_graphics/juce_graphics.h>

// The software renderer's current state, for the fast paths that write its image directly.
namespace SoftwareRendererState
{
using State = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleListRegion = juce::RenderingHelpers::ClipRegions<State>::RectangleListRegion;

namespace detail
{
// The renderer keeps its current state behind a protected member; a pointer to it formed through
// a derived class reads it without changing anything.
struct Access : juce::LowLevelGraphicsSoftwareRenderer
{
    static State* of (juce::LowLevelGraphicsSoftwareRenderer& renderer) noexcept { return (renderer.*(&Access::stack)).operator->(); }
};
} // namespace detail

// The state when the context is the software renderer drawing into an ARGB image, else null.
inline State* of (juce::Graphics& g) noexcept
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return nullptr;
    auto* state = detail::Access::of (*renderer);
    return state != nullptr && state->image.getFormat() == juce::Image::ARGB ? state : nullptr;
}
} // namespace SoftwareRendererState
