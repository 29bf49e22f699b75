/*
 * Runs the settings store against real files: the defaults of missing keys, the text kept for each
 * type, the making of the settings folder, the locator that supplies the root, and the clearing of
 * leftover temporaries. Stores are built over the fixture's temporary folder, and where
 * persistence matters a second store on the same folder reads what the first one wrote. Alerts go
 * to a scripted prompt service, so a test can tell a silent success from a reported failure.
 */
#include "banks/VLAppPersistentProps.h"
#include "banks/VLSettingsLocation.h"
#include "foundation/VLPlatform.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

using namespace velmora;
using velmora::test::ScriptedPromptService;

namespace
{

// GoogleTest builds a new fixture for each test, so every test here starts with its own prompt
// record and shares no store with the others.
class AppPersistentPropsTest : public velmora::test::JuceFolderTest
{
protected:
    const juce::String folderName = VLSettingsLocation::getDefaultFolderName();
    ScriptedPromptService prompts;

    // The same name serves as folder and as base name of the file, so the values land in
    // folderName/folderName.props under the temporary root. Successive calls give separate objects
    // over that one file.
    VLAppPersistentProps makeProps()
    {
        return VLAppPersistentProps(folderName, folderName, prompts, temp.get());
    }
};

TEST_F(AppPersistentPropsTest, FirstCallCreatesTheFolderAndMissingKeysGiveTheirDefaults)
{
    // Pinned as a literal because the stale temporaries further down spell the name out; a changed
    // default shows here first.
    EXPECT_EQ(folderName, "Velmora_Quorvane_1");
    VLAppPersistentProps props = makeProps();
    EXPECT_EQ(props.getString("presets_list"), "");
    // A missing int reads as -1, so getInt alone can't tell an absent key from a stored -1.
    EXPECT_EQ(props.getInt("never_written"), -1);
    EXPECT_FALSE(props.getBool("show_help_buttons"));

    // Starts as true so that a false afterwards proves the call wrote to it. It also shows that
    // the three reads above did not create the folder.
    bool existed = true;
    const juce::File folder = props.getSettingsDirectory(&existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(folder, temp.child(folderName));
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(props.getSettingsDirectory(&existed), folder);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(AppPersistentPropsTest, ValuesReachTheDiskAndASecondStoreReadsThem)
{
    {
        // The inner scope destroys the first store before the second is made, so the values below
        // can't come from a live object.
        VLAppPersistentProps props = makeProps();
        props.getSettingsDirectory();
        // The last character takes two bytes in UTF-8; the explicit pointer type makes JUCE decode
        // them as one character, and the text has to survive the round trip.
        EXPECT_TRUE(
            props.setString("vl_meta_default_author", juce::CharPointer_UTF8("Zo\xc3\xab")));
        EXPECT_TRUE(props.setBool("show_help_buttons", true));
        EXPECT_TRUE(props.setInt("some_int", 42));
        EXPECT_TRUE(props.getPropertiesFile().existsAsFile());
    }
    VLAppPersistentProps again = makeProps();
    EXPECT_EQ(again.getString("vl_meta_default_author"), juce::CharPointer_UTF8("Zo\xc3\xab"));
    EXPECT_TRUE(again.getBool("show_help_buttons"));
    EXPECT_EQ(again.getInt("some_int"), 42);
    // JUCE's compressed key-and-value format.
    EXPECT_EQ(again.getPropertiesFile(),
              temp.child(folderName).getChildFile(folderName + ".props"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(again.getPropertiesFile().loadFileAsData(bytes));
    // Asserted rather than expected: the next check reads four bytes from the block, which a
    // shorter file would not hold.
    ASSERT_GE(bytes.getSize(), 4u);
    EXPECT_EQ(juce::String(static_cast<const char*>(bytes.getData()), 4), "CPRP");
}

TEST_F(AppPersistentPropsTest, EveryKeyOfTheSystemReadsItsDefaultThenItsStoredText)
{
    // The keys the system uses, with the value each gives when missing.
    const char* const stringKeys[] = {
        "presets_list",   "default_skbank_file_path", "vl_meta_default_author",
        "help_path_root", "vl_custom_look_and_feel",  "vl_custom_app_values"};
    VLAppPersistentProps props = makeProps();
    props.getSettingsDirectory();
    EXPECT_FALSE(props.getBool("show_help_buttons"));
    for (const char* key : stringKeys)
        EXPECT_EQ(props.getString(key), "") << key;
    EXPECT_TRUE(props.setString("presets_list", "x"));
    EXPECT_FALSE(props.getBool("show_help_buttons"));
    // Only presets_list has been written, so this key is still missing. The default goes with the
    // type asked for, not with the key: the same absent key is false as a bool and -1 as an int.
    EXPECT_EQ(props.getInt("show_help_buttons"), -1);

    // Values are kept as text: a bool as 0 or 1, an int as its decimal text.
    EXPECT_TRUE(props.setBool("show_help_buttons", true));
    EXPECT_TRUE(props.setInt("an_int", -7));
    // Each key gets a text of its own, such as "presets_list value" in place of the earlier "x",
    // so values swapped between keys would show.
    for (const char* key : stringKeys)
        EXPECT_TRUE(props.setString(key, juce::String(key) + " value"));
    // The first store is still alive here, so its writes must be readable without waiting for its
    // destructor.
    VLAppPersistentProps again = makeProps();
    EXPECT_EQ(again.getString("show_help_buttons"), "1");
    EXPECT_EQ(again.getString("an_int"), "-7");
    EXPECT_TRUE(again.getBool("show_help_buttons"));
    EXPECT_TRUE(again.setBool("show_help_buttons", false));
    // False is stored as the text "0", not by dropping the key, which would read back as an empty
    // string.
    EXPECT_EQ(makeProps().getString("show_help_buttons"), "0");
    for (const char* key : stringKeys)
        EXPECT_EQ(again.getString(key), juce::String(key) + " value") << key;
    // Key names keep their case.
    EXPECT_EQ(again.getString("PRESETS_LIST"), "");
}

TEST_F(AppPersistentPropsTest, AStrayFileInTheFolderPlaceIsReplacedByTheFolder)
{
    // A plain file sits exactly where the folder belongs. It doesn't count as an existing folder,
    // so existed comes back false although the path was taken.
    ASSERT_TRUE(temp.child(folderName).replaceWithText("stray"));
    VLAppPersistentProps props = makeProps();
    bool existed = true;
    EXPECT_TRUE(props.getSettingsDirectory(&existed).isDirectory());
    EXPECT_FALSE(existed);
}

TEST_F(AppPersistentPropsTest, NeverDeletesAFileThatIsNotTheSettingsFolder)
{
    // An empty folder name would make the settings folder the root itself.
    const juce::File root = temp.child("root_is_a_file");
    ASSERT_TRUE(root.replaceWithText("keep me"));
    VLAppPersistentProps props("", "app", prompts, root);
    bool existed = true;
    // Refusal shows as an empty File, with the file's text untouched and a single alert raised.
    EXPECT_EQ(props.getSettingsDirectory(&existed), juce::File());
    EXPECT_FALSE(existed);
    EXPECT_EQ(root.loadFileAsString(), "keep me");
    ASSERT_EQ(prompts.alertTexts().size(), 1u);
    EXPECT_EQ(prompts.alertTexts()[0],
              "Application Permissions Failure: Persistent application settings directory "
              "could not be created, resulting in an unknown state.  Please check your file "
              "system permissions and restart.");

    // An owner that says so itself hears of it instead, of every failed write too.
    prompts.prompts.clear();
    // With a handler set, failures go to it and the prompt service stays silent, which is why the
    // earlier alert is cleared first.
    int told = 0;
    props.setUnwritableHandler([&told] { ++told; });
    EXPECT_EQ(props.getSettingsDirectory(), juce::File());
    // setBool returns true even though no folder can be made, so its result does not say that the
    // value reached the disk; the handler does. The folder request and this write should give at
    // least two calls.
    EXPECT_TRUE(props.setBool("first", true));
    EXPECT_GE(told, 2);
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(AppPersistentPropsTest, LocatorFollowsTheSystemsConfigRootAndTheOverride)
{
    const juce::File root(juce::String::fromUTF8(VLPlatform::getConfigRoot().c_str()));
    EXPECT_EQ(VLSettingsLocation::getConfigRoot(), root);
    EXPECT_EQ(VLSettingsLocation::getSettingsFolder(folderName), root.getChildFile(folderName));
    VLSettingsLocation::setConfigRootOverride(temp.get());
    EXPECT_EQ(VLSettingsLocation::getConfigRoot(), temp.get());
    // The root argument is left out, so the path shows that the store falls back on the locator,
    // override included.
    VLAppPersistentProps props(folderName, folderName, prompts);
    EXPECT_EQ(props.getPropertiesFile().getParentDirectory(), temp.child(folderName));
    // The override outlives the store and would leak into later tests of the same process,
    // pointing them at a temporary folder; an empty File restores the system's root. A failed
    // EXPECT above does not skip this step.
    VLSettingsLocation::setConfigRootOverride(juce::File());
    EXPECT_EQ(VLSettingsLocation::getConfigRoot(), root);
}

} // namespace

namespace
{

// What writes killed half-way leave in the settings folder goes at the next start; nothing of
// another name, nothing still being written.
TEST_F(AppPersistentPropsTest, StaleTemporariesOfOurOwnNamingAreRemoved)
{
    VLAppPersistentProps props = makeProps();
    const juce::File folder = props.getSettingsDirectory();
    ASSERT_TRUE(props.setBool("show_help_buttons", true));
    // Two shapes count as ours: a name followed by .tmp and lowercase hex digits, from one
    // ("tmpa") to sixteen, and the properties file's name with _temp, hex digits and an optional
    // _number before .props.
    const char* stale[] = {"Quorvane_Banks.vl_bankmgr.tmp1f3a",
                           "Quorvane_Banks.vl_bankmgr_bak.tmpfffffffffffffff0",
                           "Mine.quor_preset.tmp0123456789abcdef",
                           "vl_bank_patch_selection.txt.tmpa",
                           "Velmora_Quorvane_1_temp1a2b3c4d.props",
                           "Velmora_Quorvane_1_temp1a2b3c4d_2.props",
                           "Velmora_Quorvane_1_tempabc3.props"};
    // Near misses, each off by one detail: no digits, a non-hex letter, capitals, nothing before
    // .tmp, seventeen digits, another file's prefix, a bad or empty number after the underscore, a
    // different extension, or no dot before tmp.
    const char* others[] = {"Mine.quor_preset",
                            "Quorvane_Banks.vl_bankmgr",
                            "notes.tmp",
                            "notes.tmpx1",
                            "upper.tmpABC",
                            ".tmpab",
                            "long.tmp0123456789abcdef0",
                            "Other_temp1234.props",
                            "Velmora_Quorvane_1_temp.props",
                            "Velmora_Quorvane_1_temp12_x.props",
                            "Velmora_Quorvane_1_temp12_.props",
                            "Velmora_Quorvane_1_temp12.txt",
                            "bank.vl_skbank_vl_tmp12"};
    // Both groups are given the same age of five minutes, so only the name can decide between
    // them.
    const juce::Time old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5);
    for (const char* name : stale)
    {
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("half"));
        ASSERT_TRUE(folder.getChildFile(name).setLastModificationTime(old));
    }
    for (const char* name : others)
    {
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("mine"));
        ASSERT_TRUE(folder.getChildFile(name).setLastModificationTime(old));
    }
    // The name fits the first shape, but a folder is to stay.
    ASSERT_TRUE(folder.getChildFile("folder.tmp12").createDirectory().wasOk());
    const juce::File preset = folder.getChildFile("Mine.quor_preset");
    // A null reason means links can be made. Without them only the link's part drops out, and the
    // later check then expects no link.
    const bool links = test::os::whyNoSymbolicLinks() == nullptr;
    if (links)
    {
        ASSERT_TRUE(preset.createSymbolicLink(folder.getChildFile("link.tmp12"), true));
    }
    // Written a moment ago: perhaps another instance's write in progress.
    ASSERT_TRUE(folder.getChildFile("Mine.quor_preset.tmpbeef").replaceWithText("live"));

    // The result counts the files removed, here seven; the repeated call at the end gives 0
    // because nothing removable is left.
    EXPECT_EQ(props.removeStaleTemporaries(), static_cast<int>(std::size(stale)));
    for (const char* name : stale)
        EXPECT_FALSE(folder.getChildFile(name).exists()) << name;
    for (const char* name : others)
        EXPECT_TRUE(folder.getChildFile(name).existsAsFile()) << name;
    // The store's own file shares its prefix and extension with three of the stale names, so a
    // looser match would delete the settings themselves.
    for (const char* name :
         {"folder.tmp12", "Mine.quor_preset.tmpbeef", "Velmora_Quorvane_1.props"})
        EXPECT_TRUE(folder.getChildFile(name).exists()) << name;
    EXPECT_EQ(folder.getChildFile("link.tmp12").exists(), links);
    EXPECT_TRUE(props.getBool("show_help_buttons"));
    EXPECT_EQ(props.removeStaleTemporaries(), 0);
}

} // namespace
