/*
 * Creates or opens a named POSIX shared-memory section and keeps it mapped read-write for the life
 * of the object or until release. Both ways in require an empty object and set its members only
 * once the mapping has succeeded. The creator keeps the descriptor and with it the duty to remove
 * the name, while the opener closes its descriptor immediately. Teardown unmaps the view first and
 * then drops whatever handle is still owned.
 */
#include "shared/ipc/SharedMemoryRegion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace
{
bool isPortableNameCharacter (char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
           || c == '_' || c == '-';
}

bool fitsTheAddressSpace (std::uint64_t bytes)
{
    // The length is passed to ftruncate as off_t and to mmap as size_t, so it must fit both; mmap
    // rejects a zero length.
    return bytes > 0 && bytes <= static_cast<std::uint64_t> (std::numeric_limits<off_t>::max())
           && bytes <= static_cast<std::uint64_t> (std::numeric_limits<size_t>::max());
}
} // namespace

SharedMemoryRegion::~SharedMemoryRegion()
{
    release();
}

std::string SharedMemoryRegion::systemName (const std::string& sectionName)
{
    std::string result = "/";
    const size_t start = (! sectionName.empty() && sectionName[0] == '/') ? 1 : 0;
    // "/a/b c" becomes "/a_b_c". Distinct names can meet in one system name, as "a b" and "a_b"
    // do.
    for (size_t i = start; i < sectionName.size(); ++i)
        result += isPortableNameCharacter (sectionName[i]) ? sectionName[i] : '_';
    return result;
}

bool SharedMemoryRegion::removeName (const std::string& sectionName)
{
    return ! sectionName.empty() && ::shm_unlink (systemName (sectionName).c_str()) == 0;
}

bool SharedMemoryRegion::openExisting (const std::string& sectionName, std::uint64_t bytes)
{
    if (view != nullptr || ! fitsTheAddressSpace (bytes))
        return false;

    const auto sysName = systemName (sectionName);
    const int fd = ::shm_open (sysName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;

    // Another user's section, or one of another size (a mapping past its end would fault), is
    // never taken for ours.
    struct stat info {};
    void* mapped = MAP_FAILED;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid()
        && static_cast<std::uint64_t> (info.st_size) == bytes)
        mapped = ::mmap (nullptr, static_cast<size_t> (bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

    ::close (fd);

    if (mapped == MAP_FAILED)
        return false;

    view = mapped;
    size = bytes;
    name = sectionName;
    // The descriptor is already closed; the mapping alone keeps the section alive for this side.
    mapping = -1;
    ownsMapping = false;
    return true;
}

bool SharedMemoryRegion::createNew (const std::string& sectionName, std::uint64_t bytes)
{
    if (view != nullptr || ! fitsTheAddressSpace (bytes))
        return false;

    const auto sysName = systemName (sectionName);
    const int fd = ::shm_open (sysName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;

    void* mapped = MAP_FAILED;
    // fchmod sets the exact mode whatever the umask removed at creation. A new section has length
    // zero, so it must be sized before it is mapped; the added bytes read as zero.
    if (::fchmod (fd, 0600) == 0 && ::ftruncate (fd, static_cast<off_t> (bytes)) == 0)
        mapped = ::mmap (nullptr, static_cast<size_t> (bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

    if (mapped == MAP_FAILED)
    {
        ::close (fd);
        ::shm_unlink (sysName.c_str());
        // The name was removed again, as a leftover would make O_EXCL refuse the next attempt.
        return false;
    }

    view = mapped;
    size = bytes;
    name = sectionName;
    mapping = fd;
    ownsMapping = true;
    return true;
}

void SharedMemoryRegion::closeMappingHandle()
{
    // An opener never gets past this test, so it cannot remove the creator's name; a repeated call
    // does nothing.
    if (! ownsMapping || mapping < 0)
        return;

    ::close (mapping);
    ::shm_unlink (systemName (name).c_str());
    mapping = -1;
    ownsMapping = false;
}

void SharedMemoryRegion::release()
{
    if (view != nullptr)
    {
        ::munmap (view, static_cast<size_t> (size));
        view = nullptr;
        size = 0;
    }

    // Must come before the name is cleared, because the unlink derives the system name from it.
    closeMappingHandle();
    name.clear();
}
