/*
 * Checks a document window, a button panel for dialogs, a piano keyboard, a timer and an owning
 * container against a running GUI session. Each test creates its GuiSession first, because the
 * components need the message loop, and pumps it wherever an effect arrives as a posted message.
 * SafePointers, which become null when their component is destroyed, show who deletes what. The
 * tests that depend on keyboard focus skip themselves when the X server does not grant it.
 */
#include "widgets/VLCommandIds.h"
#include "widgets/VLDocumentWindow.h"
#include "widgets/VLDragDropContainerComponent.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLOkCancelComponent.h"
#include "widgets/VLTimer.h"

#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velmora
{
namespace
{

TEST(VLDocumentWindow, CloseWithoutOwnerDeletesTheWindow)
{
    test::GuiSession gui;
    // The window has to come from new, since closing it without an owner deletes it. The deletion
    // happens within the call, so no pump is needed before the check.
    juce::Component::SafePointer<VLDocumentWindow> window(new VLDocumentWindow("Lonely", nullptr));
    EXPECT_TRUE(window->isOnDesktop());
    window->closeButtonPressed();
    EXPECT_EQ(window.getComponent(), nullptr);
}

TEST(VLDocumentWindow, CloseTellsChildrenAndOwnerOrOnlyHides)
{
    test::GuiSession gui;
    test::DefaultLookAndFeel lookAndFeel;
    // Declared outside the block so that the owner outlives the window that sends it messages.
    test::RecordingParent owner;
    {
        VLDocumentWindow window("Bank Librarian", &owner);
        EXPECT_EQ(window.getBackgroundColour().getARGB(), 0xff506e50u);
        // The window takes ownership of the content, so the test keeps only a plain pointer for
        // reading its commands.
        auto* content = new test::RecordingParent();
        window.setContentOwned(content, false);

        // Activation changes come from the X server as the window shows; only the closing
        // messages are looked at here.
        auto count = [&](int id)
        { return std::count(owner.commands.begin(), owner.commands.end(), id); };
        window.setHideOnClose(true);
        window.setVisible(true);
        window.closeButtonPressed();
        EXPECT_FALSE(window.isVisible());
        // Gives a wrongly posted message time to arrive; without the pump the two checks below
        // would pass even if one had been sent.
        test::GuiSession::pump();
        EXPECT_TRUE(content->commands.empty());
        EXPECT_EQ(count(commandWindowClosed), 0);

        window.setHideOnClose(false);
        // With an owner the window reports its closing and does not delete itself, which matters
        // here because it lives on the stack.
        window.closeButtonPressed();
        test::GuiSession::pump();
        EXPECT_EQ(content->commands, std::vector<int>{commandWindowClosing});
        EXPECT_EQ(count(commandWindowClosed), 1);

        // Another window taking the focus hides one that hides when inactive, and the owner
        // hears of the change.
        owner.commands.clear();
        window.setHideWhenInactive(true);
        window.setVisible(true);
        window.toFront(true);
        // The window must hold the focus first, or there would be no loss of focus to react to.
        if (!test::GuiSession::pumpUntil([&] { return window.isActiveWindow(); }))
            GTEST_SKIP() << "the X server gave the window no focus";
        juce::DocumentWindow other("Other", juce::Colours::grey, 0, true);
        other.setBounds(300, 300, 100, 100);
        other.setVisible(true);
        other.toFront(true);
        const bool hidden = test::GuiSession::pumpUntil(
            [&] { return !window.isVisible() && count(commandWindowActivationChanged) >= 1; });
        // Skips only if the window is still active. If it lost the focus and yet stayed visible,
        // the checks below run and fail.
        if (!hidden && window.isActiveWindow())
            GTEST_SKIP() << "the X server gave no focus change";
        EXPECT_FALSE(window.isVisible());
        EXPECT_GE(count(commandWindowActivationChanged), 1);
    }
}

TEST(VLDocumentWindow, StaysWhileABoxOfOursComesAndGoes)
{
    test::GuiSession gui;
    test::DefaultLookAndFeel lookAndFeel;
    VLDocumentWindow window("Bank Librarian", nullptr);
    window.setBounds(40, 40, 200, 150);
    window.setHideWhenInactive(true);
    window.setVisible(true);
    window.toFront(true);
    if (!test::GuiSession::pumpUntil([&] { return window.isActiveWindow(); }))
        GTEST_SKIP() << "the X server gave the window no focus";
    // What has been posted so far has run once this has.
    const auto settled = []
    {
        // The flag is shared with the callback, so it stays valid even if the wait gives up before
        // the callback has run.
        auto ran = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([ran] { *ran = true; });
        return test::GuiSession::pumpUntil([ran] { return *ran; });
    };

    // A box as the prompt service raises one: on the screen first, then modal.
    juce::DialogWindow box("Enter Preset Name", juce::Colours::grey, true, true);
    box.setBounds(300, 300, 100, 100);
    box.setVisible(true);
    // The box takes the focus before it becomes modal, so for a moment the window is inactive with
    // no modal component to explain it. The window must not hide in that gap.
    box.toFront(true);
    box.enterModalState(true, nullptr, false);
    if (!test::GuiSession::pumpUntil([&] { return box.isActiveWindow(); }))
        GTEST_SKIP() << "the X server gave the box no focus";
    // Lets any hiding queued by the focus change run first; checking sooner could miss it.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(window.isVisible()) << "hidden while the box was up";

    // Closing has the same gap in reverse: the modal state ends while the box is still on the
    // screen.
    box.exitModalState(0);
    box.setVisible(false);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(window.isVisible()) << "hidden after the box closed";
}

TEST(VLOkCancelComponent, TwoButtonsLaidOutAndApplyEndsTheDialogWithTwo)
{
    test::GuiSession gui;
    auto* body = new VLOkCancelComponent("Cancel", "", "Apply");
    juce::Label content;
    body->setContentComponent(&content);
    // Slot 1 has no button, yet the third text's button keeps index 2, so an index follows the
    // position of the text and not the number of buttons.
    ASSERT_EQ(body->getButton(1), nullptr);
    EXPECT_EQ(body->getChildComponent(0), body->getButton(2)) << "third text's button first";
    // Two buttons share the width less three gaps of 2: (206 - 6) / 2 = 100, so the second starts
    // at 2 + 100 + 2 = 104. The bottom 30 pixels are kept for the buttons, which leaves the
    // content 130 - 30 = 100.
    body->setSize(206, 130);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 206, 100));
    EXPECT_EQ(body->getButton(0)->getBounds(), juce::Rectangle<int>(2, 100, 100, 26));
    EXPECT_EQ(body->getButton(2)->getBounds(), juce::Rectangle<int>(104, 100, 100, 26));
    EXPECT_EQ(body->getButton(0)->getButtonText(), "Cancel");

    int result = -1;
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned(body);
    options.dialogTitle = "Save Preset As";
    juce::Component::SafePointer<juce::DialogWindow> dialog(options.create());
    dialog->enterModalState(true, juce::ModalCallbackFunction::create([&](int r) { result = r; }),
                            true);
    body->getButton(2)->triggerClick();
    test::GuiSession::pump(50);
    EXPECT_EQ(result, 2);
    // The label lives on the stack, so it is taken off the body before the dialog, which owns the
    // body, is deleted.
    body->removeChildComponent(&content);
    // The dialog was told to delete itself when dismissed. If it already has, the pointer is null
    // and this delete does nothing.
    delete dialog.getComponent();
}

