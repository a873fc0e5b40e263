/*
 * Tests the end of a compressed file without decoding it all: FLAC by seeking to the last
 * announced sample, Ogg by splitting the file's tail into pages. Whatever keeps a check from being
 * made, such as a file that does not open, counts as a whole file.
 */
#include "plugin/files/CompressedStreamEnds.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

#include <memory>

namespace CompressedStreamEnds
{
namespace
{
struct FlacClient
{
    // Zero stands for an unknown length, both when the stream says so and when no stream info
    // arrives.
    FLAC__uint64 totalSamples = 0;
};

// The decoder cannot be set up without a write callback. The samples are of no use here, but it
// must answer "continue" for the seek to go on.
FLAC__StreamDecoderWriteStatus ignoreSamples (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
{
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void takeStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacClient*> (client)->totalSamples = metadata->data.stream_info.total_samples;
}

void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
{
}

struct FlacDecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const noexcept { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

bool flacReachesItsAnnouncedEnd (const juce::File& file)
{
    std::unique_ptr<FLAC__StreamDecoder, FlacDecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        return true;

    FlacClient client;
    if (FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), ignoreSamples, takeStreamInfo,
                                        ignoreError, &client)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return true;
    // Reading the metadata is what calls takeStreamInfo, so the total is known only after this
    // call.
    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()) || client.totalSamples == 0)
        return true;

    // The seek decodes the frame that holds the sample: it fails when that frame is missing or cut.
    const auto reached = FLAC__stream_decoder_seek_absolute (decoder.get(), client.totalSamples - 1);
    FLAC__stream_decoder_finish (decoder.get());
    return reached;
}

bool oggEndsOnItsLastPage (const juce::File& file)
{
    // An Ogg page is at most 65307 bytes, so the tail holds the last whole page.
    constexpr juce::int64 tailBytes = 2 * 65536;
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return true;
    // A file shorter than the tail is read from its start.
    const auto size = stream.getTotalLength();
    const auto from = std::max<juce::int64> (0, size - tailBytes);
    stream.setPosition (from);
    const auto length = (long) (size - from);

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto* buffer = ogg_sync_buffer (&sync, length);
    const auto read = buffer != nullptr ? stream.read (buffer, (int) length) : -1;
    // The sync state owns the buffer, so each way out from here on has to clear it.
    if (read != (int) length || ogg_sync_wrote (&sync, length) != 0)
    {
        ogg_sync_clear (&sync);
        return true;
    }

    long consumed = 0;
    auto pageFound = false, lastPageEnds = false;
    for (;;)
    {
        ogg_page page;
        // A positive step is the size of a whole page, a negative one the number of bytes skipped
        // to look for the next page, and zero means that more data is needed than the tail holds.
        const auto step = ogg_sync_pageseek (&sync, &page);
        if (step == 0)
            break;
        if (step > 0)
        {
            pageFound = true;
            // Overwritten by each page, so the value left at the end is that of the last whole
            // page.
            lastPageEnds = ogg_page_eos (&page) != 0;
            consumed += step;
        }
        else
        {
            // The step is negative, so this adds the skipped bytes. For a tail of 10000 bytes with
            // 3000 skipped and pages of 4000 and 3000, consumed ends at 10000. With the last 1000
            // bytes cut off, the tail is 9000, consumed stops at 7000 and the file is refused.
            consumed -= step;
        }
    }
    ogg_sync_clear (&sync);

    // Bytes left over after the last whole page are a page cut short.
    return ! pageFound || (lastPageEnds && consumed == length);
}
} // namespace CompressedStreamEnds
