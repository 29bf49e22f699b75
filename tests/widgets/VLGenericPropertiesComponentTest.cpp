/*
 * Tests a panel of labelled input rows under a title strip: text entry, layout, hit testing, the
 * help button and colours. Rows are added first, and resizing the panel then lays them out again
 * inside a scrolled content component, so row positions are relative to that component and not to
 * the panel. The help button's visibility comes from the settings store, read at construction and
 * again when a command message says it changed. Clicking it goes through the process-wide
 * interface globals, which the fixture releases after each test.
 */
#include "widgets/VLGenericPropertiesComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"
#include "tests/widgets/WidgetEvents.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

class PropertiesPanelTest : public ::testing::Test
{
protected:
    GuiSession session;
    TempFolder temp;
    ScriptedPromptService prompts;
    // Built from the prompts and the folder above, so it must stay declared after them; it is also
    // destroyed before them.
    VLAppPersistentProps props{"Velmora_Quorvane_1", "Velmora_Quorvane_1", prompts, temp.get()};

    // Runs before the fixture's members are destroyed, so the singleton never outlives the prompt
    // service a test has handed to it.
    void TearDown() override { VLInterfaceLibGlobals::release(); }
};

} // namespace

TEST_F(PropertiesPanelTest, PresetNameRowTakesAtMostTwentyFourCharactersOfAnyKind)
{
    VLGenericPropertiesComponent panel(nullptr, "");
    // With no rows yet, the getter must cope with there being no first row to read.
    EXPECT_EQ(panel.getFirstInputText(), "");
    // The return value is the new row's zero-based index, the same number that getRow takes.
    EXPECT_EQ(panel.addPresetNameRow(), 0);
    EXPECT_EQ(panel.addPresetNameRow(), 1);

    juce::TextEditor& editor = *panel.getRow(0)->getTextEditor();
    EXPECT_EQ(editor.getName(), "Preset Name");
    EXPECT_EQ(panel.getRow(0)->getLabel().getText(), "Preset Name");
    EXPECT_EQ(editor.getParentComponent(), &panel.getContentComponent());
    // Rows are stacked as they are added, 30 pixels apart, below the title strip's height.
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(150, 32, 200, 25));
    EXPECT_EQ(panel.getRow(1)->getLabel().getBounds(), juce::Rectangle<int>(10, 62, 150, 25));
    // 32 for the title strip plus two rows of 30. These are the positions before any setSize; a
    // resize switches to a tighter layout that starts at 0.
    EXPECT_EQ(panel.getContentHeight(), 92);

    // The first 14 characters are letters, spaces and punctuation, so the ten digits fill the
    // limit of 24 and "abcdefgh" is dropped. The two-byte letter counts as one character; a limit
    // in bytes would lose the 9.
    editor.insertTextAtCaret(juce::CharPointer_UTF8("Z\xc3\xab !?/\\<>*|\"' 0123456789abcdefgh"));
    EXPECT_EQ(panel.getFirstInputText(),
              juce::String(juce::CharPointer_UTF8("Z\xc3\xab !?/\\<>*|\"' 0123456789")));
    EXPECT_EQ(panel.getFirstInputText().length(), 24);
}

