/*
 * Tests writing, reading and listing project files against real folders under a temporary root.
 * Files are made either through writeProjectFile or as raw text and bytes, which lets a test store
 * content that a normal save would not produce. They are then read back in up to three ways:
 * readProjectFile loads the whole state, readProjectInfo takes a summary from the outer element,
 * and readListedProjectInfo adds the reason a project cannot be opened. Several tests check that
 * opening and listing agree on that reason. The store works on the same root, so it sees every
 * session folder a test creates there.
 */
#include "core/TemporaryRoots.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/files/projects/ProjectStore.h"
#include "state/ManyNamesDocument.h"
#include "support/FullDiskChild.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvo::test
{
class ProjectFileTest : public testing::Test
{
protected:
    juce::File session (int number) { return root.getChildFile ("Session " + juce::String (number)); }

    // A project file as another session saved it; only its outer element matters to the list.
    juce::File writeSummary (int number, const juce::String& name, const juce::String& savedAt, const juce::String& body = {})
    {
        juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PLUGINSTATE version=\"1\" projectName=\"" + name + "\"";
        // An empty time leaves the attribute out altogether, which is how a test gets a project
        // that has no saved date.
        if (savedAt.isNotEmpty())
            text << " projectSavedAt=\"" << savedAt << "\"";
        text << ">" << body << "</PLUGINSTATE>";
        return TemporaryRoots::makeFile (ProjectFile::projectFileIn (session (number)), text, 0644);
    }

    static juce::ValueTree stateTree()
    {
        juce::ValueTree state ("PLUGINSTATE");
        state.setProperty ("version", 1, nullptr);
        state.appendChild (juce::ValueTree ("ParameterState"), nullptr);
        state.appendChild (juce::ValueTree ("InternalState"), nullptr);
        return state;
    }

    // The order of these three members matters: root is built from folders and store from root,
    // and members are initialised in the order they are declared.
    TemporaryRoots folders;
    juce::File root = folders.roots.temporary.getChildFile ("projects");
    ProjectStore store { root, ProjectStore::sessionFolderPrefix };
};

TEST_F (ProjectFileTest, WrittenNamesAreTrimmedAndCutAndTheFileReadsBackWhole)
{
    struct Case { juce::String requested; juce::String stored; };
    // The cases save into one session in turn, so each write also replaces an existing project. A
    // name of spaces alone is empty once trimmed and gets the default name, and 60 characters are
    // cut to 48.
    for (const auto& c : { Case { "  Demo  ", "Demo" }, Case { "   ", "Untitled Project" },
                           Case { juce::String::repeatedString ("n", 60), juce::String::repeatedString ("n", 48) } })
    {
        ASSERT_TRUE (session (12345).createDirectory());
        // The track text is 170 characters long and must come back cut to 160.
        ASSERT_TRUE (ProjectFile::writeProjectFile (session (12345), c.requested, juce::String::repeatedString ("t", 170), stateTree()).wasOk());
        const auto info = ProjectFile::readProjectInfo (ProjectFile::projectFileIn (session (12345)));
        ASSERT_TRUE (info.valid);
        EXPECT_EQ (info.projectName, c.stored);
        EXPECT_EQ (info.projectTracks.length(), 160);
        EXPECT_EQ (info.sessionNumber, 12345);
        // The saved time is taken from the clock during the write, so it is compared with a margin
        // of five seconds.
        EXPECT_LE (std::abs (info.savedAtMillis - juce::Time::currentTimeMillis()), 5000);
    }

    juce::ValueTree back;
    ASSERT_TRUE (ProjectFile::readProjectFile (session (12345), back).wasOk());
    EXPECT_TRUE (back.hasType ("PLUGINSTATE"));
    EXPECT_TRUE (back.getChildWithName ("InternalState").isValid());
    EXPECT_FALSE (session (12345).findChildFiles (juce::File::findFiles, false).size() > 1) << "no temporary file is left";

    // The folder of session 23456 was never created. The write has to report that instead of
    // making the folder itself.
    EXPECT_EQ (ProjectFile::writeProjectFile (session (23456), "x", {}, stateTree()).getErrorMessage(),
               "Session folder does not exist: " + session (23456).getFullPathName());
}

TEST_F (ProjectFileTest, ACrashOrAFullDiskDuringASaveLeavesTheLastSavedProjectWholeAndSaysSo)
{
    ASSERT_TRUE (session (12345).createDirectory());
    ASSERT_TRUE (ProjectFile::writeProjectFile (session (12345), "Kept", {}, stateTree()).wasOk());
    const auto file = ProjectFile::projectFileIn (session (12345));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // The same 200 is passed to the full disk helper below, so the project already on disk is
    // known to be larger than that figure.
    ASSERT_GT (before.getSize(), 200u);

    // The new state carries a title of 5000 characters, so a file that was replaced even in part
    // could not equal the old one.
    auto bigger = stateTree();
    juce::ValueTree title ("ReelTitleTree");
    title.setProperty ("reelTitle", juce::String::repeatedString ("x", 5000), nullptr);
    bigger.getChildWithName ("InternalState").appendChild (title, nullptr);
    for (const auto& c : fullDiskCases)
    {
        SCOPED_TRACE (c.name);
        // The callback returns true when the save failed, and the helper turns that or the crash
        // into the outcome each case expects.
        EXPECT_EQ (saveInChildWithFullDisk (200, c.crash,
                                            [&] { return ProjectFile::writeProjectFile (session (12345), "Bigger", {}, bigger).failed(); }),
                   c.expected);
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        // The whole content is compared, because a matching project name alone would not show
        // damage further down the file.
        EXPECT_EQ (after, before);
        EXPECT_EQ (ProjectFile::readProjectInfo (file).projectName, "Kept");
    }

    // With room again the save replaces the project whole.
    ASSERT_TRUE (ProjectFile::writeProjectFile (session (12345), "Bigger", {}, bigger).wasOk());
    juce::ValueTree back;
    ASSERT_TRUE (ProjectFile::readProjectFile (session (12345), back).wasOk());
    EXPECT_EQ (back.getChildWithName ("InternalState").getChildWithName ("ReelTitleTree")["reelTitle"].toString().length(), 5000);
}

TEST_F (ProjectFileTest, OnlySessionFoldersWithAFiveDigitNumberCount)
{
    struct Case { const char* name; int number; };
    // Zero means the folder is not a session. The prefix must match in case and be followed by
    // exactly five digits and nothing else: 5 is too short, 100000 has six digits and 12345x has a
    // trailing letter.
    for (auto c : { Case { "Session 12345", 12345 }, Case { "Session 5", 0 }, Case { "Session 12345x", 0 }, Case { "session 12345", 0 },
                    Case { "Session 100000", 0 }, Case { "Session 99999", 99999 }, Case { "Session ", 0 } })
        EXPECT_EQ (ProjectFile::sessionNumberOfFolder (root.getChildFile (c.name), ProjectStore::sessionFolderPrefix), c.number) << c.name;
}

// A file that cannot be opened is listed with the reason, by the time it was written when it
// gives no summary; a folder that is not a session's is left out.
TEST_F (ProjectFileTest, TheListIsNewestFirstAndLeavesOutWhatIsNotASession)
{
    writeSummary (11111, "Old", "2026-01-01T10:00:00.000Z");
    writeSummary (22222, "Tie low", "2026-03-01T10:00:00.000Z");
    writeSummary (33333, "Tie high", "2026-03-01T10:00:00.000Z");
    const auto undated = writeSummary (44444, "Undated", {});
    // Months count from zero in juce::Time, so this is 15 January, which places the undated
    // project between 1 February and 1 January. The gap of two weeks or more keeps the order the
    // same in every time zone, as this time is local and the saved ones are UTC.
    undated.setLastModificationTime (juce::Time (2026, 0, 15, 0, 0));
    // Only the body is broken. The outer element still gives the name and the date, so the project
    // is sorted by its saved time and listed with a reason.
    writeSummary (55555, "Damaged body", "2026-02-01T10:00:00.000Z", "<InternalState><unclosed");
    // Month 1 is February, so this file sorts between 1 March and 1 February by its modification
    // time.
    TemporaryRoots::makeFile (ProjectFile::projectFileIn (session (66666)), "<NOTASTATE/>", 0644)
        .setLastModificationTime (juce::Time (2026, 1, 15, 0, 0));
    // One digit does not make a session number, so this folder must not appear in the list below.
    TemporaryRoots::makeFile (root.getChildFile ("Session 5/Project.korvoproject"), "<PLUGINSTATE/>", 0644);

    juce::StringArray names;
    // Each project becomes its number, its name and, if it cannot be opened, the reason in
    // brackets. The two spaces after 66666 in the expected text come from its empty name.
    for (const auto& project : store.listProjects())
        names.add (juce::String (project.sessionNumber) + " " + project.projectName
                   + (project.unreadableReason.isEmpty() ? juce::String() : " (" + project.unreadableReason + ")"));
    // The two projects saved at the same moment are ordered by the higher session number first, so
    // 33333 comes before 22222.
    EXPECT_EQ (names.joinIntoString (","), "33333 Tie high,22222 Tie low,66666  (The document is not a project),"
                                           "55555 Damaged body (The document is not well-formed XML),44444 Undated,11111 Old");

    juce::ValueTree tree;
    const auto path = ProjectFile::projectFileIn (session (55555)).getFullPathName();
    EXPECT_EQ (ProjectFile::readProjectFile (session (55555), tree).getErrorMessage(), "The document is not well-formed XML (" + path + ")");
    EXPECT_EQ (ProjectFile::readProjectFile (session (77777), tree).getErrorMessage(),
               "Project file does not exist: " + ProjectFile::projectFileIn (session (77777)).getFullPathName());
}

TEST_F (ProjectFileTest, AHugeFileIsRefusedUnreadAndItsSummaryReadsOnlyTheHead)
{
    const auto file = writeSummary (12345, "Huge", "2026-01-01T10:00:00.000Z");
    // Growing the file fills the new part with zero bytes, so it ends up one byte over the limit
    // while its head still holds a complete outer element.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), ProjectFile::maxFileBytes + 1);

    juce::ValueTree tree;
    EXPECT_EQ (ProjectFile::readProjectFile (session (12345), tree).getErrorMessage(), "Project file is too large: " + file.getFullPathName());
    EXPECT_FALSE (tree.isValid());
    EXPECT_EQ (ProjectFile::readProjectInfo (file).projectName, "Huge");
    const auto listed = ProjectFile::readListedProjectInfo (file);
    EXPECT_EQ (listed.projectName, "Huge");
    EXPECT_EQ (listed.unreadableReason, "The file is too large to be a project");
}

// Texts that once hung the framework's XML parser or made it read past its buffer, saved as
// project files: opening one and listing it both end at once, with the project refused.
TEST_F (ProjectFileTest, HostileProjectFilesAreRefusedAtOnceWhenOpenedAndListed)
{
    const std::string parserHang = "<?xml version=\"1ng=\"UTF-8\"?>\n<SavedChopsTree version=\"1\"><SavedChop id=\"3\" s0\" enco"
                                   "<?xml version?>hhhtionPoint2.5\" ecrsion>s<ParaSaved";
    // This one is well formed, but its outer element runs past 70000 characters. The summary gives
    // up on it, while a read of the whole file opens it.
    const std::string overlongAttribute = "<?xml version=\"1.0\"?>\n<PLUGINSTATE projectName=\"" + std::string (70000, 'x') + "\"/>";
    struct Case
    {
        const char* what;
        std::string bytes;
        // Whether readProjectInfo finds a valid summary, which can be so even when the body is
        // damaged.
        bool listed;
        // Whether the whole file is accepted. It defaults to false because only one case opens.
        bool opens = false;
    };
    // The text with a zero byte is given an explicit length, since a string built from the bare
    // literal would end at that byte.
    const Case cases[] = {
        { "text that hung the parser", parserHang, false },
        { "malformed UTF-8 in the outer element", "<PLUGINSTATE projectName=\"\xff\xfe\xc3\"><InternalState/></PLUGINSTATE>", false },
        { "malformed UTF-8 in the body", "<PLUGINSTATE projectName=\"Bad body\"><InternalState a=\"\xc3\"/></PLUGINSTATE>", true },
        { "an outer element longer than the summary reads", overlongAttribute, false, true },
        { "a zero byte in the body", std::string ("<PLUGINSTATE projectName=\"Zero\"><Internal\0State/></PLUGINSTATE>", 64), true },
    };

    int number = 20000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The number is raised first, so the cases use sessions 20001 onwards and each has a
        // folder of its own.
        const auto folder = session (++number);
        ASSERT_TRUE (folder.createDirectory());
        const auto file = ProjectFile::projectFileIn (folder);
        // The bytes are written as they are. Going through a juce::String could alter the
        // malformed UTF-8 that the case is about.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        juce::ValueTree tree;
        const auto opened = ProjectFile::readProjectFile (folder, tree);
        EXPECT_EQ (tree.isValid(), c.opens);
        EXPECT_EQ (ProjectFile::readProjectInfo (file).valid, c.listed);
        // The list reads the whole file and gives the reason that opening it gives.
        const auto listed = ProjectFile::readListedProjectInfo (file);
        EXPECT_EQ (listed.unreadableReason.isEmpty(), c.opens);
        // Opening reports the listed reason followed by the path in brackets, or no message at all
        // when the file opens.
        EXPECT_EQ (opened.getErrorMessage(), c.opens ? juce::String() : listed.unreadableReason + " (" + file.getFullPathName() + ")");
        if (c.opens)
        {
            EXPECT_TRUE (listed.valid) << "a summary from the whole file";
        }
    }
}

