/*
 * Drives small reusable widgets through their public calls and checks resulting bounds, colours,
 * visibility and answers. The shared fixture holds one GUI session, and each test builds its
 * widgets on the stack inside it. Timed widgets are stepped by calling tick() directly, so no test
 * waits for a real timer. Clicks sent with triggerClick() arrive through the message loop, so a
 * pump has to come between the click and its checks.
 */
#include "widgets/extras/VLFadingTextAlert.h"
#include "widgets/extras/VLFilenameComponent.h"
#include "widgets/extras/VLFoldOpenPanel.h"
#include "widgets/extras/VLGlowEffect.h"
#include "widgets/extras/VLLoadFileButton.h"
#include "widgets/extras/VLTitleStripComponent.h"
#include "widgets/extras/VLTreeChooser.h"
#include "widgets/extras/VLTreeOfLifeLogo.h"

#include "tests/support/ScriptedPromptService.h"
#include "tests/widgets/WidgetEvents.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLLookAndFeel.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The session is a fixture member, so it exists before a test body creates its first component and
// outlasts the last one.
class LibraryComponentsTest : public ::testing::Test
{
protected:
    GuiSession session;
};

} // namespace

TEST_F(LibraryComponentsTest, FadingTextFadesThenHidesAndNeverTakesTheMouse)
{
    // The level falls by 20 out of 100 per tick, which gives the five alphas below in steps of
    // 0.2.
    VLFadingTextAlert alert("Saved", juce::Font(14.0f), juce::Colours::yellow, 100, 20);
    alert.setSize(100, 20);
    EXPECT_FALSE(alert.hitTest(10, 10));
    alert.show();
    EXPECT_TRUE(alert.isVisible());
    const float expected[] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
    for (const float alpha : expected)
    {
        // The first tick still shows full strength: the expected 1.0 is read after it, not before.
        alert.tick();
        EXPECT_NEAR(alert.getCurrentColour().getFloatAlpha(), alpha, 0.01f);
        EXPECT_TRUE(alert.isVisible());
    }
    alert.tick(); // nothing remains
    EXPECT_FALSE(alert.isVisible());
    EXPECT_FALSE(alert.isFading());
}

TEST_F(LibraryComponentsTest, FoldOpenPanelKeepsItsAnchoredEdge)
{
    // The anchored edge stays put while the opposite one moves. With anchorBottom the bottom edge
    // is 20 + 100 = 120, so the top is 120 - 150 = -30 open and 120 - 20 = 100 closed. An anchor
    // matching none of the four, such as 7, leaves the bounds alone, yet the panel still opens and
    // closes.
    struct Case
    {
        int anchor;
        juce::Rectangle<int> open, closed;
    };
    // Placed at (10, 20, 200, 100), then folded to 150 open and 20 closed.
    const Case cases[] = {
        {VLFoldOpenPanel::anchorBottom, {10, -30, 200, 150}, {10, 100, 200, 20}},
        {VLFoldOpenPanel::anchorTop, {10, 20, 200, 150}, {10, 20, 200, 20}},
        {VLFoldOpenPanel::anchorRight, {60, 20, 150, 100}, {190, 20, 20, 100}},
        {VLFoldOpenPanel::anchorLeft, {10, 20, 150, 100}, {10, 20, 20, 100}},
        {7, {10, 20, 200, 100}, {10, 20, 200, 100}},
    };
    for (const Case& c : cases)
    {
        auto content = std::make_unique<juce::Component>();
        // Ownership moves into the panel on the next line; this pointer stays usable while the
        // panel keeps the content.
        juce::Component* inside = content.get();
        VLFoldOpenPanel panel("Title", std::move(content), c.anchor, 150, 20);
        panel.setBounds(10, 20, 200, 100);
        EXPECT_EQ(panel.getBounds(), c.open) << "anchor " << c.anchor;
        EXPECT_TRUE(inside->isVisible());
        // The content is inset by 5 at the sides and bottom and by 30 at the top: an open height
        // of 150 leaves 150 - 35 = 115.
        EXPECT_EQ(inside->getBounds(),
                  juce::Rectangle<int>(5, 30, c.open.getWidth() - 10, c.open.getHeight() - 35));
        panel.getTriangle().triggerClick();
        GuiSession::pump();
        EXPECT_FALSE(panel.isOpen());
        EXPECT_EQ(panel.getBounds(), c.closed) << "anchor " << c.anchor;
        EXPECT_FALSE(inside->isVisible());
        // Unlike the click, toggle() takes effect inside the call, so no pump is needed.
        panel.toggle();
        EXPECT_EQ(panel.getBounds(), c.open) << "anchor " << c.anchor;
        EXPECT_EQ(panel.getTriangle().getBounds(), juce::Rectangle<int>(2, 2, 15, 15));
    }
}