TEST(VLOkCancelComponent, OutsideADialogClicksAreIgnored)
{
    test::GuiSession gui;
    VLOkCancelComponent body("OK", "Maybe", "Cancel");
    body.setSize(100, 40);
    // w = (100 - 8) / 3 = 30.
    EXPECT_EQ(body.getButton(1)->getBounds(), juce::Rectangle<int>(34, 10, 30, 26));
    juce::Component::SafePointer<VLOkCancelComponent> alive(&body);
    // There is no dialog to end, so the click must leave the body alive and not modal.
    body.getButton(0)->triggerClick();
    test::GuiSession::pump();
    EXPECT_NE(alive.getComponent(), nullptr);
    EXPECT_FALSE(body.isCurrentlyModal());
}

TEST(VLMidiKeyboard, KeyWidthFollowsTheWhiteKeyCount)
{
    test::GuiSession gui;
    juce::MidiKeyboardState state;
    VLMidiKeyboard keyboard(state);
    EXPECT_EQ(keyboard.getKeyboard().getMidiChannel(), 1);
    keyboard.setSize(300, 60);
    // 300 pixels at 10 each hold 30 white keys; the switch below makes it 50, so 300 / 50 = 6. At
    // a width of 20 the result would be 0.4, which is raised to 1.
    EXPECT_EQ(keyboard.getKeyboard().getKeyWidth(), 10.0f);
    EXPECT_EQ(keyboard.getKeyboard().getRangeStart(), 20);
    EXPECT_EQ(keyboard.getKeyboard().getRangeEnd(), 120);
    EXPECT_EQ(keyboard.getKeyboard().getBounds(), juce::Rectangle<int>(0, 0, 300, 60));
    keyboard.useFortyNineKeys();
    EXPECT_EQ(keyboard.getKeyboard().getKeyWidth(), 6.0f);
    keyboard.setSize(20, 60);
    EXPECT_EQ(keyboard.getKeyboard().getKeyWidth(), 1.0f) << "never narrower than a pixel";

    keyboard.setKeyboardEnabled(false);
    // Both start as true so that the check for false proves they were written.
    bool self = true, children = true;
    keyboard.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    EXPECT_FALSE(keyboard.getKeyboard().isEnabled());
    keyboard.setKeyboardEnabled(true);
    keyboard.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);
}

