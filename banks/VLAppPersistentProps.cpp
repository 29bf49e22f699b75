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

void VLAppPersistentProps::setUnwritableHandler(std::function<void()> handler)
{
    unwritableHandler = std::move(handler);
}

void VLAppPersistentProps::writeFailed(const char* where) const
{
    logMessage("WARNING", where, "could not write %s", file.getFullPathName().toRawUTF8());
    if (unwritableHandler)
        unwritableHandler();
}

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
    logMessage("WARNING", "velmora::VLAppPersistentProps::getSettingsDirectory",
               "could not make %s", folder.getFullPathName().toRawUTF8());
    if (unwritableHandler)
    {
        unwritableHandler();
        return {};
    }
    prompts.showAlert(VLPromptIcon::warning, "Application Permissions Failure",
                      "Persistent application settings directory could not be created, "
                      "resulting in an unknown state.  Please check your file system "
                      "permissions and restart.");
    return {};
}

namespace
{

const char* const hexDigits = "0123456789abcdef";

/** "<name>.tmp<hex>": a temporary of a file written whole and renamed into place. */
bool isOwnTemporaryName(const juce::String& name)
{
    const int at = name.lastIndexOf(".tmp");
    const juce::String hex = name.substring(at + 4);
    return at > 0 && hex.isNotEmpty() && hex.length() <= 16 && hex.containsOnly(hexDigits);
}

/** "<stem>_temp<hex>[_][digits]<extension>": JUCE's temporary of `file`, the digits added when
    the first name was taken. */
bool isJuceTemporaryOf(const juce::String& name, const juce::File& file)
{
    const juce::String prefix = file.getFileNameWithoutExtension() + "_temp";
    const juce::String extension = file.getFileExtension();
    if (!name.startsWith(prefix) || !name.endsWith(extension))
        return false;
    const juce::String middle =
        name.substring(prefix.length(), name.length() - extension.length());
    const juce::String hex = middle.upToFirstOccurrenceOf("_", false, false);
    const juce::String number = middle.fromFirstOccurrenceOf("_", false, false);
    const bool numbered = middle.containsChar('_');
    return hex.isNotEmpty() && hex.containsOnly(hexDigits) &&
           (!numbered || (number.isNotEmpty() && number.containsOnly("0123456789")));
}

} // namespace

int VLAppPersistentProps::removeStaleTemporaries(int minimumAgeSeconds)
{
    const juce::File folder = file.getParentDirectory();
    if (!folder.isDirectory())
        return 0;
    const juce::Time newest =
        juce::Time::getCurrentTime() - juce::RelativeTime::seconds(minimumAgeSeconds);
    int removed = 0;
    for (const juce::File& candidate :
         folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        const juce::String name = candidate.getFileName();
        if (candidate.isSymbolicLink() || candidate.getLastModificationTime() > newest ||
            !(isOwnTemporaryName(name) || isJuceTemporaryOf(name, file)))
            continue;
        if (candidate.deleteFile())
            ++removed;
    }
    return removed;
}

void VLAppPersistentProps::save()
{
    juce::PropertiesFile properties(file, options);
    if (!properties.save())
        writeFailed("velmora::VLAppPersistentProps::save");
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
        writeFailed("velmora::VLAppPersistentProps::store");
    return true;
}

} // namespace velmora
