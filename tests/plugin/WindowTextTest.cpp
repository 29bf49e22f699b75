// Every text of the plug-in's windows shows whole in whichever font the machine gives JUCE (the
// first of Verdana, Bitstream Vera Sans, Luxi Sans, Liberation Sans and DejaVu Sans installed;
// the test command runs these suites in two of them): the main window with and without a patch,
// the librarian with its information panels, and each box the prompt service puts up.
//
// With QV_WINDOW_PICTURES naming a folder, each window checked is also written there as a PNG
// (at twice its size as well), to be looked at in each font.

#include "banks/VLBankFileManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "librarian/VLMetadataComponent.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/WholeText.h"
#include "widgets/VLDocumentWindow.h"
#include "widgets/VLImageButton.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef QV_FACTORY_BANK_FILE

namespace velmora::test
{
namespace
{

/** Writes the component's picture into QV_WINDOW_PICTURES, when set. */
void keepPicture(juce::Component& component, const juce::String& name)
{
    const char* folderName = std::getenv("QV_WINDOW_PICTURES");
    if (folderName == nullptr || *folderName == 0)
        return;
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(folderName));
    ASSERT_TRUE(folder.createDirectory());
    for (const float scale : {1.0f, 2.0f})
    {
        const juce::File file = folder.getChildFile(name + (scale > 1.0f ? "-x2" : "") + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream(
            component.createComponentSnapshot(component.getLocalBounds(), true, scale), out);
    }
}

/** The texts of `content` all show whole; the picture of `window` (by default the content
    itself) is kept under the name. */
void expectWholeTexts(juce::Component& content, const juce::String& name,
                      juce::Component* window = nullptr)
{
    SCOPED_TRACE(name.toStdString());
    keepPicture(window != nullptr ? *window : content, name);
    ASSERT_TRUE(content.isVisible());
    for (const std::string& fault : textsNotWhole(content))
        ADD_FAILURE() << fault;
}

/** A box or a popup menu on the screen: what shows there beside the main window. */
juce::Component* shownBox()
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        juce::Component* c = desktop.getComponent(i);
        if (c->isVisible() && dynamic_cast<QuorvaneMainComponent*>(c) == nullptr)
            return c;
    }
    return nullptr;
}

class WindowText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.realPrompts = true;
        // The factory bank, listed at the first engine build as on a fresh installation.
        ASSERT_TRUE(juce::File(QV_FACTORY_BANK_FILE)
                        .copyFileTo(rig.banks.child("QuorvaneFactory.vl_skbank")));
        rig.make();
        rig.show();
        ASSERT_TRUE(buildAndWait(main()));
        ASSERT_EQ(manager().getBankCount(), 1);
    }

    QuorvaneMainComponent& main() { return *rig.main; }
    VLBankFileManager& manager() { return main().getInstance().library().bankManager(); }

    /** Loads the factory patch of the slot as a double-click in the librarian does. */
    bool load(int slot)
    {
        manager().deselectAllBanks();
        manager().setBankSelected(0, true);
        manager().deselectAllPatches();
        manager().setPatchSelected(slot, true);
        const int before = main().getInstance().getPatchRefreshCount();
        QuorvaneMainComponent::bankPatchLoadCallback(&main());
        return renderUntil(main(),
                           [&] { return main().getInstance().getPatchRefreshCount() > before; });
    }

    MainWindowRig rig;
};

TEST_F(WindowText, TheMainWindowWithAndWithoutAPatch)
{
    expectWholeTexts(main(), "main-no-patch");
    ASSERT_NE(main().keyboard().getNotice(), nullptr);
    // Keys plays from the keyboard; Vocal Colour works on the input, so the keyboard says so.
    for (const auto& [slot, name] : {std::pair{0, "main-keys"}, std::pair{9, "main-effect"}})
    {
        ASSERT_TRUE(load(slot));
        expectWholeTexts(main(), name);
    }
    EXPECT_NE(main().keyboard().getNotice(), nullptr);
    main().helpMenu().showAboutPanel();
    ASSERT_NE(main().helpMenu().getAboutPanel(), nullptr);
    expectWholeTexts(*main().helpMenu().getAboutPanel(), "about");
    main().helpMenu().getAboutPanel()->exitModalState(1);
    EXPECT_TRUE(
        GuiSession::pumpUntil([&] { return main().helpMenu().getAboutPanel() == nullptr; }));
}

