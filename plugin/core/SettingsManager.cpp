#include "plugin/core/SettingsManager.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/ProductNames.h"
#include "plugin/state/tree/StateXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = ProductNames::pluginName;
    options.filenameSuffix = "settings";
    options.folderName = ProductNames::companyFolderName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Every write saves at once; no delayed save, so no timer is involved on any thread.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

bool isEmptyFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() == 0 && file.hasReadAccess();
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    try
    {
        // The file is outside input that the framework's parser would read unchecked; one it
        // must not be handed counts as unreadable, and is never written over.
        const auto file = SettingsManager::getSettingsFile();
        juce::String error;
        if (file.existsAsFile() && file.getSize() > 0 && ! StateXml::checkDocumentFile (file, error))
            return nullptr;
        return std::make_unique<juce::PropertiesFile> (file, settingsOptions());
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

juce::File SettingsManager::getSettingsFile()
{
    const auto options = settingsOptions();
    return FileLocations::getSettingsFolder().getChildFile (options.applicationName + "." + options.filenameSuffix);
}

SettingsManager::SettingsManager (Creation creation)
{
    if (creation == Creation::onFirstWrite)
        return;
    try
    {
        auto settings = openSettings();
        if (settings != nullptr && settings->isValidFile() && ! settings->getFile().exists())
            settings->save();
    }
    catch (...)
    {
    }
}

juce::String SettingsManager::getValue (const juce::String& key) const
{
    try
    {
        auto settings = openSettings();
        if (settings == nullptr || ! settings->isValidFile())
            return {};
        return settings->getValue (key, {});
    }
    catch (...)
    {
        return {};
    }
}

bool SettingsManager::setValue (const juce::String& key, const juce::String& value)
{
    juce::StringPairArray values (false);
    values.set (key, value);
    return setValues (values);
}

bool SettingsManager::setValues (const juce::StringPairArray& values)
{
    try
    {
        auto settings = openSettings();
        if (settings != nullptr && ! settings->isValidFile() && isEmptyFile (settings->getFile()))
        {
            // An empty file holds nothing that a write could lose.
            settings.reset();
            getSettingsFile().deleteFile();
            settings = openSettings();
        }

        if (settings == nullptr || ! settings->isValidFile())
            return false;

        for (int i = 0; i < values.size(); ++i)
            settings->setValue (values.getAllKeys()[i], values.getAllValues()[i]);
        const bool saved = settings->save();
        // A failed save must not be retried behind the caller's back when the object ends.
        settings->setNeedsToBeSaved (false);
        return saved;
    }
    catch (...)
    {
        return false;
    }
}
