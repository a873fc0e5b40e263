/*
 * Follows named shared memory sections through creating, opening, dropping the name and releasing,
 * with the creator and the opener as two region objects in one process. Helpers look under
 * /dev/shm directly, so the presence of a name is judged apart from what the class reports. The
 * order of calls matters throughout: an opener has to map the section while its name still exists,
 * and after that the memory lives as long as some view of it does.
 */
#include "shared/ipc/SharedMemoryRegion.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace
{
// The process id and a 64-bit random number keep names apart between parallel runs and from
// sections that an earlier run left behind. The generator is static, so each call goes on with its
// sequence instead of seeding again.
std::string freshName (const char* letter)
{
    static std::mt19937_64 random { std::random_device {}() };
    return "/kvt.test" + std::to_string (::getpid()) + "." + std::to_string (random()) + letter;
}

bool existsInTheSystem (const std::string& name)
{
    // Linux shows POSIX shared memory as files in /dev/shm; systemName supplies the slash that
    // joins the two parts.
    struct stat info {};
    return ::stat (("/dev/shm" + SharedMemoryRegion::systemName (name)).c_str(), &info) == 0;
}

mode_t modeOf (const std::string& name)
{
    struct stat info {};
    EXPECT_EQ (::stat (("/dev/shm" + SharedMemoryRegion::systemName (name)).c_str(), &info), 0);
    // The mask drops the file type bits, so the result compares directly with an octal mode such
    // as 0600.
    return info.st_mode & 07777;
}

// What a region must report when it holds nothing, be it after a refused call or after release.
// The handle is -1 because 0 is a valid descriptor.
void expectEmpty (const SharedMemoryRegion& region)
{
    EXPECT_EQ (region.getView(), nullptr);
    EXPECT_EQ (region.getSize(), 0u);
    EXPECT_TRUE (region.getName().empty());
    EXPECT_EQ (region.getMappingHandle(), -1);
    EXPECT_FALSE (region.ownsMappingHandle());
}
} // namespace

