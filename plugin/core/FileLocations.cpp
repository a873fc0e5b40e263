/*
 * Builds the tool and data paths by walking down from the installed folder roots. An empty file
 * stands for "not available" and passes down the chain: when getToolsFolder() refuses its folder,
 * the paths built on it come out empty as well. Paths under the user's documents and application
 * data are put together straight from the roots, with no test of whether they exist.
 */
#include "plugin/core/FileLocations.h"

#include "plugin/core/ProductNames.h"
#include "shared/platform/FileTrust.h"
#include "shared/platform/FolderRoots.h"

namespace
{
juce::File trustedFolderOrEmpty (const juce::File& folder)
{
    return folder.isDirectory() && FileTrust::isTrusted (folder) ? folder : juce::File();
}

// Without this test the child of an empty file would be a path made of the name alone; it would no
// longer equal juce::File(), and a caller could not tell that the parent was unavailable.
juce::File childOrEmpty (const juce::File& folder, const char* childName)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (childName);
}

// A program or library counts only as a trusted file; a folder of that name does not.
juce::File trustedFileOrEmpty (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile() && FileTrust::isTrusted (file) ? file : juce::File();
}
} // namespace

juce::File FileLocations::getDragExportFolder()
{
    return childOrEmpty (getUserDataFolder(), "Drag Exports");
}

juce::File FileLocations::getInstalledToolsPath()
{
    return FolderRoots::installed().commonApplicationData.getChildFile (ProductNames::pluginName);
}

juce::File FileLocations::getToolsFolder()
{
    return trustedFolderOrEmpty (getInstalledToolsPath());
}

juce::File FileLocations::getLameExecutablePath()
{
    // Callers test whether the encoder exists; a file that exists but could be swapped by
    // another user is refused here.
    const auto path = childOrEmpty (getToolsFolder(), ProductNames::mp3EncoderProgramName);
    // A path that does not exist is still returned, so a result that is not empty does not mean
    // the encoder is installed. The existence test stays with the caller.
    if (path.exists() && ! FileTrust::isTrusted (path))
        return {};
    return path;
}

juce::File FileLocations::getFfmpegExecutablePath()
{
    return trustedFileOrEmpty (childOrEmpty (getToolsFolder(), ProductNames::videoEncoderProgramName));
}

// Only the tools folder above has been tested. This folder and the model files in it may be
// absent, so a caller has to check for them before opening them.
juce::File FileLocations::getMlFolder()
{
    return childOrEmpty (getToolsFolder(), "ML");
}

juce::File FileLocations::getDemucsModelXmlPath()
{
    return childOrEmpty (getMlFolder(), "htdemucs_fwd.xml");
}

juce::File FileLocations::getDemucsModelBinPath()
{
    return childOrEmpty (getMlFolder(), "htdemucs_fwd.bin");
}

juce::File FileLocations::getOpenVinoFolder()
{
    return childOrEmpty (getToolsFolder(), "OpenVINO");
}

juce::File FileLocations::getOpenVinoRuntimeLibraryPath()
{
    return childOrEmpty (getOpenVinoFolder(), ProductNames::openVinoRuntimeLibraryName);
}

juce::File FileLocations::getStemHelperExecutablePath()
{
    return childOrEmpty (getOpenVinoFolder(), ProductNames::stemSeparationProgramName);
}

juce::File FileLocations::getCaptureCompanionExecutablePath()
{
    // The companion has a folder of its own, which must pass the same test as the tools folder
    // before the program inside it is looked at.
    const auto folder = trustedFolderOrEmpty (childOrEmpty (getToolsFolder(), ProductNames::captureCompanionFolderName));
    return trustedFileOrEmpty (childOrEmpty (folder, ProductNames::captureCompanionProgramName));
}

juce::File FileLocations::getUserDataFolder()
{
    return FolderRoots::installed().userDocuments.getChildFile (ProductNames::companyFolderName)
        .getChildFile (ProductNames::pluginName);
}

juce::File FileLocations::getSharedDataFolder()
{
    return FolderRoots::installed().userApplicationData.getChildFile (ProductNames::companyFolderName)
        .getChildFile (ProductNames::pluginName);
}

juce::File FileLocations::getSettingsFolder()
{
    return FolderRoots::installed().userApplicationData.getChildFile (ProductNames::companyFolderName);
}

juce::File FileLocations::getSessionFolder (int sessionNumber)
{
    if (sessionNumber <= 0)
        return {};
    return getUserDataFolder().getChildFile ("Session " + juce::String (sessionNumber));
}

juce::File FileLocations::projectFileIn (const juce::File& sessionFolder)
{
    return sessionFolder == juce::File() ? juce::File() : sessionFolder.getChildFile ("Project.korvoproject");
}

juce::String FileLocations::getReelSessionsFolderName()
{
    return juce::String (ProductNames::pluginName) + " Reel Sessions";
}

juce::String FileLocations::getMinimumCaptureSystemName()
{
    return ProductNames::minimumCaptureSystem;
}

bool FileLocations::fileExistsAndIsNotEmpty (const juce::File& path)
{
    if (path == juce::File() || ! path.existsAsFile())
        return false;
    return path.getSize() > 0;
}
