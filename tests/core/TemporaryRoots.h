#pragma once

#include "shared/platform/FolderRoots.h"
#include "shared/platform/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace korvo::test
{
// Points every folder root at a fresh private tree for the life of a test.
class TemporaryRoots
{
public:
    TemporaryRoots()
    {
        juce::String error;
        const bool made = base.create ("korvo-core-test", error);
        EXPECT_TRUE (made) << error;
        roots = FolderRoots::underFolder (base.getFolder());
        roots.temporary.createDirectory();
        installed = std::make_unique<FolderRoots::ScopedOverride> (roots);
    }

    // A folder with mode 0755 whatever the umask, so that trust checks see it as an installer's.
    static juce::File makeFolder (const juce::File& folder, mode_t mode = 0755)
    {
        EXPECT_TRUE (folder.createDirectory());
        ::chmod (folder.getFullPathName().toRawUTF8(), mode);
        return folder;
    }

    static juce::File makeFile (const juce::File& file, const juce::String& contents = "x", mode_t mode = 0755)
    {
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (contents));
        ::chmod (file.getFullPathName().toRawUTF8(), mode);
        return file;
    }

    juce::File toolsFolder() const { return roots.commonApplicationData.getChildFile ("Korvo Sampler"); }

    // A complete stem tools tree as the installer leaves it, with stand-ins for the runtime
    // library, the program and the model.
    void installStemTools() const
    {
        const auto tools = makeFolder (toolsFolder());
        makeFile (tools.getChildFile ("ML").getChildFile ("htdemucs_fwd.xml"), "<net/>");
        makeFile (tools.getChildFile ("ML").getChildFile ("htdemucs_fwd.bin"), "weights");
        makeFile (tools.getChildFile ("OpenVINO").getChildFile ("libopenvino_c.so"), "library");
        makeFile (tools.getChildFile ("OpenVINO").getChildFile ("KorvoStemSeparation"), "program");
        ::chmod (tools.getChildFile ("ML").getFullPathName().toRawUTF8(), 0755);
        ::chmod (tools.getChildFile ("OpenVINO").getFullPathName().toRawUTF8(), 0755);
    }

    FolderRoots roots;

private:
    PrivateTempFolder base;
    std::unique_ptr<FolderRoots::ScopedOverride> installed;
};
} // namespace korvo::test
