#include "plugin/files/export/ExportZipWriter.h"

#include "plugin/files/DiskFull.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// What one entry's reader needs while libzip writes the archive. libzip owns it through the
// source and frees it with the source.
struct ExportZipWriter::SourceState
{
    juce::File file;
    juce::String entryName;
    juce::int64 length = 0;
    time_t modified = 0;
    std::unique_ptr<juce::FileInputStream> input;
    juce::int64 bytesRead = 0;
    zip_error_t error {};
    std::shared_ptr<juce::String> failure;

    void noteFailure (const juce::String& text, int zipCode)
    {
        if (failure != nullptr && failure->isEmpty())
            *failure = text;
        zip_error_set (&error, zipCode, 0);
    }
};

namespace
{
juce::String randomTempName()
{
    juce::Random random;
    const auto value = (juce::uint32) random.nextInt();
    return ".kb" + juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8) + ".kbzip";
}

juce::String zipErrorText (zip* archive)
{
    return archive == nullptr ? juce::String ("no archive") : juce::String (zip_error_strerror (zip_get_error (archive)));
}

zip_int64_t readEntry (void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto& state = *static_cast<ExportZipWriter::SourceState*> (userdata);
    const auto name = state.file.getFileName();

    switch (command)
    {
        case ZIP_SOURCE_OPEN:
            state.input = std::make_unique<juce::FileInputStream> (state.file);
            state.bytesRead = 0;
            if (state.input->failedToOpen() || state.input->getStatus().failed())
            {
                state.noteFailure ("Could not open " + name + " to add it to the zip: "
                                       + state.input->getStatus().getErrorMessage(),
                                   ZIP_ER_OPEN);
                state.input.reset();
                return -1;
            }
            return 0;

        case ZIP_SOURCE_READ:
        {
            if (state.input == nullptr)
                return -1;
            const auto wanted = (int) std::min<zip_uint64_t> (length, 1u << 20);
            const auto got = state.input->read (data, wanted);
            if (got < 0 || state.input->getStatus().failed())
            {
                state.noteFailure ("Could not read " + name + " while adding it to the zip: "
                                       + state.input->getStatus().getErrorMessage(),
                                   ZIP_ER_READ);
                return -1;
            }
            state.bytesRead += got;
            const bool atEnd = got == 0;
            if (state.bytesRead > state.length || (atEnd && state.bytesRead != state.length))
            {
                state.noteFailure (name + " changed while it was being added to the zip.", ZIP_ER_INCONS);
                return -1;
            }
            return got;
        }

        case ZIP_SOURCE_CLOSE:
            state.input.reset();
            return 0;

        case ZIP_SOURCE_STAT:
        {
            auto* stat = static_cast<zip_stat_t*> (data);
            zip_stat_init (stat);
            stat->size = (zip_uint64_t) state.length;
            stat->mtime = state.modified;
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof (zip_stat_t);
        }

        case ZIP_SOURCE_ERROR:
            return zip_error_to_data (&state.error, data, length);

        case ZIP_SOURCE_FREE:
            zip_error_fini (&state.error);
            delete &state;
            return 0;

        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap (ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                   ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);

        default:
            zip_error_set (&state.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}
} // namespace

std::unique_ptr<ExportZipWriter> ExportZipWriter::open (const juce::File& target)
{
    std::unique_ptr<ExportZipWriter> writer (new ExportZipWriter());
    writer->target = target;
    writer->sourceFailure = std::make_shared<juce::String>();
    writer->tempFile = target.getParentDirectory().getChildFile (randomTempName());

    const auto path = writer->tempFile.getFullPathName();
    ::unlink (path.toRawUTF8());
    // A fresh file of our own: nothing planted under the name is followed or reused.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        writer->tempFile = juce::File();
        writer->fail ("The zip could not be created next to " + target.getFullPathName() + ".");
        return writer;
    }
    ::close (fd);
    return writer;
}

ExportZipWriter::~ExportZipWriter()
{
    discardArchive();
    if (! finished && tempFile != juce::File())
        tempFile.deleteFile();
}

void ExportZipWriter::discardArchive() noexcept
{
    if (archive != nullptr)
        zip_discard (archive);
    archive = nullptr;
    started = false;
}

bool ExportZipWriter::fail (const juce::String& text)
{
    if (errorText.isEmpty())
        errorText = text;
    failed = true;
    return false;
}

bool ExportZipWriter::ensureStarted()
{
    if (failed || tempFile == juce::File())
        return false;
    if (started)
        return true;

    int code = 0;
    archive = zip_open (tempFile.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
    {
        zip_error_t error;
        zip_error_init_with_code (&error, code);
        const juce::String text (zip_error_strerror (&error));
        zip_error_fini (&error);
        return fail ("The zip could not be started: " + text + ".");
    }
    started = true;
    return true;
}

bool ExportZipWriter::isSafeEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar ('\\'))
        return false;
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return ! name.endsWithChar ('/');
}

bool ExportZipWriter::addFile (const juce::File& source, const juce::String& entryName)
{
    if (! ensureStarted())
        return false;

    const auto name = source.getFileName();
    const auto entry = entryName.replaceCharacter ('\\', '/');
    if (! isSafeEntryName (entry))
        return fail ("Could not add " + name + " to the zip: the entry name \"" + entry
                     + "\" is not a plain relative name");

    juce::FileInputStream probe (source);
    if (probe.failedToOpen() || probe.getStatus().failed())
        return fail ("Could not open " + name + " to add it to the zip: " + probe.getStatus().getErrorMessage());

    auto* state = new SourceState();
    state->file = source;
    state->entryName = entry;
    state->length = probe.getTotalLength();
    state->modified = (time_t) (source.getLastModificationTime().toMilliseconds() / 1000);
    state->failure = sourceFailure;
    zip_error_init (&state->error);

    zip_source_t* zipSource = zip_source_function (archive, readEntry, state);
    if (zipSource == nullptr)
    {
        zip_error_fini (&state->error);
        delete state;
        return fail ("Could not add " + name + " to the zip: " + zipErrorText (archive));
    }

    const auto index = zip_file_add (archive, entry.toRawUTF8(), zipSource, ZIP_FL_ENC_UTF_8);
    if (index < 0)
    {
        zip_source_free (zipSource);
        return fail ("Could not add " + name + " to the zip: " + zipErrorText (archive));
    }
    if (zip_set_file_compression (archive, (zip_uint64_t) index, ZIP_CM_STORE, 0) != 0
        || zip_file_set_mtime (archive, (zip_uint64_t) index, state->modified, 0) != 0)
        return fail ("Could not add " + name + " to the zip: " + zipErrorText (archive));
    return true;
}

bool ExportZipWriter::finish()
{
    if (! ensureStarted())
        return false;

    if (zip_close (archive) != 0)
    {
        const auto reason = sourceFailure->isNotEmpty() ? *sourceFailure : zipErrorText (archive);
        // The space is looked at while the partial archive still takes it up.
        const auto folder = tempFile.getParentDirectory();
        const bool full = sourceFailure->isEmpty()
                          && (DiskFull::isNoRoomError (zip_error_code_system (zip_get_error (archive))) || DiskFull::volumeIsFull (folder));
        discardArchive();
        if (full)
            return fail (DiskFull::message ("zip", folder));
        return fail (sourceFailure->isNotEmpty() ? reason : "The zip's directory could not be written: " + reason);
    }
    archive = nullptr;
    started = false;

    // An archive without entries is not written at all: the move below then fails.
    if (::rename (tempFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail ("The finished zip could not be moved to " + target.getFullPathName() + ".");
    finished = true;
    return true;
}
