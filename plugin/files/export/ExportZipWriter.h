#pragma once

#include <juce_core/juce_core.h>

#include <memory>

struct zip;

// Packs finished export files into one archive of stored entries beside its target. The archive
// is built as a hidden temporary file in the target's folder and moved onto the target only once
// it is complete, so an existing target is replaced only by a whole archive. Entries past 4 GiB,
// or at offsets past it, get zip64 records. Entry names are relative to the archive's root: a
// name that could reach outside the folder it is unpacked into is refused.
//
// One thread at a time; no locks. After its first failure the writer refuses everything.
class ExportZipWriter
{
public:
    // Always returns a writer; one whose temporary archive could not be made has failed already.
    static std::unique_ptr<ExportZipWriter> open (const juce::File& target);

    ~ExportZipWriter();

    ExportZipWriter (const ExportZipWriter&) = delete;
    ExportZipWriter& operator= (const ExportZipWriter&) = delete;

    // Adds the file's bytes as they are, read when the archive is written; a source whose length
    // changes before then fails the archive.
    bool addFile (const juce::File& source, const juce::String& entryName);

    // Writes the archive and moves it onto the target.
    bool finish();

    bool hasFailed() const noexcept { return failed; }
    bool isFinished() const noexcept { return finished; }
    const juce::File& getTemporaryFile() const noexcept { return tempFile; }
    // The reason of the first failure.
    const juce::String& getErrorText() const noexcept { return errorText; }

    // Whether a name may stand as an entry: relative, with "/" between its parts, no part empty,
    // "." or "..", and no control characters.
    static bool isSafeEntryName (const juce::String& name);

    struct SourceState;

private:
    ExportZipWriter() = default;

    bool ensureStarted();
    bool fail (const juce::String& text);
    void discardArchive() noexcept;

    juce::File target;
    juce::File tempFile;
    zip* archive = nullptr;
    bool started = false;
    bool failed = false;
    bool finished = false;
    juce::String errorText;
    // Set by an entry's reader while the archive is written; the first one names the failure.
    std::shared_ptr<juce::String> sourceFailure;
};
