// Where the settings live on POSIX systems: below $XDG_CONFIG_HOME when it is absolute, else
// below ~/.config (Windows takes the roaming application-data folder, whatever the environment).

#include "banks/VLSettingsLocation.h"
#include "tests/support/TestSystem.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace
{

TEST(SettingsLocation, FollowsAnAbsoluteXdgConfigHome)
{
    const juce::String folderName = VLSettingsLocation::getDefaultFolderName();
    {
        const test::os::ScopedEnvironment absolute("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ(VLSettingsLocation::getSettingsFolder(folderName).getFullPathName(),
                  "/somewhere/config/Velmora_Quorvane_1");
    }
    const test::os::ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(
        VLSettingsLocation::getConfigRoot(),
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config"));
}

} // namespace