TEST(VLMidiKeyboard, LeftClickOnAKeyPlaysIntoTheState)
{
    test::GuiSession gui;
    juce::MidiKeyboardState state;
    VLMidiKeyboard keyboard(state);
    keyboard.setBounds(50, 50, 300, 60);
    keyboard.addToDesktop(0); // the keyboard hit-tests its keys on screen
    keyboard.setVisible(true);
    test::GuiSession::pump(50);
    auto& keys = keyboard.getKeyboard();
    // Near the bottom edge, below the reach of the black keys, so the point falls on a white key.
    const juce::Point<float> where(150.0f, 55.0f);
    const int note = keys.getNoteAndVelocityAtPosition(where).note;
    // A miss gives -1, and the keyboard's range starts at 20, so the test stops here unless a key
    // was hit.
    ASSERT_GE(note, 20);
    keys.mouseDown(test::mouseEventOn(keys, where, test::leftButton));
    EXPECT_TRUE(state.isNoteOn(1, note));
    keys.mouseUp(test::mouseEventOn(keys, where, test::leftButton));
    EXPECT_FALSE(state.isNoteOn(1, note));
}

TEST(VLTimer, CallsItsFunctionWithTheUserData)
{
    test::GuiSession gui;
    // Lives outside the timer's block, because the callback writes through its address and the
    // count is read after the timer is gone.
    int ticks = 0;
    {
        VLTimer timer;
        timer.startTimer(5);
        test::GuiSession::pump(30); // no function: nothing happens
        timer.setCallback([](void* data) { ++*static_cast<int*>(data); }, &ticks);
        EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return ticks > 0; }));
    }
    const int afterDestruction = ticks;
    // A timer still running after its destruction would raise the count during this pump.
    test::GuiSession::pump(30);
    EXPECT_EQ(ticks, afterDestruction);
}

TEST(VLDragDropContainerComponent, OwnsItsChildrenAndPassesCloseRequestsOn)
{
    test::GuiSession gui;
    struct Child : juce::Component
    {
        int closeRequests = 0;
        void userTriedToCloseWindow() override { ++closeRequests; }
    };
    auto* container = new VLDragDropContainerComponent();
    auto* first = new Child();
    auto* second = new Child();
    // addChildComponent does not make a child visible, so the close request has to reach hidden
    // children too.
    container->addChildComponent(first);
    container->addChildComponent(second);
    juce::Component::SafePointer<juce::Component> a(first), b(second);

    container->userTriedToCloseWindow();
    EXPECT_EQ(first->closeRequests, 1);
    EXPECT_EQ(second->closeRequests, 1);
    delete container;
    EXPECT_EQ(a.getComponent(), nullptr);
    EXPECT_EQ(b.getComponent(), nullptr);
}

} // namespace
} // namespace velmora