TEST_F(PropertiesPanelTest, LayoutFollowsThePanelsWidth)
{
    VLGenericPropertiesComponent panel(nullptr, "Title");
    panel.addPresetNameRow();
    panel.addPresetNameRow();
    struct Case
    {
        // The editor gets the panel's width less 162, so 350 gives 188. The content is 10 narrower
        // than the panel but never below 300: 350 gives 340, while 200 still gives 300.
        int width, height, editorWidth, contentWidth;
    };
    for (const Case& c :
         {Case{300, 120, 138, 300}, Case{350, 95, 188, 340}, Case{200, 60, 38, 300}})
    {
        // The same panel is resized for every case, so a layout that added to earlier positions
        // instead of setting them afresh would fail from the second case on.
        panel.setSize(c.width, c.height);
        const VLChoiceInputter& first = *panel.getRow(0);
        const VLChoiceInputter& second = *panel.getRow(1);
        EXPECT_EQ(panel.getRow(0)->getTextEditor()->getBounds(),
                  juce::Rectangle<int>(150, 0, c.editorWidth, 25));
        EXPECT_EQ(panel.getRow(1)->getTextEditor()->getBounds(),
                  juce::Rectangle<int>(150, 27, c.editorWidth, 25));
        EXPECT_EQ(panel.getRow(0)->getLabel().getBounds(), juce::Rectangle<int>(5, 2, 150, 20));
        EXPECT_EQ(second.y, 27);
        EXPECT_EQ(first.width, c.editorWidth);
        EXPECT_EQ(panel.getContentHeight(), 57);
        EXPECT_EQ(panel.getContentComponent().getBounds(),
                  juce::Rectangle<int>(0, 0, c.contentWidth, 57));
        EXPECT_EQ(panel.getTitleLabel().getBounds(), juce::Rectangle<int>(2, 2, c.width - 43, 25));
        // The viewport takes what the 32-pixel strip leaves. At height 60 that is 28, less than
        // the 57 of content, yet the rows keep their full size and positions.
        EXPECT_EQ(panel.getViewport().getBounds(),
                  juce::Rectangle<int>(0, 32, c.width, c.height - 32));
        // Both buttons are placed from the right edge: at width 300 this one spans 277 to 295 and
        // the help button 257 to 275, leaving a 2-pixel gap.
        EXPECT_EQ(panel.getStayPutButton().getBounds(),
                  juce::Rectangle<int>(c.width - 23, 6, 18, 18));
        EXPECT_EQ(panel.getHelpButton().getBounds(), juce::Rectangle<int>(c.width - 43, 6, 18, 18));
    }
    EXPECT_EQ(panel.getTitleLabel().getText(), "Title");
    EXPECT_FALSE(panel.getStayPutButton().isVisible());
}

TEST_F(PropertiesPanelTest, NameCanBeTypedWhereverTheRowHasRoom)
{
    struct Case
    {
        int width, height;
        bool rowShows;
    };
    // 350 x 35 is too low: below the title strip only 3 pixels are left for the row.
    for (const Case& c : {Case{350, 35, false}, Case{350, 65, true}, Case{350, 95, true}})
    {
        VLGenericPropertiesComponent panel(&props, "");
        panel.addPresetNameRow();
        panel.setSize(c.width, c.height);
        // Components start out invisible, and getComponentAt finds nothing in an invisible panel.
        panel.setVisible(true);
        juce::TextEditor& editor = *panel.getRow(0)->getTextEditor();
        // The conversion includes the viewport's offset: the editor's middle, 12 pixels down,
        // becomes y = 32 + 12 = 44 in the panel. That is outside a height of 35 but inside 65.
        const juce::Point<int> centre =
            panel.getLocalPoint(&editor, editor.getLocalBounds().getCentre());
        juce::Component* hit = panel.getComponentAt(centre);
        // A text editor holds child components of its own, so the hit may be one of those instead
        // of the editor itself.
        EXPECT_EQ(hit == &editor || editor.isParentOf(hit), c.rowShows) << c.height;
        if (!c.rowShows)
            continue;

        editor.mouseDown(mouseAt(editor, centre.toFloat() - editor.getPosition().toFloat()));
        // Calling keyPressed directly needs no keyboard focus; each key carries its character as
        // the text to insert.
        for (const juce::juce_wchar ch : juce::String("My Preset"))
            editor.keyPressed(juce::KeyPress(static_cast<int>(ch), 0, ch));
        EXPECT_EQ(panel.getFirstInputText(), "My Preset") << c.height;
    }
}

