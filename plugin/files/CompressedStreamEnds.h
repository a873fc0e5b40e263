#pragma once

#include <juce_core/juce_core.h>

// Whether a compressed file still holds the end of its stream. A decoder that runs out of input
// stops quietly, so a file cut in transfer would otherwise import shortened. Each check answers
// true when the file cannot tell (no announced length), so only a proven cut is refused.
namespace CompressedStreamEnds
{
// The STREAMINFO block announces the number of samples: the last of them must be reachable.
bool flacReachesItsAnnouncedEnd (const juce::File& file);

// A whole Ogg stream (Vorbis or Opus) ends on a complete page that carries the end-of-stream flag.
bool oggEndsOnItsLastPage (const juce::File& file);
} // namespace CompressedStreamEnds
