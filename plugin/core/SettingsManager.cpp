#include "plugin/core/SettingsManager.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/ProductNames.h"
#include "plugin/state/tree/StateXml.h"
#include "shared/platform/FileSetAside.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace
{
constexpr const char* notASettingsFileText = "The document is not a settings file";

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

// What a settings file set aside leaves to be said: once, to whichever interface asks first.
struct Notice
{
    std::mutex lock;
    juce::String text;
    std::atomic<bool> pending { false };
};

Notice& notice()
{
    static Notice instance;
    return instance;
}

// The file is moved aside whole, so nothing it held is lost, and a fresh one takes its place:
// otherwise every write would fail and every read come back empty from then on.
std::unique_ptr<juce::PropertiesFile> setAsideAndStartAfresh (const juce::File& file, const juce::String& reason)
{
    const auto aside = FileSetAside::moveToFreeName (file, "unreadable");
    if (aside == juce::File())
        return nullptr;

    auto fresh = std::make_unique<juce::PropertiesFile> (file, settingsOptions());
    fresh->save();

    auto& said = notice();
    const std::lock_guard<std::mutex> hold (said.lock);
    said.text = "The settings file could not be read (" + reason.substring (0, 1).toLowerCase() + reason.substring (1)
              + "), so it was kept as \"" + aside.getFileName() + "\" in " + file.getParentDirectory().getFullPathName()
              + " and the settings start afresh.";
    said.pending.store (true);
    return fresh;
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    try
    {
        // The file is outside input that the framework's parser would read unchecked; one it
        // must not be handed, or whose text is not a settings file, is set aside. A file this user
        // may not read is not judged: it is left alone and never written over.
        const auto file = SettingsManager::getSettingsFile();
        const auto holdsBytes = file.existsAsFile() && file.getSize() > 0;
        if (holdsBytes && ! file.hasReadAccess())
            return nullptr;
        juce::String error;
        if (holdsBytes && ! StateXml::checkUnfilteredDocumentFile (file, error))
            return setAsideAndStartAfresh (file, error == StateXml::foreignDocumentReason ? notASettingsFileText : error);

        auto settings = std::make_unique<juce::PropertiesFile> (file, settingsOptions());
        if (holdsBytes && ! settings->isValidFile())
            return setAsideAndStartAfresh (file, notASettingsFileText);
        return settings;
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

juce::String SettingsManager::takeNotice()
{
    auto& said = notice();
    if (! said.pending.load())
        return {};
    const std::lock_guard<std::mutex> hold (said.lock);
    said.pending.store (false);
    return std::exchange (said.text, {});
}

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
