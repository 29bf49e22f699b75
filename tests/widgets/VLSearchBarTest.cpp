/*
 * Drives a search bar made of a text field, a toggle button and a set of listeners. The fixture
 * builds one bar inside a GUI session, registers a counting listener, and offers helpers that
 * insert text, press return or click the button. Each helper pumps the message queue, so whatever
 * the input posted has been handled before the test looks. The tests then compare the active flag,
 * the button's toggle state and the listener's count.
 */
#include "widgets/VLSearchBar.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora
{
namespace
{

// The count goes up before the action runs, so a call is recorded even if the action removes a
// listener or deletes the bar. Calling an empty std::function would throw, hence the check.
struct CountingListener : VLSearchBar::Listener
{
    int calls = 0;
    std::function<void()> action;
    void searchChanged(VLSearchBar&) override
    {
        ++calls;
        if (action)
            action();
    }
};

class VLSearchBarFixture : public ::testing::Test
{
protected:
    VLSearchBarFixture()
    {
        bar = std::make_unique<VLSearchBar>("Find patches");
        bar->setSize(200, 27);
        bar->addListener(&listener);
    }
    // The bar goes first because listener is declared after it and would otherwise be destroyed
    // while the bar still held its address.
    ~VLSearchBarFixture() override { bar.reset(); }

    void type(const juce::String& text)
    {
        bar->getTextField().insertTextAtCaret(text);
        test::GuiSession::pump();
    }
    void pressReturn()
    {
        bar->getTextField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        test::GuiSession::pump();
    }
    void clickButton()
    {
        bar->getSearchButton().triggerClick();
        test::GuiSession::pump();
    }

    test::GuiSession gui;
    test::DefaultLookAndFeel lookAndFeel;
    std::unique_ptr<VLSearchBar> bar;
    CountingListener listener;
};

TEST_F(VLSearchBarFixture, ButtonWithEmptyTextDoesNothingAndReturnActivates)
{
    clickButton();
    EXPECT_FALSE(bar->isSearchActive());
    EXPECT_EQ(listener.calls, 0);

    pressReturn();
    EXPECT_TRUE(bar->isSearchActive());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FALSE(bar->getSearchButton().getToggleState()) << "no text: button stays off";
}

TEST_F(VLSearchBarFixture, TypingEndsAnActiveSearchOnceAndTheButtonToggles)
{
    type("bass");
    EXPECT_EQ(listener.calls, 0) << "typing while inactive tells no one";

    clickButton();
    EXPECT_TRUE(bar->isSearchActive());
    EXPECT_TRUE(bar->getSearchButton().getToggleState());
    EXPECT_EQ(bar->getSearchText(), "bass");
    EXPECT_EQ(listener.calls, 1);

    // The first letter ends the search and makes the second call; the next one finds the search
    // inactive and adds none.
    type("x");
    type("y");
    EXPECT_FALSE(bar->isSearchActive());
    EXPECT_FALSE(bar->getSearchButton().getToggleState());
    EXPECT_EQ(listener.calls, 2) << "deactivated and told once";

    pressReturn();
    EXPECT_TRUE(bar->isSearchActive());
    clickButton();
    EXPECT_FALSE(bar->isSearchActive());
    EXPECT_EQ(listener.calls, 4);

    // Escape changes nothing.
    pressReturn();
    bar->getTextField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    test::GuiSession::pump();
    EXPECT_TRUE(bar->isSearchActive());
    // The fifth call belongs to the return press before the escape.
    EXPECT_EQ(listener.calls, 5);
}

TEST_F(VLSearchBarFixture, ListenersLastFirstSurvivingRemovalAndDeletion)
{
    std::vector<int> order;
    CountingListener a, b, c;
    bar->removeListener(&listener);
    a.action = [&] { order.push_back(0); };
    // Listeners run last added first, so a, added first, is still waiting when b removes it and
    // never pushes its 0.
    b.action = [&]
    {
        order.push_back(1);
        bar->removeListener(&a);
    };
    c.action = [&] { order.push_back(2); };
    bar->addListener(&a);
    bar->addListener(&b);
    bar->addListener(&b); // once only
    bar->addListener(&c);
    bar->notifyListeners();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    // c runs first and deletes the bar in the middle of the loop. Going on would read the freed
    // listener list, and b's count would pass 1.
    c.action = [&] { bar.reset(); };
    bar->notifyListeners(); // must stop at once
    EXPECT_EQ(bar, nullptr);
    EXPECT_EQ(b.calls, 1);
}

TEST_F(VLSearchBarFixture, LayoutPaintAndTintedButton)
{
    bar->setBounds(0, 0, 200, 27);
    // The field ends at 2 + 172 = 174, where the button starts; the button ends at 199, one pixel
    // short of the width.
    EXPECT_EQ(bar->getTextField().getBounds(), juce::Rectangle<int>(2, 2, 172, 23));
    EXPECT_EQ(bar->getSearchButton().getBounds(), juce::Rectangle<int>(174, 1, 25, 25));
    EXPECT_EQ(bar->getSearchButton().getTooltip(), "Find patches");
    EXPECT_EQ(bar->getTextField().getTooltip(), "Search string");

    const juce::Image picture = bar->createComponentSnapshot(bar->getLocalBounds());
    EXPECT_EQ(picture.getPixelAt(0, 13).getARGB(), 0xffffff00u) << "outline";
    EXPECT_EQ(picture.getPixelAt(1, 13).getARGB(), 0xff506e50u) << "window colour";
    EXPECT_EQ(picture.getPixelAt(20, 13).getARGB(), 0xff000000u) << "field background";

    const juce::Colour tint(0xffffca27u);
    const juce::Image expected = makeTintedImage(VLInterfaceLibGlobals::getInstance().getImage(51),
                                                 tint.contrasting(0.8f), tint);
    const juce::Image normal = bar->getSearchButton().getNormalImage();
    // Sizes must agree first, since reading a pixel outside an image yields a transparent colour
    // instead of failing.
    ASSERT_EQ(normal.getBounds(), expected.getBounds());
    for (int y = 0; y < normal.getHeight(); y += 3)
        for (int x = 0; x < normal.getWidth(); x += 3)
            ASSERT_EQ(normal.getPixelAt(x, y), expected.getPixelAt(x, y)) << x << "," << y;
}

} // namespace
} // namespace velmora
