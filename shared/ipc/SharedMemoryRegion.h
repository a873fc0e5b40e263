#pragma once

#include <cstdint>
#include <string>

// One view of a named shared-memory section (POSIX shm). One side creates the section and owns
// its handle; the other opens it by name, keeps only its view and drops the handle at once.
// Sections are private to this user: created with mode 0600 and never over an existing name,
// and only opened when this user owns them and they have exactly the expected size. Once the
// creator has dropped its handle the name is gone from the system, so the section lives on only
// through the views.
class SharedMemoryRegion
{
public:
    SharedMemoryRegion() = default;
    ~SharedMemoryRegion();

    SharedMemoryRegion (const SharedMemoryRegion&) = delete;
    SharedMemoryRegion& operator= (const SharedMemoryRegion&) = delete;

    // The opening side; the record must be empty. Fails (leaving the record empty) when no
    // section has that name, when it belongs to another user or is not exactly bytes long.
    bool openExisting (const std::string& sectionName, std::uint64_t bytes);

    // The creating side; fails when the record holds a view or a section of that name exists.
    bool createNew (const std::string& sectionName, std::uint64_t bytes);

    // Drops the creator's handle and the section's name; the view stays mapped.
    void closeMappingHandle();

    // Unmaps the view, drops a handle still owned (and with it the name) and empties the name.
    void release();

    void* getView() const noexcept { return view; }
    std::uint64_t getSize() const noexcept { return size; }
    const std::string& getName() const noexcept { return name; }
    int getMappingHandle() const noexcept { return mapping; }
    bool ownsMappingHandle() const noexcept { return ownsMapping; }

    // Removes a section's name from the system, whoever created it; views stay mapped. False when
    // no section had that name.
    static bool removeName (const std::string& sectionName);

    // The name given to the system: a leading '/' followed by the given name with every character
    // outside [A-Za-z0-9._-] (and any further '/') replaced by '_'.
    static std::string systemName (const std::string& sectionName);

private:
    void* view = nullptr;
    std::uint64_t size = 0;
    std::string name;
    int mapping = -1;
    bool ownsMapping = false;
};
