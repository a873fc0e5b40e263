#include "plugin/files/formats/CompressedStreamEnds.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <map>
#include <memory>
#include <set>

namespace CompressedStreamEnds
{
namespace
{
struct FlacClient
{
    FLAC__uint64 totalSamples = 0;
};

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
    // Metadata that cannot be read to its end (a file cut inside it) hides where the audio is, and
    // the framework's reader would give silence for all of it: such a file is not whole.
    const auto metadataRead = FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
    const auto state = FLAC__stream_decoder_get_state (decoder.get());
    if (! metadataRead || state == FLAC__STREAM_DECODER_END_OF_STREAM || state >= FLAC__STREAM_DECODER_OGG_ERROR)
        return false;
    if (client.totalSamples == 0)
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
    const auto size = stream.getTotalLength();
    const auto from = std::max<juce::int64> (0, size - tailBytes);
    stream.setPosition (from);
    const auto length = (long) (size - from);

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto* buffer = ogg_sync_buffer (&sync, length);
    const auto read = buffer != nullptr ? stream.read (buffer, (int) length) : -1;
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
        const auto step = ogg_sync_pageseek (&sync, &page);
        if (step == 0)
            break;
        if (step > 0)
        {
            pageFound = true;
            lastPageEnds = ogg_page_eos (&page) != 0;
            consumed += step;
        }
        else
        {
            consumed -= step;
        }
    }
    ogg_sync_clear (&sync);

    // Bytes left over after the last whole page are a page cut short.
    return ! pageFound || (lastPageEnds && consumed == length);
}

bool oggPagesAreUnbroken (const juce::File& file)
{
    constexpr int chunkBytes = 1 << 16;
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return false;

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    std::map<int, long> nextPageOfStream;
    auto pageFound = false, unbroken = true;
    while (unbroken)
    {
        auto* buffer = ogg_sync_buffer (&sync, chunkBytes);
        const auto read = buffer != nullptr ? stream.read (buffer, chunkBytes) : -1;
        if (read < 0 || ogg_sync_wrote (&sync, read) != 0)
        {
            unbroken = false;
            break;
        }
        if (read == 0)
            break;

        for (;;)
        {
            ogg_page page;
            const auto step = ogg_sync_pageseek (&sync, &page);
            if (step == 0)
                break;
            if (step < 0)
            {
                // Bytes before the first page are tolerated, as the decoder tolerates them.
                unbroken = ! pageFound;
                if (! unbroken)
                    break;
                continue;
            }
            pageFound = true;
            const auto serial = ogg_page_serialno (&page);
            const auto number = ogg_page_pageno (&page);
            const auto expected = nextPageOfStream.find (serial);
            if (expected != nextPageOfStream.end() && expected->second != number)
            {
                unbroken = false;
                break;
            }
            nextPageOfStream[serial] = number + 1;
        }
    }
    ogg_sync_clear (&sync);
    return unbroken;
}
namespace
{
// One link's headers, checked as libvorbisfile reads them: the first of its opening pages whose
// first packet is a Vorbis identification header names the stream, and that packet and the
// stream's next two go through libvorbis's own header reader.
class VorbisLinkHeaders
{
public:
    VorbisLinkHeaders()
    {
        ogg_stream_init (&stream, 0);
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }
    ~VorbisLinkHeaders()
    {
        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
        ogg_stream_clear (&stream);
    }

    // False once the link cannot open.
    bool add (ogg_page& page)
    {
        const auto serial = ogg_page_serialno (&page);
        if (ogg_page_bos (&page) != 0 && ! pastOpeningPages)
        {
            if (! serials.insert (serial).second)
                return failed = true, false;
            if (isVorbis)
                return true;
            ogg_stream_reset_serialno (&stream, serial);
            ogg_packet packet;
            if (ogg_stream_pagein (&stream, &page) != 0 || ogg_stream_packetout (&stream, &packet) != 1
                || vorbis_synthesis_idheader (&packet) == 0)
                return true;
            isVorbis = true;
            return readHeader (packet) && readHeaders();
        }
        pastOpeningPages = true;
        if (! isVorbis)
            return failed = true, false;
        if (complete() || serial != stream.serialno)
            return true;
        return ogg_stream_pagein (&stream, &page) == 0 && readHeaders();
    }

    bool complete() const noexcept { return headers == 3; }
    bool hasFailed() const noexcept { return failed; }

private:
    bool readHeaders()
    {
        while (! complete())
        {
            ogg_packet packet;
            const auto result = ogg_stream_packetout (&stream, &packet);
            if (result == 0)
                return true;
            if (result < 0 || ! readHeader (packet))
                return failed = true, false;
        }
        return true;
    }

    bool readHeader (ogg_packet& packet)
    {
        if (vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
            return failed = true, false;
        ++headers;
        return true;
    }

    ogg_stream_state stream {};
    vorbis_info info {};
    vorbis_comment comment {};
    std::set<int> serials;
    bool isVorbis = false, pastOpeningPages = false, failed = false;
    int headers = 0;

    JUCE_DECLARE_NON_COPYABLE (VorbisLinkHeaders)
};
} // namespace

bool oggVorbisLinksOpen (const juce::File& file)
{
    constexpr int chunkBytes = 1 << 16;
    constexpr juce::int64 firstPageWithin = 1 << 16;
    juce::FileInputStream input (file);
    if (input.failedToOpen())
        return true;

    enum class Verdict { undecided, opens, refused };
    auto verdict = Verdict::undecided;
    juce::int64 skipped = 0;
    bool pageFound = false, previousWasOpening = true;
    auto firstLink = std::make_unique<VorbisLinkHeaders>();
    std::unique_ptr<VorbisLinkHeaders> link;

    // The verdict on one more page.
    const auto take = [&] (ogg_page& page) {
        const bool opening = ogg_page_bos (&page) != 0;
        if (opening && ! previousWasOpening)
        {
            // A later link: only one after a Vorbis first link reaches the leaking path.
            if (firstLink != nullptr && ! firstLink->complete())
                return Verdict::opens;
            if (link != nullptr && ! link->complete())
                return Verdict::refused;
            firstLink.reset();
            link = std::make_unique<VorbisLinkHeaders>();
        }
        previousWasOpening = opening;
        // A first link that cannot open fails before any later one is read.
        if (firstLink != nullptr)
            return firstLink->add (page) ? Verdict::undecided : Verdict::opens;
        if (! link->add (page))
            return Verdict::refused;
        return Verdict::undecided;
    };

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    while (verdict == Verdict::undecided)
    {
        auto* buffer = ogg_sync_buffer (&sync, chunkBytes);
        const auto read = buffer != nullptr ? input.read (buffer, chunkBytes) : -1;
        if (read <= 0 || ogg_sync_wrote (&sync, read) != 0)
            break;
        for (ogg_page page; verdict == Verdict::undecided;)
        {
            const auto step = ogg_sync_pageseek (&sync, &page);
            if (step == 0)
                break;
            if (step < 0)
                skipped += pageFound ? 0 : -step;
            else
                pageFound = true, verdict = take (page);
        }
        if (! pageFound && skipped >= firstPageWithin)
            verdict = Verdict::opens;
    }
    ogg_sync_clear (&sync);
    // A last link that ends before its headers do.
    if (verdict == Verdict::undecided)
        verdict = link != nullptr && ! link->complete() ? Verdict::refused : Verdict::opens;
    return verdict == Verdict::opens;
}
} // namespace CompressedStreamEnds
