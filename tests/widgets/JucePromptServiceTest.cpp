#include "widgets/VLJucePromptService.h"

#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLOkCancelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace velmora;

namespace
{

// A host scanning the plug-in without a screen: every question answers its default at once,
// and an alert neither blocks nor opens a window.
TEST(JucePromptService, WithoutADisplayNothingBlocksAndQuestionsAnswerNo)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VLJucePromptService prompts([] { return false; });

    EXPECT_FALSE(prompts.askYesNo(VLPromptIcon::warning, "Bank File Damaged", "Repair?"));
    EXPECT_EQ(prompts.choosePopupItem(juce::StringArray{"a", "b"}), -1);
    EXPECT_EQ(prompts.chooseFile(VLFileChooserMode::openFile, "Load", {}, "*.vl_skbank"),
              juce::File());
    juce::String text = "kept";
    EXPECT_FALSE(prompts.enterText("Name", "Enter a name", text));
    EXPECT_EQ(text, "kept");

    prompts.showAlert(VLPromptIcon::warning, "Bank Librarian", "Some bank files failed to load.");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

// An alert is never shown inside the call: the box is made later by the message loop (the
// display check, which runs right before the box would be made, shows when that happens).
TEST(JucePromptService, AlertsAreShownAsynchronously)
{
    juce::ScopedJuceInitialiser_GUI juce;
    int checks = 0;
    VLJucePromptService prompts(
        [&checks]
        {
            ++checks;
            return false;
        });
    prompts.showAlert(VLPromptIcon::warning, "Bank Load Failure", "Error:  Not a bank file.");
    EXPECT_EQ(checks, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

// Asked off the message thread a question must not wait for the message loop.
TEST(JucePromptService, OffTheMessageThreadQuestionsAnswerNoAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VLJucePromptService prompts([] { return true; });
    bool answer = true;
    std::thread other([&] { answer = prompts.askYesNo(VLPromptIcon::warning, "Q", "Q?"); });
    other.join();
    EXPECT_FALSE(answer);
}

// A custom dialog ends with the index of the content's button, and with -1 when it is closed
// or escaped, so that neither reads as the first button; without a display it never opens.
TEST(JucePromptService, DialogsEndWithTheButtonOrMinusOneWhenEscaped)
{
    test::GuiSession session;
    VLOkCancelComponent content("Apply", "Cancel", {});
    content.setSize(350, 95);

    VLJucePromptService headless([] { return false; });
    EXPECT_EQ(headless.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr), -1);

    VLJucePromptService prompts([] { return true; });
    juce::MessageManager::callAsync([&content] { content.getButton(1)->triggerClick(); });
    EXPECT_EQ(prompts.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr), 1);
    EXPECT_EQ(content.getBounds().getWidth(), 350);

    juce::MessageManager::callAsync(
        []
        {
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        });
    EXPECT_EQ(prompts.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr), -1);
    EXPECT_EQ(content.getParentComponent(), nullptr);
}

bool pumpUntil(const std::function<bool()>& condition)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() - start > 5000)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// A burst of the same failure shows one box, never a modal loop inside the call; a box the
// user closed may come again; dismissAlerts and the service's end take every box down, those
// still on their way included.
TEST(JucePromptService, OneBoxPerAlertAndNoneOutlivesItsService)
{
    test::GuiSession session;
    auto prompts = std::make_unique<VLJucePromptService>([] { return true; });
    std::thread host(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                prompts->showAlert(VLPromptIcon::warning, "Missing patch", "Cannot find it.");
        });
    host.join();
    for (int i = 0; i < 20; ++i)
        prompts->showAlert(VLPromptIcon::warning, "Missing patch", "Cannot find it.");
    prompts->showAlert(VLPromptIcon::warning, "Other", "Something else.");
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0) << "shown inside the call";
    EXPECT_EQ(prompts->getAlertCount(), 2);
    ASSERT_TRUE(pumpUntil([] { return test::alertBoxesOnDesktop() == 2; }));

    // The user closes one: the same alert may come again.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (box->getName() == "Other")
                box->exitModalState(0);
    ASSERT_TRUE(pumpUntil([&] { return prompts->getAlertCount() == 1 && test::alertBoxesOnDesktop() == 1; }));
    prompts->showAlert(VLPromptIcon::warning, "Other", "Something else.");
    ASSERT_TRUE(pumpUntil([] { return test::alertBoxesOnDesktop() == 2; }));

    // Taken down at once, and one on its way never shows.
    prompts->showAlert(VLPromptIcon::warning, "Late", "Posted before the window closed.");
    prompts->dismissAlerts();
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
    EXPECT_EQ(prompts->getAlertCount(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);

    // The service's end takes its boxes with it; a call posted before runs harmlessly after.
    prompts->showAlert(VLPromptIcon::warning, "Missing patch", "Cannot find it.");
    ASSERT_TRUE(pumpUntil([] { return test::alertBoxesOnDesktop() == 1; }));
    prompts->showAlert(VLPromptIcon::warning, "Late", "Posted before the service went.");
    prompts.reset();
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
}

} // namespace