// Millions of names, each of which the framework would intern at a growing cost: refused before
// it reads them, whether they sit on the outer element or in the body.
TEST_F (ProjectFileTest, TooManyDistinctNamesAreRefusedWhenOpenedAndListed)
{
    const std::string project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLUGINSTATE version=\"1\" projectName=\"Names\">"
                                "<ParameterState/><InternalState/></PLUGINSTATE>\n";
    struct Case
    {
        const char* what;
        int names;
        bool asElements;
        bool listed;
    };
    // The two cases differ in where the names sit. Attributes of the outer element spoil the
    // summary as well, while elements in the body leave it readable.
    const Case cases[] = {
        { "3.5 million attributes of the outer element", 3500000, false, false },
        { "a million elements in the body", 1000000, true, true },
    };

    int number = 30000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = session (++number);
        ASSERT_TRUE (folder.createDirectory());
        const auto file = ProjectFile::projectFileIn (folder);
        const auto text = withManyDistinctNames (project, c.names, c.asElements);
        // The text stays below the size limit, so a refusal here cannot come from the check for
        // large files.
        ASSERT_LT (text.size(), (size_t) ProjectFile::maxFileBytes);
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        juce::ValueTree tree;
        const auto listed = ProjectFile::readListedProjectInfo (file);
        // The wording of the reason is left open here, but the next check requires opening to give
        // the same one.
        EXPECT_FALSE (listed.unreadableReason.isEmpty());
        EXPECT_EQ (ProjectFile::readProjectFile (folder, tree).getErrorMessage(), listed.unreadableReason + " (" + file.getFullPathName() + ")");
        EXPECT_FALSE (tree.isValid());
        const auto info = ProjectFile::readProjectInfo (file);
        EXPECT_EQ (info.valid, c.listed);
        if (c.listed)
        {
            EXPECT_EQ (info.projectName, "Names") << "the summary needs only the outer element";
        }
    }
}

TEST_F (ProjectFileTest, UniqueNamesIgnoreCaseFitFortyEightCharactersAndSpareTheOwnSession)
{
    writeSummary (11111, "Demo", "2026-01-01T10:00:00.000Z");
    writeSummary (22222, "demo 2", "2026-01-01T10:00:00.000Z");
    const auto longName = juce::String::repeatedString ("a", 48);
    writeSummary (33333, longName, "2026-01-01T10:00:00.000Z");

    // Case is ignored for both taken names: DEMO meets Demo, DEMO 2 meets demo 2, and 3 is the
    // first free number.
    EXPECT_EQ (store.makeUniqueName ("DEMO", 0), "DEMO 3");
    EXPECT_EQ (store.makeUniqueName ("Demo", 11111), "Demo") << "the session being saved keeps its own name";
    // The name already fills all 48 characters, so it is cut to 46 to make room for the space and
    // the digit.
    EXPECT_EQ (store.makeUniqueName (longName, 0), juce::String::repeatedString ("a", 46) + " 2");
    EXPECT_EQ (store.makeUniqueName ("  Fresh  ", 0), "Fresh");
}
} // namespace korvo::test
