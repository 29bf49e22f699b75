#include "banks/VLSettingsLocation.h"

#include <cstdlib>

namespace velmora
{
namespace
{

juce::File& rootOverride()
{
    static juce::File root;
    return root;
}

} // namespace

juce::String VLSettingsLocation::getDefaultFolderName()
{
    return "Velmora_Quorvane_" + juce::String(1);
}

juce::File VLSettingsLocation::getConfigRoot()
{
    if (rootOverride() != juce::File())
        return rootOverride();
#if JUCE_LINUX || JUCE_BSD
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File(juce::String::fromUTF8(xdg));
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
#else
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#endif
}

juce::File VLSettingsLocation::getSettingsFolder(const juce::String& folderName)
{
    return getConfigRoot().getChildFile(folderName);
}

void VLSettingsLocation::setConfigRootOverride(const juce::File& root)
{
    rootOverride() = root;
}

} // namespace velmora
