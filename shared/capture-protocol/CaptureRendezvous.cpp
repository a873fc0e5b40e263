/*
 * Passes a port and a token between processes through a two-line text file. Writing prepares a
 * private folder, fills a temporary file beside the target and renames it into place, so a reader
 * opening the path finds either the previous contents or the complete new ones. Reading checks the
 * opened file through its descriptor and hands the bytes to the parser, which sets the outputs
 * only on success.
 */
#include "shared/capture-protocol/CaptureRendezvous.h"
#include "shared/platform/FolderRoots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

juce::File CaptureRendezvous::defaultFile()
{
    return FolderRoots::installed().userApplicationData.getChildFile ("Korvo Audio Capture").getChildFile ("rendezvous");
}

bool CaptureRendezvous::parse (const juce::String& text, int& port, juce::String& token)
{
    juce::StringArray lines;
    lines.addLines (text);
    if (lines.size() < 2)
        return false;

    const auto first = lines[0];
    int digits = 0;
    while (digits < first.length() && juce::CharacterFunctions::isDigit (first[digits]))
        ++digits;
    // Nine digits at most keep the value within an int before the range check: "50123abc" gives
    // 50123, while "abc" and a ten-digit number are refused.
    if (digits == 0 || digits > 9)
        return false;
    const int parsedPort = first.substring (0, digits).getIntValue();
    const auto parsedToken = lines[1].trim();
    if (parsedPort <= 0 || parsedPort > 65535 || parsedToken.isEmpty())
        return false;

    port = parsedPort;
    token = parsedToken;
    return true;
}

bool CaptureRendezvous::read (const juce::File& file, int& port, juce::String& token)
{
    const auto path = file.getFullPathName();
    // O_NONBLOCK keeps the open from waiting if the path names a FIFO, and O_NOFOLLOW refuses a
    // link as the last path component.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;

    struct stat st {};
    // Checking the descriptor rather than the path means the file examined is the one read. A size
    // below 4096 fits the buffer with a zero byte left over.
    bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_uid == ::geteuid() && st.st_size < 4096;
    char buffer[4096] {};
    ssize_t got = 0;
    if (ok)
    {
        got = ::read (fd, buffer, sizeof (buffer) - 1);
        ok = got > 0;
    }
    ::close (fd);
    return ok && parse (juce::String::fromUTF8 (buffer, (int) got), port, token);
}

bool CaptureRendezvous::write (const juce::File& file, int port, const juce::String& token, juce::String& error)
{
    const auto folder = file.getParentDirectory();
    const auto folderPath = folder.getFullPathName();
    if (! folder.getParentDirectory().createDirectory())
    {
        error = "could not create " + folder.getParentDirectory().getFullPathName();
        return false;
    }
    if (::mkdir (folderPath.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        error = "could not create " + folderPath;
        return false;
    }

    struct stat st {};
    // An existing folder got past mkdir, so its type and owner are checked here. lstat does not
    // follow a link, so a link in the folder's place fails S_ISDIR.
    if (::lstat (folderPath.toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::geteuid())
    {
        error = folderPath + " is not a folder of this user";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod (folderPath.toRawUTF8(), 0700) != 0)
    {
        error = "could not make " + folderPath + " private";
        return false;
    }

    // The process id keeps two writing processes off each other's temporary file. A leftover of
    // the same name is removed first, since O_EXCL would fail on it.
    const auto temp = folder.getChildFile ("." + file.getFileName() + "." + juce::String (::getpid()) + ".tmp");
    ::unlink (temp.getFullPathName().toRawUTF8());
    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = "could not create " + temp.getFullPathName();
        return false;
    }

    const auto text = (juce::String (port) + "\r\n" + token + "\r\n").toStdString();
    // A short write counts as failure, and the data is synced before the rename exposes it under
    // the final name.
    const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size() && ::fsync (fd) == 0;
    ::close (fd);
    if (! written || ::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        error = "could not write " + file.getFullPathName();
        return false;
    }
    return true;
}
