#pragma once

#include <juce_core/juce_core.h>

// Whether a compressed file still holds the end of its stream. A decoder that runs out of input
// stops quietly, so a file cut in transfer would otherwise import shortened. Each check answers
// true when the file cannot tell (no announced length), so only a proven cut is refused.
namespace CompressedStreamEnds
{
// The STREAMINFO block announces the number of samples: the metadata must read to its end and
// the last of those samples must be reachable.
bool flacReachesItsAnnouncedEnd (const juce::File& file);

// A whole Ogg stream (Vorbis or Opus) ends on a complete page that carries the end-of-stream flag.
bool oggEndsOnItsLastPage (const juce::File& file);

// From its first page on, every byte of an Ogg file belongs to a page and no stream skips a page
// number. A hole (a run of bytes overwritten, say) makes the decoder lose its place and search
// the file again for every block after it, which takes minutes, and the audio across the hole
// is lost anyway. Reads the whole file, a block at a time; false when it cannot be read.
bool oggPagesAreUnbroken (const juce::File& file);
// In a chained Ogg Vorbis file, every link after the first begins with the three Vorbis headers
// of one of its streams, readable in order, with no serial number twice among its first pages.
// libvorbisfile refuses a file whose later link does not, and leaks the list of that link's
// serial numbers as it does, so such a file is refused before it is opened. Files whose first
// page is not within the first 64 KB (where libvorbisfile looks for it), and Ogg files whose
// first link is not Vorbis, never reach that path: true for them.
bool oggVorbisLinksOpen (const juce::File& file);
} // namespace CompressedStreamEnds
