/*
 * Sets the COMMENT tag of a finished FLAC file by loading its metadata blocks into memory, editing
 * the tag block and writing the blocks back. The file is untouched until that last step, so an
 * earlier failure leaves it as it was. Each failure puts its reason in the error text and returns
 * false.
 */
#include "plugin/files/export/encoders/FlacComment.h"

#include <FLAC/metadata.h>

#include <memory>

namespace
{
struct ChainDeleter
{
    void operator() (FLAC__Metadata_Chain* chain) const noexcept { FLAC__metadata_chain_delete (chain); }
};
struct IteratorDeleter
{
    void operator() (FLAC__Metadata_Iterator* iterator) const noexcept { FLAC__metadata_iterator_delete (iterator); }
};

// Asking for the status also resets it to OK inside the chain, so call this once per failure.
juce::String chainError (FLAC__Metadata_Chain* chain)
{
    return FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status (chain)];
}
} // namespace

bool storeFlacComment (const juce::File& file, const juce::String& comment, juce::String& error)
{
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain (FLAC__metadata_chain_new());
    // Declared after the chain, so it is destroyed first, while the chain it points into still
    // exists.
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> iterator (FLAC__metadata_iterator_new());
    if (chain == nullptr || iterator == nullptr)
    {
        error = "Out of memory while tagging " + file.getFullPathName();
        return false;
    }
    const auto path = file.getFullPathName();
    if (! FLAC__metadata_chain_read (chain.get(), path.toRawUTF8()))
    {
        error = "Could not read the FLAC tags of " + path + ": " + chainError (chain.get());
        return false;
    }

    FLAC__metadata_iterator_init (iterator.get(), chain.get());
    FLAC__StreamMetadata* tags = nullptr;
    do
    {
        if (FLAC__metadata_iterator_get_block_type (iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            tags = FLAC__metadata_iterator_get_block (iterator.get());
    } while (tags == nullptr && FLAC__metadata_iterator_next (iterator.get()));

    if (tags == nullptr)
    {
        tags = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
        // The search ended on the last block. From the first one, STREAMINFO, which must stay in
        // front, the new block becomes the second.
        FLAC__metadata_iterator_init (iterator.get(), chain.get());
        if (tags == nullptr || ! FLAC__metadata_iterator_insert_block_after (iterator.get(), tags))
        {
            // The chain owns the block only once the insert succeeds.
            if (tags != nullptr)
                FLAC__metadata_object_delete (tags);
            error = "Could not add a tag block to " + path;
            return false;
        }
    }

    FLAC__StreamMetadata_VorbisComment_Entry entry {};
    // The final false hands the entry's allocated text to the tag block instead of copying it, so
    // it is not freed here after success; the true before it drops further COMMENT entries.
    if (! FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, "COMMENT", comment.toRawUTF8())
        || ! FLAC__metadata_object_vorbiscomment_replace_comment (tags, entry, true, false))
    {
        error = "Could not set the comment of " + path;
        return false;
    }

    // With the padding merged at the end, a longer comment can use it up, and the audio need not
    // move.
    FLAC__metadata_chain_sort_padding (chain.get());
    if (! FLAC__metadata_chain_write (chain.get(), true, false))
    {
        error = "Could not write the FLAC tags of " + path + ": " + chainError (chain.get());
        return false;
    }
    return true;
}