// The bank and the patch shown in the information panels beside the tables.
TEST_F(WindowText, TheLibrarianWithItsInformationPanels)
{
    ASSERT_TRUE(load(0));
    main().buttonClicked(&main().getButton(QuorvaneMainComponent::showLibrarianButton));
    VLBankMgrWindow& window = *main().getLibrarianWindow();
    VLBankMgrComponent& librarian = window.getLibrarian();
    // The panel inside the window: a window of another program's taking the activation hides
    // the librarian's window, never the panel.
    expectWholeTexts(librarian, "librarian", window.getWindow());
    for (const auto id : {VLBankMgrComponent::bankInfoButton, VLBankMgrComponent::patchInfoButton})
        librarian.getButton(id).triggerClick();
    manager().setBankSelected(0, true);
    manager().setPatchSelected(0, true);
    librarian.refreshPanels();
    ASSERT_TRUE(GuiSession::pumpUntil(
        [&]
        {
            return librarian.isBankInfoShown() && librarian.isPatchInfoShown() &&
                   librarian.getPatchPanel().getMetadata() != nullptr;
        }));
    expectWholeTexts(librarian, "librarian-information", window.getWindow());
    window.hide();
}

// Each kind of box the plug-in puts up, in the words it uses.
TEST_F(WindowText, EveryBox)
{
    VLPromptService& prompts = main().getInstance().prompts();
    // Choosers start at the root: the folder box shows the path, which elsewhere could be
    // longer than any box.
    const juce::File root("/");
    const std::vector<std::pair<const char*, std::function<void()>>> boxes = {
        {"alert",
         [&]
         {
             prompts.showAlert(VLPromptIcon::warning, "Bank Load Failure",
                               "The file is not a bank file, or it is damaged.");
         }},
        {"question",
         [&]
         {
             prompts.askYesNo(VLPromptIcon::warning, "Bank File Damaged",
                              "The bank file is damaged. Repair it?", [](bool) {});
         }},
        {"text-entry",
         [&] {
             prompts.enterText("Name", "Enter a name", "preset", [](bool, const juce::String&) {});
         }},
        {"preset-name",
         [&] { main().getButton(QuorvaneMainComponent::savePresetAsButton).triggerClick(); }},
        {"load-chooser",
         [&]
         {
             prompts.chooseFile(VLFileChooserMode::openFile, "Choose a bank file", root,
                                "*.vl_skbank", [](const juce::File&) {});
         }},
        {"save-chooser",
         [&]
         {
             prompts.chooseFile(VLFileChooserMode::saveFile, "Create a bank file", root,
                                "*.vl_skbank", [](const juce::File&) {});
         }},
        {"view-menu", [&] { main().getButton(QuorvaneMainComponent::viewButton).triggerClick(); }},
        {"help-menu", [&] { main().getButton(QuorvaneMainComponent::helpButton).triggerClick(); }},
    };
    for (const auto& [name, open] : boxes)
    {
        SCOPED_TRACE(name);
        open();
        juce::Component::SafePointer<juce::Component> box;
        ASSERT_TRUE(GuiSession::pumpUntil([&] { return (box = shownBox()) != nullptr; }))
            << "the box did not come up";
        expectWholeTexts(*box, name);
        prompts.dismissAlerts();
        ASSERT_TRUE(GuiSession::pumpUntil([&] { return shownBox() == nullptr; }))
            << "the box stayed";
    }
}

} // namespace
} // namespace velmora::test

#endif // QV_FACTORY_BANK_FILE
