/*
 * Checks an about box in four respects: its layout, its timed text scroll, a modal run ended by a
 * click, and its painting. Scroll steps are called directly rather than waited for, so timing is
 * checked through the timer interval; only the modal test pumps the message loop. Each component
 * is sized 750 by 200, and the expected coordinates belong to that size.
 */
#include "widgets/VLAboutComponent.h"

#include "tests/widgets/WidgetEvents.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLInterfaceLibGlobals.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The split ratio as the main window passes it: 0.3 in single precision, widened.
const double kRatio = static_cast<double>(0.3f);

juce::String longText()
{
    juce::String text;
    for (int i = 0; i < 60; ++i)
        text << "Line " << i << " of a body text long enough to scroll.\n";
    return text;
}

class AboutComponentTest : public ::testing::Test
{
protected:
    GuiSession session;
    // Runs before the session member is destroyed, so the globals are released while the GUI
    // session still exists.
    void TearDown() override { VLInterfaceLibGlobals::release(); }
};

} // namespace

TEST_F(AboutComponentTest, LaysOutTheProductPictureAndTheTextViewport)
{
    VLAboutComponent about(juce::Image(), kRatio, "Title", longText(), "1.4.0");
    about.setSize(750, 200);
    // The width 225 is 0.3 of 750, and the right edge at 745 leaves 5 pixels free.
    EXPECT_EQ(about.getProductBounds(), juce::Rectangle<int>(520, 0, 225, 90));
    EXPECT_EQ(about.getViewport().getBounds(), juce::Rectangle<int>(30, 80, 720, 112));
    EXPECT_EQ(about.getTextView().getWidth(), 720);
    EXPECT_EQ(about.getTextView().getHeight(), about.getTextView().getTextHeight());
    EXPECT_GT(about.getTextView().getHeight(), 112);
    EXPECT_TRUE(about.getTextView().isReadOnly());
    // Both start true, so the check below passes only if the call clears both.
    bool self = true, children = true;
    about.getTextView().getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
}

TEST_F(AboutComponentTest, TextWaitsThenScrollsOnePixelPerStepUntilItsEnd)
{
    for (const auto& [body, moves] :
         {std::pair<juce::String, bool>{longText(), true}, {"A short text.", false}})
    {
        VLAboutComponent about(juce::Image(), kRatio, "", body, "");
        about.setSize(750, 200);
        about.startScrolling();
        EXPECT_EQ(about.getScrollTimerInterval(), 7000);
        // The first step only ends the 7000 ms wait: it switches to the 50 ms interval and leaves
        // the view at 0.
        VLAboutComponent::scrollStep(&about);
        EXPECT_TRUE(about.isScrolling());
        EXPECT_EQ(about.getScrollTimerInterval(), 50);
        EXPECT_EQ(about.getViewport().getViewPositionY(), 0);
        for (int step = 0; step < 4; ++step)
            VLAboutComponent::scrollStep(&about);
        EXPECT_EQ(about.getViewport().getViewPositionY(), moves ? 3 : 0);

        // However long it runs, the end of the text stays in view.
        for (int step = 0; step < 3000; ++step)
            VLAboutComponent::scrollStep(&about);
        // The furthest offset is text height less viewport height: 912 pixels of text would stop
        // at 800, while a text that fits stays at 0.
        const int limit = std::max(0, about.getTextView().getHeight() - 112);
        EXPECT_EQ(about.getViewport().getViewPositionY(), limit);
    }
}

TEST_F(AboutComponentTest, AClickOutsideTheTextEndsTheModalRunBeforeAnyScrolling)
{
    VLAboutComponent about(juce::Image(), kRatio, "", longText(), "");
    about.setSize(750, 200);
    juce::Component::SafePointer<VLAboutComponent> safe(&about);
    // Queued before the modal run starts, but delivered only once pumpUntil runs the loop. The
    // point (5, 10) lies left of and above the viewport at (30, 80).
    juce::MessageManager::callAsync(
        [safe]
        {
            if (safe != nullptr)
                safe->mouseDown(mouseAt(*safe, {5.0f, 10.0f}));
        });
    int result = 0;
    about.showModal([&result](int r) { result = r; });
    EXPECT_EQ(result, 0) << "answered inside the call";
    ASSERT_TRUE(juce::Component::getCurrentlyModalComponent() == &about);
    velmora::test::GuiSession::pumpUntil([&] { return result != 0; });
    // If the pump gives up without an answer, result is still 0 and this fails.
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(about.isScrolling());
    EXPECT_EQ(about.getViewport().getViewPositionY(), 0);
}

TEST_F(AboutComponentTest, PaintsBackgroundProductPictureAndTintedLogo)
{
    VLAboutComponent bare(juce::Image(), kRatio, "", "", "");
    bare.setSize(750, 200);
    juce::Image shot = bare.createComponentSnapshot(bare.getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(10, 190).getAlpha(), 0); // no background: nothing drawn there
    // About the middle of the product bounds: 520 + 225 / 2 is 632, and 90 / 2 is 45.
    EXPECT_GT(shot.getPixelAt(632, 45).getAlpha(), 0); // the product picture

    juce::Image background(juce::Image::ARGB, 750, 200, true);
    juce::Graphics(background).fillAll(juce::Colours::darkred);
    VLAboutComponent about(background, kRatio, "", "", "");
    about.setSize(750, 200);
    juce::DrawableRectangle block;
    block.setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(0, 0, 100, 20)));
    // Blue differs from the expected tint, so an untinted logo would fail.
    block.setFill(juce::Colours::blue);
    about.setLogoDrawable(block);
    ASSERT_EQ(about.getLogo().getBounds(), juce::Rectangle<int>(630, 66));
    EXPECT_EQ(about.getLogo().getPixelAt(315, 33), juce::Colour(0xffffd200));

    shot = about.createComponentSnapshot(about.getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(10, 190), juce::Colours::darkred);
    // The logo's centre (315, 33) shifted by its 15-pixel offset, giving (330, 48).
    EXPECT_EQ(shot.getPixelAt(15 + 315, 15 + 33), juce::Colour(0xffffd200));
}