TEST_F(PropertiesPanelTest, HelpButtonFollowsTheSettingAndOpensTheUserGuide)
{
    for (const auto& [store, shown] :
         {std::pair<VLAppPersistentProps*, bool>{nullptr, false}, {&props, false}})
    {
        VLGenericPropertiesComponent panel(store, "");
        EXPECT_EQ(panel.getHelpButton().isVisible(), shown);
    }

    VLGenericPropertiesComponent panel(&props, "");
    ASSERT_TRUE(props.setBool("show_help_buttons", true));
    // Storing the setting alone does not reach a panel that already exists; it waits for the
    // command.
    EXPECT_FALSE(panel.getHelpButton().isVisible());
    panel.postCommandMessage(commandHelpButtonsChanged);
    // Posted commands are delivered asynchronously, so the message loop has to run before the
    // effect can be seen.
    GuiSession::pump();
    EXPECT_TRUE(panel.getHelpButton().isVisible());
    // A panel built after the change picks the setting up in its constructor, with no message.
    EXPECT_TRUE(VLGenericPropertiesComponent(&props, "").getHelpButton().isVisible());
    ASSERT_TRUE(props.setBool("show_help_buttons", false));
    panel.postCommandMessage(commandRepaint); // other ids change nothing
    GuiSession::pump();
    // The store already says false here, so a panel that reread it on any command would have
    // hidden the button.
    EXPECT_TRUE(panel.getHelpButton().isVisible());
    panel.postCommandMessage(commandHelpButtonsChanged);
    GuiSession::pump();
    EXPECT_FALSE(panel.getHelpButton().isVisible());

    // The panel's help key is empty, so the help button opens the user guide's root.
    RecordingLauncher recorder;
    VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
    globals.setLauncher(recorder.launcher);
    globals.setPromptService(&prompts);
    globals.setUserGuideRoot("https://guide.example.org/manual.html");
    panel.buttonClicked(&panel.getHelpButton());
    EXPECT_EQ(recorder.opened(), std::vector<std::string>{"https://guide.example.org/manual.html"});
    // The recorder goes away when this test body ends, before TearDown releases the singleton, so
    // the globals get another launcher first.
    globals.setLauncher(VLSafeLauncher());
}

TEST_F(PropertiesPanelTest, ColoursComeFromTheLookAndFeelAndThePanelStaysTransparent)
{
    VLLookAndFeel lookAndFeel(VLLookAndFeel::defaultColourTableLength);
    VLGenericPropertiesComponent panel(nullptr, "Title");
    panel.addPresetNameRow();
    panel.setSize(300, 100);
    // Set after the rows exist and the panel has its size, so the colours must be applied when the
    // look-and-feel changes, not just when a row is created.
    panel.setLookAndFeel(&lookAndFeel);

    const juce::Colour rowText =
        juce::Colours::transparentBlack.contrasting(juce::Colours::black, 0.35f);
    EXPECT_EQ(panel.getRow(0)->getLabel().findColour(juce::Label::textColourId), rowText);
    EXPECT_EQ(panel.getTitleLabel().findColour(juce::Label::textColourId), rowText);
    const juce::TextEditor& editor = *panel.getRow(0)->getTextEditor();
    EXPECT_EQ(editor.findColour(juce::TextEditor::backgroundColourId), juce::Colours::white);
    EXPECT_EQ(editor.findColour(juce::TextEditor::textColourId), juce::Colours::black);
    EXPECT_EQ(editor.findColour(juce::TextEditor::outlineColourId), juce::Colours::black);
    EXPECT_TRUE(panel.getHelpButton().getNormalImage().isValid());
    EXPECT_TRUE(panel.getStayPutButton().getDownImage().isValid());

    // Background, outline and title strip are transparent: an empty corner stays clear.
    const juce::Image shot = panel.createComponentSnapshot(panel.getLocalBounds());
    // The content ends at 32 + 57 = 89 and the editors at x = 150 + 138 = 288, so this point lies
    // clear of every row.
    EXPECT_EQ(shot.getPixelAt(295, 95).getAlpha(), 0);
    EXPECT_EQ(shot.getPixelAt(5, 5).getAlpha(), 0);
    panel.setLookAndFeel(nullptr);
}
