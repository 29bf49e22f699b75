// The preset list is the user's, shared by every instance: a new instance lists the presets
// saved in other instances, but its box shows none of them until one is chosen or loaded.

#include "banks/VLAppPersistentProps.h"
#include "plugin/files/QuorvanePresetList.h"
#include "tests/plugin/MainWindowTestSupport.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{

TEST(NewInstancePresetBox, ShowsNoPresetUntilOneIsChosen)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& first = *rig.main;
    ASSERT_TRUE(buildAndWait(first));
    // The first instance saves "MyPad1", as Save Preset As leaves it.
    QuorvanePresetList list;
    list.setSettingsFolder(rig.settings.settingsFolder());
    const juce::File pad = list.fileForName("MyPad1");
    ASSERT_TRUE(QuorvanePresetList::writePreset(pad, QuorvaneStateRecord()));
    list.append(pad);
    first.getInstance().settings().setString(QuorvanePresetList::settingsKey,
                                             list.toSettingsText());
    first.getInstance().settings().save();

    QuorvaneMainComponent::Options options;
    options.prompts = &rig.prompts;
    options.bankScanFolder = rig.banks.get();
    QuorvaneMainComponent second(options);
    const auto shownPreset = [&]
    { return second.presetControls().getBox().getSelectedItemIndex(); };
    const auto recordedPreset = [&]
    {
        QuorvaneStateRecord record;
        const juce::MemoryBlock state = second.getInstance().state().getState();
        record.copyFrom(state.getData(), state.getSize());
        return record.getPresetIndex();
    };
    EXPECT_EQ(shownPreset(), -1);
    EXPECT_EQ(recordedPreset(), -1) << "before the first prepare";
    ASSERT_TRUE(buildAndWait(second));
    ASSERT_EQ(second.presetControls().getBox().getNumItems(), 1);
    EXPECT_EQ(second.presetControls().getBox().getItemText(0), "MyPad1");
    EXPECT_EQ(shownPreset(), -1);
    EXPECT_EQ(second.presetControls().getBox().getText(), "");
    EXPECT_EQ(recordedPreset(), -1);
    // A later prepare changes nothing of it.
    ASSERT_TRUE(buildAndWait(second));
    EXPECT_EQ(shownPreset(), -1);

    // Chosen, it shows, and the record names it.
    second.presetControls().getBox().setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(shownPreset(), 0);
    EXPECT_EQ(recordedPreset(), 0);
    second.getInstance().release();
}

} // namespace
} // namespace velmora::test
