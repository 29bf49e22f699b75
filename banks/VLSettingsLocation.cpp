/*
 * Works out the folder that settings live in, by trying an override, the platform's root and
 * JUCE's application data folder in that order.
 */
#include "banks/VLSettingsLocation.h"

#include "foundation/VLPlatform.h"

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
    // Read on each call, so a changed override applies from the next look-up; setting an empty
    // File restores the normal search.
    if (rootOverride() != juce::File())
        return rootOverride();
    const std::string root = VLPlatform::getConfigRoot();
    if (!root.empty())
        return juce::File(juce::String::fromUTF8(root.c_str()));
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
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