TEST_F(LibraryComponentsTest, LoadFileButtonChoosesThroughThePromptService)
{
    ScriptedPromptService prompts;
    VLLoadFileButton button(prompts, "Load", "*.wav");
    button.setNameText("sample");
    EXPECT_EQ(button.getName(), "sample");

    // The answer must be scripted before the click, because the button asks while the message loop
    // is pumped.
    prompts.fileAnswers = {juce::File("/tmp/some file.wav")};
    button.triggerClick();
    GuiSession::pump();
    ASSERT_EQ(prompts.of(ScriptedPromptService::Kind::fileChooser).size(), 1u);
    EXPECT_EQ(prompts.prompts[0].title, "Choose a file");
    EXPECT_EQ(prompts.prompts[0].message, "*.wav");
    EXPECT_EQ(button.getFile(0), "/tmp/some file.wav");
    // An index past the chosen files gives an empty string.
    EXPECT_EQ(button.getFile(1), "");
    // Choosing a file only records its path; the button counts as loaded once setFiles() receives
    // a non-empty list.
    EXPECT_FALSE(button.isLoaded());

    button.setFiles({"/a.wav", "/b.wav"});
    EXPECT_TRUE(button.isLoaded());
    EXPECT_TRUE(button.getToggleState());
    button.triggerClick(); // unloads without asking
    GuiSession::pump();
    EXPECT_FALSE(button.isLoaded());
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(prompts.prompts.size(), 1u);
    button.setFiles({});
    EXPECT_FALSE(button.isLoaded());
}

TEST_F(LibraryComponentsTest, TitleStripLaysOutAndPaintsInTheLookAndFeelsColours)
{
    VLLookAndFeel lookAndFeel(VLLookAndFeel::defaultColourTableLength);
    auto title = std::make_unique<juce::DrawableRectangle>();
    title->setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(0, 0, 10, 5)));
    title->setFill(juce::Colours::black);
    auto child = std::make_unique<juce::Component>();
    juce::Component* inside = child.get();
    VLTitleStripComponent strip(std::move(title), std::move(child), 40);
    strip.setLookAndFeel(&lookAndFeel);
    strip.setSize(200, 40);
    // The child is 40 wide and 4 from the right edge, so x is 200 - 4 - 40 = 156; 4 above and
    // below leave a height of 32.
    EXPECT_EQ(inside->getBounds(), juce::Rectangle<int>(156, 4, 40, 32));
    EXPECT_EQ(strip.getTitleImage().getBounds(), juce::Rectangle<int>(192, 28));

    const juce::Colour panel = lookAndFeel.findColour(VLLookAndFeel::panelColourId);
    // The title was filled black, so finding this tint in the snapshot proves that the strip
    // recolours it from the look-and-feel.
    const juce::Colour tint =
        panel.contrasting(lookAndFeel.findColour(VLLookAndFeel::outlineColourId), 0.7f);
    const juce::Image shot = strip.createComponentSnapshot(strip.getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(30, 20).withAlpha(1.0f), tint.withAlpha(1.0f)); // the title
    // This point lies left of the child and near the bottom edge, where only the background shows.
    EXPECT_EQ(shot.getPixelAt(150, 37), panel);
    // A component only borrows its look-and-feel, so it is detached while both still exist.
    strip.setLookAndFeel(nullptr);
}

TEST_F(LibraryComponentsTest, SmallPiecesLayOutAndStaySafe)
{
    VLTreeChooser chooser("text");
    chooser.setRootItem(nullptr);
    chooser.setSize(100, 80);
    EXPECT_EQ(chooser.getTree().getBounds(), juce::Rectangle<int>(2, 2, 100, 80));

    VLFilenameComponent field("file", "first", "second");
    field.setSize(200, 24);
    for (juce::Component* child : field.getChildren())
        EXPECT_FALSE(dynamic_cast<juce::Button*>(child) != nullptr && child->isVisible());
    EXPECT_EQ(field.getSecondText(), "second");

    // The glow draws a blurred copy only; a radius of 0 draws nothing.
    juce::Image source(juce::Image::ARGB, 20, 20, true);
    juce::Graphics(source).fillAll(juce::Colours::white);
    for (const auto& [radius, drawn] : {std::pair<float, bool>{2.0f, true}, {0.0f, false}})
    {
        // Each radius gets a fresh transparent target, so any alpha at the centre comes from this
        // glow alone.
        juce::Image target(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(target);
        VLGlowEffect(radius).applyEffect(source, g, 1.0f, 1.0f);
        EXPECT_EQ(target.getPixelAt(10, 10).getAlpha() > 0, drawn) << radius;
    }
}

TEST_F(LibraryComponentsTest, GrowingLogoKeepsItsPoolAndPassesClicksOn)
{
    // In an 80 by 50 area, styles 0 and 2 fit the figure to the shorter side, 50, while style 1
    // takes 80.
    for (const auto& [style, width, height, size] :
         {std::tuple<int, int, int, double>{0, 80, 50, 50}, {1, 80, 50, 80}, {2, 80, 50, 50}})
    {
        RecordingParent parent;
        parent.setSize(200, 200);
        VLTreeOfLifeLogo logo(style, 32, 1000);
        parent.addAndMakeVisible(logo);
        logo.setBounds(10, 20, width, height);
        EXPECT_EQ(logo.getFigureSize(), size);
        for (int tick = 0; tick < 400; ++tick)
        {
            logo.tick();
            // Entries may move between the three lists, but their total stays at the 32 given to
            // the constructor, and something is still growing after every tick.
            ASSERT_EQ(logo.getGrowing().size() + logo.getFinished().size() + logo.getSpare().size(),
                      32u);
            ASSERT_FALSE(logo.getGrowing().empty());
        }
        EXPECT_TRUE(logo.createComponentSnapshot(logo.getLocalBounds()).isValid());
        logo.mouseDown(mouseAt(logo, {5.0f, 6.0f}));
        ASSERT_EQ(parent.downs.size(), 1u);
        // The parent receives the click in its own coordinates: (5, 6) plus the logo's position
        // (10, 20) is (15, 26).
        EXPECT_EQ(parent.downs[0], juce::Point<float>(15.0f, 26.0f));
    }
}
