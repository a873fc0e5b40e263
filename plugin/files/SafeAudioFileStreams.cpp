/*
 * Finds a reader for an audio file and opens files for writing, both on streams that remember a
 * failure. The search for a reader makes two passes: each format that accepts the file gets a
 * newly opened stream, then one shared stream is offered to the formats in turn. Both passes use
 * tryFormat, whose outcome ends the search or lets it go on.
 */
#include "plugin/files/SafeAudioFileStreams.h"

#include <optional>

namespace SafeAudioFileStreams
{
namespace
{
    // A value when the search ends here: the checked reader (which then owns the stream), or
    // none when the stream failed. Empty when the format refused a healthy stream.
    std::optional<std::unique_ptr<juce::AudioFormatReader>> tryFormat (juce::AudioFormat& format,
                                                                        std::unique_ptr<SafeFileInputStream>& stream)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), false));

        if (reader != nullptr)
        {
            // The reader deletes its input stream when it goes, so the pointer must let go here or
            // the stream would be deleted twice.
            stream.release();

            if (readerStreamFailed (*reader))
                reader.reset();

            return reader;
        }

        if (stream->hasFailed())
            return std::unique_ptr<juce::AudioFormatReader>();

        return std::nullopt;
    }
} // namespace

std::unique_ptr<juce::AudioFormatReader> createSafeReaderFor (juce::AudioFormatManager& formats,
                                                              const juce::File& file,
                                                              std::function<bool()> abortCheck)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<SafeFileInputStream> (file, abortCheck);

        if (stream->hasFailed())
            continue;

        // This tests the optional, not the reader inside it: a null reader from a failed stream
        // also ends the search, and only a plain refusal goes on to the next format.
        if (auto outcome = tryFormat (*format, stream))
            return std::move (*outcome);
    }

    auto stream = std::make_unique<SafeFileInputStream> (file, std::move (abortCheck));

    if (stream->hasFailed())
        return nullptr;

    const auto start = stream->getPosition();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        if (auto outcome = tryFormat (*formats.getKnownFormat (i), stream))
            return std::move (*outcome);

        // A format that refused the stream may have read part of it, so the next one must start
        // from the same place.
        stream->setPosition (start);
    }

    return nullptr;
}

bool readerStreamFailed (const juce::AudioFormatReader& reader)
{
    auto* stream = dynamic_cast<const SafeFileInputStream*> (reader.input);
    return stream != nullptr && stream->hasFailed();
}

std::unique_ptr<StatusTrackingOutputStream> makeStatusTrackingStream (const juce::File& file, bool* failedFlag, bool* noRoomFlag)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 0x8000);

    if (stream->getStatus().failed())
        return nullptr;

    return std::make_unique<StatusTrackingOutputStream> (std::move (stream), failedFlag, noRoomFlag);
}
} // namespace SafeAudioFileStreams
