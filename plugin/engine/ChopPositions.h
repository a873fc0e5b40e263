#pragma once

// Maps a chop position in percent of the audio to a sample index in [0, length]; a
// non-finite percent maps to 0 so that a corrupt position never indexes outside the audio.
int percentToSampleIndex (double percent, int length) noexcept;
