#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

/** Where the per-user settings folder lives.

    The folder is "<config root>/<folder name>/", the folder name being "Velmora_Quorvane_1"
    for the plug-in. The config root is VLPlatform::getConfigRoot(): on Windows %APPDATA%, on
    Linux $XDG_CONFIG_HOME when it holds an absolute path, else "~/.config".

    Tests (and any code that must not touch the user's real settings) set a process-wide
    override of the root; every settings store built afterwards without an explicit root uses
    it. Message thread, or any one thread at a time. */
class VLSettingsLocation
{
public:
    /** "Velmora_Quorvane_" followed by the number 1. */
    static juce::String getDefaultFolderName();

    /** The override when one is set, otherwise the system's config root (above). */
    static juce::File getConfigRoot();

    /** The settings folder for a folder name under getConfigRoot(). */
    static juce::File getSettingsFolder(const juce::String& folderName);

    /** Sets the process-wide root; juce::File() goes back to the system's root. */
    static void setConfigRootOverride(const juce::File& root);
};

} // namespace velmora
