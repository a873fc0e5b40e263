/*
 * Finds which name in an import path is not valid UTF-8 and words the refusal around it. The whole
 * path is tested first, then the file's own name, then the folders above it from the innermost
 * outwards.
 */
#include "plugin/jobs/import/ImportFileName.h"

#include "shared/ipc/WellFormedUtf8.h"

#include <cstring>
#include <string>

namespace ImportFileName
{
namespace
{
juce::String shown (const std::string& bytes)
{
    // Bad bytes are replaced first, because fromUTF8 expects valid UTF-8.
    const auto text = withMalformedUtf8Replaced (bytes.data(), bytes.size());
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}
} // namespace

juce::String refusalFor (const juce::String& path)
{
    // The text's bytes as the file system takes them.
    const std::string bytes (path.toRawUTF8());
    if (isWellFormedUtf8 (bytes.data(), bytes.size()))
        return {};

    const auto slash = bytes.find_last_of ('/');
    const auto name = slash == std::string::npos ? bytes : bytes.substr (slash + 1);
    const auto reason = " is not UTF-8 text, so a saved session could not find the file again.";
    if (! isWellFormedUtf8 (name.data(), name.size()))
        return "\"" + shown (name) + "\" cannot be imported: its name" + reason
               + " Rename the file and import it again.";

    // The name is sound, so one of the folders above it is not.
    auto folder = bytes.substr (0, slash);
    // With a bad B in /A/B/C/x.wav, folder shrinks from /A/B/C to /A/B and the second round names
    // B. Running out of slashes also returns, so the loop ends.
    for (;;)
    {
        const auto cut = folder.find_last_of ('/');
        const auto folderName = cut == std::string::npos ? folder : folder.substr (cut + 1);
        if (! isWellFormedUtf8 (folderName.data(), folderName.size()) || cut == std::string::npos)
            return "\"" + shown (name) + "\" cannot be imported: the name of its folder \"" + shown (folderName) + "\"" + reason
                   + " Rename the folder and import the file again.";
        folder.resize (cut);
    }
}
} // namespace ImportFileName