TEST (SharedMemoryRegion, SystemNamesKeepOnlyPortableCharacters)
{
    // Replacement works byte by byte: in the third case the colon gives one underscore and the
    // two-byte \xc3\xa9 gives two, hence three at the end. A missing leading slash is added, and
    // any later slash is replaced.
    const std::pair<std::string, std::string> cases[] = {
        { "/kvt.0123456789abcdef01234567i", "/kvt.0123456789abcdef01234567i" },
        { "kvb.Ab-9_z", "/kvb.Ab-9_z" },
        { "/a b/c:\xc3\xa9", "/a_b_c___" },
        { "//..", "/_.." },
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ (SharedMemoryRegion::systemName (given), expected) << given;
}

TEST (SharedMemoryRegion, CreatorAndOpenerShareMemoryThatOutlivesTheName)
{
    const auto name = freshName ("i");
    SharedMemoryRegion creator;
    ASSERT_TRUE (creator.createNew (name, 4096));
    EXPECT_TRUE (creator.ownsMappingHandle());
    EXPECT_GE (creator.getMappingHandle(), 0);
    EXPECT_EQ (modeOf (name), 0600u);

    SharedMemoryRegion opener;
    ASSERT_TRUE (opener.openExisting (name, 4096));
    // A mapping outlives its descriptor, so the opener has a view and yet no handle.
    EXPECT_EQ (opener.getMappingHandle(), -1);
    EXPECT_FALSE (opener.ownsMappingHandle());
    EXPECT_EQ (opener.getName(), name);

    // On the creating side this drops the descriptor and the name together, so it may come only
    // after the opener has mapped the section.
    creator.closeMappingHandle();
    EXPECT_FALSE (existsInTheSystem (name)) << "the name goes once the peer holds its view";
    EXPECT_EQ (creator.getMappingHandle(), -1);

    // Six bytes: five letters and the terminating zero that the string comparison needs.
    std::memcpy (creator.getView(), "stems", 6);
    EXPECT_STREQ (static_cast<const char*> (opener.getView()), "stems");

    opener.closeMappingHandle();   // changes nothing on the opening side
    EXPECT_NE (opener.getView(), nullptr);

    creator.release();
    expectEmpty (creator);
    EXPECT_STREQ (static_cast<const char*> (opener.getView()), "stems");
    opener.release();
    // Repeated on purpose: releasing an empty region must change nothing.
    opener.release();
    expectEmpty (opener);
}

// The opening side may drop the name as soon as it holds its view, so that a creator that dies
// before it hears so leaves nothing behind.
TEST (SharedMemoryRegion, TheOpenerCanRemoveTheNameAndTheMemoryStaysShared)
{
    const auto name = freshName ("r");
    SharedMemoryRegion creator, opener;
    ASSERT_TRUE (creator.createNew (name, 4096));
    ASSERT_TRUE (opener.openExisting (name, 4096));
    EXPECT_TRUE (SharedMemoryRegion::removeName (name));
    EXPECT_FALSE (existsInTheSystem (name));
    EXPECT_FALSE (SharedMemoryRegion::removeName (name)) << "a name already gone";
    EXPECT_FALSE (SharedMemoryRegion::removeName ({}));

    std::memcpy (opener.getView(), "ring", 5);
    EXPECT_STREQ (static_cast<const char*> (creator.getView()), "ring");
    // The name is already gone here, so release has to cope with that and still leave the opener's
    // view intact.
    creator.release();
    expectEmpty (creator);
    EXPECT_STREQ (static_cast<const char*> (opener.getView()), "ring");
}

TEST (SharedMemoryRegion, ANameInUseIsNeverSharedByAccident)
{
    const auto name = freshName ("v");
    SharedMemoryRegion first;
    ASSERT_TRUE (first.createNew (name, 64));
    // A marker that would be lost if the second createNew cleared or replaced the existing
    // section.
    static_cast<char*> (first.getView())[0] = 'k';

    SharedMemoryRegion second;
    EXPECT_FALSE (second.createNew (name, 64));
    expectEmpty (second);
    EXPECT_TRUE (existsInTheSystem (name));
    EXPECT_EQ (static_cast<char*> (first.getView())[0], 'k');

    // The name is fresh, so the refusal can only come from the view that the region already holds.
    EXPECT_FALSE (first.createNew (freshName ("d"), 64)) << "a record with a view takes no second one";
    first.release();
    EXPECT_FALSE (existsInTheSystem (name)) << "a creator that never handed over removes its section";
}

TEST (SharedMemoryRegion, OpeningRefusesMissingMisSizedAndForeignSections)
{
    SharedMemoryRegion region;
    EXPECT_FALSE (region.openExisting (freshName ("b"), 64));
    expectEmpty (region);

    const auto name = freshName ("o");
    SharedMemoryRegion creator;
    ASSERT_TRUE (creator.createNew (name, 8192));
    // The size has to match exactly: 4096 would fit inside the 8192 bytes and is refused all the
    // same, as is 8193, one byte too many.
    for (const std::uint64_t wrongSize : { std::uint64_t { 0 }, std::uint64_t { 4096 }, std::uint64_t { 8193 } })
    {
        EXPECT_FALSE (region.openExisting (name, wrongSize)) << wrongSize;
        expectEmpty (region);
    }
    EXPECT_FALSE (SharedMemoryRegion().createNew (freshName ("o"), 0));

    if (::geteuid() != 0)
        GTEST_SKIP() << "a section of another user needs the superuser to make";

    // Name and size are right this time, and permission bits do not stop the superuser, so only
    // the section's owner is left as a ground for refusal.
    ASSERT_EQ (::fchown (creator.getMappingHandle(), 65534, 65534), 0);
    EXPECT_FALSE (region.openExisting (name, 8192));
    expectEmpty (region);
}
