#include "banks/VLAppPersistentProps.h"

#include "banks/VLSettingsLocation.h"
#include "foundation/VLLog.h"

namespace velmora
{

VLAppPersistentProps::VLAppPersistentProps(const juce::String& folderName,
                                           const juce::String& applicationName,
                                           VLPromptService& promptService,
                                           const juce::File& configRoot)
    : prompts(promptService)
{
    options.applicationName = applicationName;
    options.folderName = folderName;
    options.filenameSuffix = "props";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 100;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    // JUCE would put the folder straight into the home folder on Linux; the config root is
    // where settings belong there.
    const juce::File root =
        configRoot != juce::File() ? configRoot : VLSettingsLocation::getConfigRoot();
    file = root.getChildFile(folderName).getChildFile(applicationName + ".props");
}

VLAppPersistentProps::~VLAppPersistentProps() = default;

juce::File VLAppPersistentProps::getSettingsDirectory(bool* existedBefore)
{
    bool existed = true;
    const juce::File folder = file.getParentDirectory();
    const bool named = folder.getFileName() == options.folderName &&
                       options.folderName.isNotEmpty() &&
                       folder != juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (!folder.isDirectory())
    {
        existed = false;
        // Only a stray file that carries the settings folder's own name is ever deleted.
        const bool blocked = folder.existsAsFile() && !(named && folder.deleteFile());
        if (!blocked)
            folder.createDirectory();
    }
    if (existedBefore != nullptr)
        *existedBefore = existed;
    if (file != juce::File() && folder.isDirectory())
        return folder;
    prompts.showAlert(VLPromptIcon::warning, "Application Permissions Failure",
                      "Persistent application settings directory could not be created, "
                      "resulting in an unknown state.  Please check your file system "
                      "permissions and restart.");
    return {};
}

void VLAppPersistentProps::save()
{
    juce::PropertiesFile properties(file, options);
    if (!properties.save())
        logMessage("WARNING", "velmora::VLAppPersistentProps::save", "could not write %s",
                   file.getFullPathName().toRawUTF8());
}

juce::String VLAppPersistentProps::getString(const juce::String& key) const
{
    if (!file.existsAsFile())
        return {};
    juce::PropertiesFile properties(file, options);
    return properties.containsKey(key) ? properties.getValue(key) : juce::String();
}

bool VLAppPersistentProps::getBool(const juce::String& key) const
{
    if (!file.existsAsFile())
        return false;
    juce::PropertiesFile properties(file, options);
    return properties.containsKey(key) && properties.getBoolValue(key);
}

int VLAppPersistentProps::getInt(const juce::String& key) const
{
    if (!file.existsAsFile())
        return -1;
    juce::PropertiesFile properties(file, options);
    return properties.containsKey(key) ? properties.getIntValue(key) : -1;
}

bool VLAppPersistentProps::setString(const juce::String& key, const juce::String& value)
{
    return store(key, value);
}

bool VLAppPersistentProps::setBool(const juce::String& key, bool value)
{
    return store(key, value);
}

bool VLAppPersistentProps::setInt(const juce::String& key, int value)
{
    return store(key, value);
}

bool VLAppPersistentProps::store(const juce::String& key, const juce::var& value)
{
    juce::PropertiesFile properties(file, options);
    properties.setValue(key, value);
    // Written now rather than by the delayed timer, so the value is on disk on return.
    if (!properties.saveIfNeeded())
        logMessage("WARNING", "velmora::VLAppPersistentProps::store", "could not write %s",
                   file.getFullPathName().toRawUTF8());
    return true;
}

} // namespace velmora
