#include "widgets/VLJucePromptService.h"

#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLOkCancelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace
{

// A host scanning the plug-in without a screen: every question answers its default inside
// the call, and an alert neither blocks nor opens a window.
TEST(JucePromptService, WithoutADisplayQuestionsAnswerTheirDefaultAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VLJucePromptService prompts([] { return false; });

    std::vector<std::string> answers;
    prompts.askYesNo(VLPromptIcon::warning, "Bank File Damaged", "Repair?",
                     [&](bool yes) { answers.push_back(yes ? "yes" : "no"); });
    prompts.choosePopupItem(juce::StringArray{"a", "b"},
                            [&](int item) { answers.push_back(std::to_string(item)); });
    prompts.chooseFile(VLFileChooserMode::openFile, "Load", {}, "*.vl_skbank",
                       [&](const juce::File& file)
                       { answers.push_back("file:" + file.getFullPathName().toStdString()); });
    prompts.enterText("Name", "Enter a name", "kept",
                      [&](bool entered, const juce::String& text)
                      { answers.push_back((entered ? "ok:" : "cancel:") + text.toStdString()); });
    EXPECT_EQ(answers, (std::vector<std::string>{"no", "-1", "file:", "cancel:kept"}));
    EXPECT_EQ(prompts.getAlertCount(), 0);

    prompts.showAlert(VLPromptIcon::warning, "Bank Librarian", "Some bank files failed to load.");
    velmora::test::GuiSession::pump(50);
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
    EXPECT_TRUE(velmora::test::GuiSession::pumpUntil([&] { return checks > 0; }));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

// Asked off the message thread a question must not wait for the message loop.
TEST(JucePromptService, OffTheMessageThreadQuestionsAnswerNoAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VLJucePromptService prompts([] { return true; });
    int answers = 0;
    bool answer = true;
    std::thread other(
        [&]
        {
            prompts.askYesNo(VLPromptIcon::warning, "Q", "Q?",
                             [&](bool yes)
                             {
                                 answer = yes;
                                 ++answers;
                             });
        });
    other.join();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(answer);
}

/** The alert window of this title on the desktop, or null. */
juce::AlertWindow* alertBox(const juce::String& title)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (box->getName() == title)
                return box;
    return nullptr;
}

/** Clicks the box's button of that text. */
void click(juce::AlertWindow& box, const juce::String& text)
{
    for (juce::Component* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            if (button->getButtonText() == text)
            {
                button->triggerClick();
                return;
            }
    ADD_FAILURE() << "no button " << text;
}

// A question puts its box up and returns: the answer comes through the callback once the user
// answers, from the message loop. A box taken down by dismissAlerts, or by the service's end,
// never answers: whoever asked may be gone by then.
TEST(JucePromptService, QuestionsReturnAtOnceAndAnswerLaterOrNever)
{
    test::GuiSession session;
    auto prompts = std::make_unique<VLJucePromptService>([] { return true; });
    std::vector<int> answers;
    prompts->askYesNo(VLPromptIcon::warning, "Bank File Damaged", "Repair?",
                      [&](bool yes) { answers.push_back(yes ? 1 : 0); });
    EXPECT_TRUE(answers.empty());
    ASSERT_NE(alertBox("Bank File Damaged"), nullptr);
    EXPECT_EQ(prompts->getAlertCount(), 1);
    click(*alertBox("Bank File Damaged"), "Yes");
    ASSERT_TRUE(test::GuiSession::pumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(prompts->getAlertCount(), 0);

    prompts->enterText("Preset", "Name?", "old",
                       [&](bool entered, const juce::String& text)
                       { answers.push_back(entered && text == "new" ? 2 : -2); });
    juce::AlertWindow* box = alertBox("Preset");
    ASSERT_NE(box, nullptr);
    box->getTextEditor("text")->setText("new");
    click(*box, "OK");
    ASSERT_TRUE(test::GuiSession::pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), 2);

    prompts->askYesNo(VLPromptIcon::warning, "Dismissed", "?", [&](bool) { answers.push_back(3); });
    prompts->enterText("Dismissed too", "?", "", [&](bool, const juce::String&) { answers.push_back(4); });
    prompts->dismissAlerts();
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
    prompts->askYesNo(VLPromptIcon::warning, "Gone", "?", [&](bool) { answers.push_back(5); });
    prompts.reset();
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
    velmora::test::GuiSession::pump(100);
    EXPECT_EQ(answers.size(), 2u);
}

// A custom dialog ends with the index of the content's button, and with -1 when it is closed
// or escaped, so that neither reads as the first button; without a display it never opens.
// The content lives until its answer has run and leaves the dialog window before that.
TEST(JucePromptService, DialogsEndWithTheButtonOrMinusOneWhenEscaped)
{
    test::GuiSession session;
    auto content = std::make_shared<VLOkCancelComponent>("Apply", "Cancel", juce::String());
    content->setSize(350, 95);
    std::vector<int> results;
    const auto record = [&](int result, juce::Component& shown)
    {
        EXPECT_EQ(&shown, content.get());
        EXPECT_EQ(shown.getWidth(), 350);
        results.push_back(result);
    };

    VLJucePromptService headless([] { return false; });
    headless.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr, record);
    EXPECT_EQ(results, std::vector<int>{-1});

    VLJucePromptService prompts([] { return true; });
    prompts.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr, record);
    EXPECT_EQ(results.size(), 1u) << "answered inside the call";
    ASSERT_NE(content->getParentComponent(), nullptr);
    content->getButton(1)->triggerClick();
    ASSERT_TRUE(test::GuiSession::pumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results.back(), 1);

    prompts.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr, record);
    ASSERT_NE(juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::Component::getCurrentlyModalComponent()->keyPressed(
        juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(test::GuiSession::pumpUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results.back(), -1);
    ASSERT_TRUE(test::GuiSession::pumpUntil([&] { return content->getParentComponent() == nullptr; }));

    // Taken down unanswered: the service lets go of the content at once.
    std::weak_ptr<VLOkCancelComponent> watched = content;
    prompts.runDialog("Enter Preset Name", std::move(content), 0xFFD3D3D3, nullptr, record);
    EXPECT_FALSE(watched.expired());
    prompts.dismissAlerts();
    EXPECT_TRUE(watched.expired());
    velmora::test::GuiSession::pump(50);
    EXPECT_EQ(results.size(), 3u);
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
    ASSERT_TRUE(test::GuiSession::pumpUntil([] { return test::alertBoxesOnDesktop() == 2; }));

    // The user closes one: the same alert may come again.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (box->getName() == "Other")
                box->exitModalState(0);
    ASSERT_TRUE(test::GuiSession::pumpUntil(
        [&] { return prompts->getAlertCount() == 1 && test::alertBoxesOnDesktop() == 1; }));
    prompts->showAlert(VLPromptIcon::warning, "Other", "Something else.");
    ASSERT_TRUE(test::GuiSession::pumpUntil([] { return test::alertBoxesOnDesktop() == 2; }));

    // Taken down at once, and one on its way never shows.
    prompts->showAlert(VLPromptIcon::warning, "Late", "Posted before the window closed.");
    prompts->dismissAlerts();
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
    EXPECT_EQ(prompts->getAlertCount(), 0);
    velmora::test::GuiSession::pump(50);
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);

    // The service's end takes its boxes with it; a call posted before runs harmlessly after.
    prompts->showAlert(VLPromptIcon::warning, "Missing patch", "Cannot find it.");
    ASSERT_TRUE(test::GuiSession::pumpUntil([] { return test::alertBoxesOnDesktop() == 1; }));
    prompts->showAlert(VLPromptIcon::warning, "Late", "Posted before the service went.");
    prompts.reset();
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
    velmora::test::GuiSession::pump(50);
    EXPECT_EQ(test::alertBoxesOnDesktop(), 0);
}

} // namespace
