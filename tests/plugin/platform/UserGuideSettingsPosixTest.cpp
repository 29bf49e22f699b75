// What the user guide tells a user to edit: the setting names and the file are the ones the
// plug-in reads, and the ways it gives to set a link work on a settings file the plug-in wrote.

#include "banks/VLAppPersistentProps.h"
#include "plugin/QuorvaneMainComponent.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velmora
{
namespace
{

using Main = QuorvaneMainComponent;

juce::String guideText()
{
    return juce::File(QV_USER_GUIDE).loadFileAsString();
}

/** The text of the guide's <pre> block of that id, as a reader copies it from the page. */
juce::String preBlock(const juce::String& id)
{
    const juce::String guide = guideText();
    const juce::String opening = "<pre id=\"" + id + "\">";
    const int start = guide.indexOf(opening);
    if (start < 0)
        return {};
    const juce::String block =
        guide.substring(start + opening.length()).upToFirstOccurrenceOf("</pre>", false, false);
    return block.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&amp;", "&");
}

/** A settings store as the plug-in makes it, under a scratch root. */
struct Settings
{
    test::TempFolder root;
    mutable test::ScriptedPromptService prompts;

    VLAppPersistentProps store() const
    {
        return VLAppPersistentProps(QuorvaneInstance::settingsFolderName(),
                                    QuorvaneInstance::settingsFolderName(), prompts, root.get());
    }
};

TEST(UserGuideSettings, TheGuideNamesTheSettingsAndTheFileThePlugInReads)
{
    const juce::String guide = guideText();
    ASSERT_TRUE(guide.isNotEmpty()) << QV_USER_GUIDE;
    Settings settings;
    const juce::String fileName = settings.store().getPropertiesFile().getFileName();
    for (const juce::String& name :
         {juce::String(Main::makerUrlSetting), juce::String(Main::forumUrlSetting),
          juce::String(Main::mediaUrlSetting), juce::String("help_path_root"), fileName,
          "${XDG_CONFIG_HOME:-~/.config}/" + QuorvaneInstance::settingsFolderName() + "/"})
        EXPECT_TRUE(guide.contains("<code>" + name + "</code>")) << name;
}

// The guide's script sets a link in the compressed file and keeps every other setting; its
// XML text is read as settings too, and is written back compressed at the next change.
TEST(UserGuideSettings, TheGuidesWaysOfSettingALinkWork)
{
    Settings settings;
    VLAppPersistentProps store = settings.store();
    ASSERT_TRUE(store.getSettingsDirectory().isDirectory());
    store.setString("vl_meta_default_author", "Ann \"Quoted\" <b>");
    store.setString("presets_list", "<saved_presets>\n</saved_presets>");
    store.setBool("first_run_bank_scan_done", true);

    const juce::String script = preBlock("set-a-setting");
    ASSERT_TRUE(script.startsWith("python3 - maker_url \"https://example.org/\"")) << script;
    const juce::File scriptFile = settings.root.child("set.sh");
    ASSERT_TRUE(scriptFile.replaceWithText(script + "\n", false, false, "\n"));
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", settings.root.get().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess run;
    const bool started = run.start(juce::StringArray{"/bin/sh", scriptFile.getFullPathName()});
    if (oldConfig != nullptr)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(started);
    const juce::String output = run.readAllProcessOutput();
    ASSERT_TRUE(run.waitForProcessToFinish(60000));
    if (run.getExitCode() == 127)
        GTEST_SKIP() << "no python3: " << output;
    ASSERT_EQ(run.getExitCode(), 0u) << output;

    EXPECT_EQ(store.getString("maker_url"), "https://example.org/");
    EXPECT_EQ(store.getString("vl_meta_default_author"), "Ann \"Quoted\" <b>");
    EXPECT_EQ(store.getString("presets_list"), "<saved_presets>\n</saved_presets>");
    EXPECT_TRUE(store.getBool("first_run_bank_scan_done"));

    const juce::String xml = preBlock("settings-as-xml");
    ASSERT_TRUE(xml.contains("<PROPERTIES>")) << xml;
    ASSERT_TRUE(store.getPropertiesFile().replaceWithText(xml));
    EXPECT_EQ(store.getString("maker_url"), "https://example.org/");
    EXPECT_EQ(store.getString(Main::forumUrlSetting), "https://forum.example.org/");
    EXPECT_TRUE(store.getBool("first_run_bank_scan_done"));
    store.setString("vl_meta_default_author", "Bo");
    EXPECT_EQ(store.getPropertiesFile().loadFileAsString().substring(0, 4), "CPRP");
    EXPECT_EQ(store.getString("maker_url"), "https://example.org/");
}

} // namespace
} // namespace velmora
