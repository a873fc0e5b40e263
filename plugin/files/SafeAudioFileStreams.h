#pragma once

#include "plugin/files/SafeFileInputStream.h"
#include "plugin/files/StatusTrackingOutputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Every audio file read on a worker thread and every audio file written goes through these, so
// that a failure is never mistaken for silence or a complete file.
namespace SafeAudioFileStreams
{
// Tries the formats that claim the file's extension first, then every format on the same
// stream. None when no format reads it, or when its stream failed while the reader was made.
// The stop request of the calling worker thread applies as well as the abort check.
std::unique_ptr<juce::AudioFormatReader> createSafeReaderFor (juce::AudioFormatManager& formats,
                                                              const juce::File& file,
                                                              std::function<bool()> abortCheck);

// True when the reader sits on a guarded stream that has latched a failure: whatever it read
// must be thrown away.
bool readerStreamFailed (const juce::AudioFormatReader& reader);

// Appends to an existing file, as the framework's file stream does: delete it first for a fresh
// one. None when the file cannot be opened for writing.
std::unique_ptr<StatusTrackingOutputStream> makeStatusTrackingStream (const juce::File& file, bool* failedFlag, bool* noRoomFlag = nullptr);
} // namespace SafeAudioFileStreams
