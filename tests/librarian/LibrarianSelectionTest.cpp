#include "tests/librarian/LibrarianTestSupport.h"

#include "tests/banks/BankTestSupport.h"

#include "librarian/VLBankItemSelectComponent.h"
#include "widgets/VLCommandIds.h"

using namespace velmora;
using namespace velmora::test;

namespace
{

using Kind = ScriptedPromptService::Kind;

class LibrarianSelection : public LibrarianTest
{
};

TEST_F(LibrarianSelection, WithoutBanksTablesAreEmptyAndBankActionsDisabled)
{
    open();
    EXPECT_EQ(librarian->getBankTable().getNumRows(), 0);
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 0);
    for (auto id : {VLBankMgrComponent::unloadButton, VLBankMgrComponent::moveUpButton,
                    VLBankMgrComponent::moveDownButton, VLBankMgrComponent::webButton})
        EXPECT_FALSE(librarian->getButton(id).isEnabled());
    EXPECT_TRUE(librarian->getButton(VLBankMgrComponent::addButton).isEnabled());

    click(VLBankMgrComponent::bankInfoButton);
    EXPECT_TRUE(librarian->getBankViewport().isVisible());
    EXPECT_EQ(librarian->getBankPanel().getMetadata(), nullptr);
    EXPECT_EQ(librarian->getBankPanel().getPlaceholderText(),
              "Select a single bank to display bank metadata in this space.");
}

TEST_F(LibrarianSelection, BankClicksPlainShiftCtrlAndRight)
{
    addBanks("ABCDE");
    open();
    EXPECT_EQ(selectedBanks(), "0");
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 64);

    struct Step
    {
        int row;
        juce::ModifierKeys mods;
        std::string selected;
    };
    const Step steps[] = {
        {3, leftButton, "3"},
        {1, with(leftButton, juce::ModifierKeys::shiftModifier), "123"},
        {2, with(leftButton, juce::ModifierKeys::ctrlModifier), "13"},
        {4, with(leftButton, juce::ModifierKeys::ctrlModifier), "134"},
        // Shift needs a single selected bank: with several it is a plain click.
        {0, with(leftButton, juce::ModifierKeys::shiftModifier), "0"},
        {2, rightButton, "0"},
    };
    for (const Step& step : steps)
    {
        clickBank(step.row, step.mods);
        EXPECT_EQ(selectedBanks(), step.selected) << "row " << step.row;
    }
    // Several banks: no slot rows, bank actions enabled, the slot table empty.
    clickBank(1, with(leftButton, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(selectedBanks(), "01");
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 0);
    EXPECT_TRUE(librarian->getButton(VLBankMgrComponent::unloadButton).isEnabled());

    // The right click offered the one item and, dismissed, did nothing.
    const auto popups = prompts.of(Kind::popup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message, "Show file location\n");
    EXPECT_TRUE(launched.empty());
}

TEST_F(LibrarianSelection, CtrlClickLeavingOneOtherBankShowsThatBanksRecord)
{
    addBanks("ABC");
    open();
    click(VLBankMgrComponent::bankInfoButton);
    clickBank(2, with(leftButton, juce::ModifierKeys::ctrlModifier));
    clickBank(0, with(leftButton, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(selectedBanks(), "2");
    EXPECT_EQ(librarian->getBankPanel().getMetadata(), manager->getBankMetadata(2));
}

TEST_F(LibrarianSelection, ShowFileLocationOpensOnlyTheFolderThroughTheLauncher)
{
    // A name a shell would run: it must arrive as one argument, and only its folder at that.
    const juce::File folder = temp.child("banks $(touch pwned); x");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const juce::File file = folder.getChildFile("b`id`.vl_skbank");
    ASSERT_TRUE(writeBank("plain", record("B")).moveFileTo(file));
    ASSERT_TRUE(manager->addBank(0, file));
    open();

    prompts.popupAnswers = {0};
    clickBank(0, rightButton);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0],
              (std::vector<std::string>{"xdg-open", folder.getFullPathName().toStdString()}));
    EXPECT_EQ(selectedBanks(), "0");
    EXPECT_FALSE(temp.child("pwned").exists());
}

TEST_F(LibrarianSelection, SlotClicksRewriteTheSelectionFileAndDoubleClickLoads)
{
    addBank("A", record("A"), {{5, "Lead"}, {6, "Pad"}, {7, "Empty", "", false}});
    addBanks("B");
    open();
    int loads = 0;
    librarian->setPatchLoadCallback([](void* context) { ++*static_cast<int*>(context); }, &loads);

    clickSlot(5);
    EXPECT_EQ(selectedSlots(), std::vector<int>({5}));
    EXPECT_EQ(selectionFile(), std::make_pair(0, 5));

    clickSlot(7, with(leftButton, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(selectedSlots(), std::vector<int>({5, 6, 7}));
    EXPECT_EQ(selectionFile(), std::make_pair(0, -1));

    clickSlot(6, with(leftButton, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(selectedSlots(), std::vector<int>({5, 7}));

    // A double-click on an empty slot selects it without loading.
    clickSlot(7, leftButton, 2);
    EXPECT_EQ(selectedSlots(), std::vector<int>({7}));
    EXPECT_EQ(selectionFile(), std::make_pair(0, 7));
    EXPECT_EQ(loads, 0);

    clickSlot(6, leftButton, 2);
    EXPECT_EQ(selectionFile(), std::make_pair(0, 6));
    EXPECT_EQ(loads, 1);

    // Selecting another bank deletes the file.
    clickBank(1);
    EXPECT_FALSE(manager->getSelectionFilePath().exists());
}

// Up and Down in the slot table move the librarian's selection, which is what the rows paint,
// as a plain click on the row above or below would; the row is scrolled into view. Keys come
// through the window to the table that the click focused.
TEST_F(LibrarianSelection, ArrowKeysMoveTheHighlightedSlot)
{
    addBank("A", record("A"), {{5, "Lead"}, {6, "Pad"}, {62, "Bass"}});
    open(500, 400);
    librarian->addToDesktop(0);
    librarian->setVisible(true);
    VLDropListTable& table = librarian->getSlotTable();
    const auto press = [&](int key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(librarian->getPeer()->handleKeyPress(juce::KeyPress(key)));
    };
    const juce::Colour selected = librarian->findColour(VLLookAndFeel::selectionColourId);

    clickSlot(5);
    // What the click on a row does through the window; a window manager hands the new
    // window the focus a moment after it shows.
    ASSERT_TRUE(GuiSession::pumpUntil(
        [&]
        {
            table.grabKeyboardFocus();
            return table.hasKeyboardFocus(true);
        }));
    press(juce::KeyPress::downKey);
    EXPECT_EQ(selectedSlots(), std::vector<int>({6}));
    EXPECT_EQ(selectionFile(), std::make_pair(0, 6));
    EXPECT_EQ(librarian->slotRowColour(6), selected);
    EXPECT_NE(librarian->slotRowColour(5), selected);

    press(juce::KeyPress::upKey, 7);
    EXPECT_EQ(selectedSlots(), std::vector<int>({0}));

    // Down to the end, which stays the end; the row has been scrolled into view.
    press(juce::KeyPress::downKey, 65);
    EXPECT_EQ(selectedSlots(), std::vector<int>({63}));
    EXPECT_NE(table.getComponentForRowNumber(63), nullptr);

    // A range selected with Shift moves from the row last clicked.
    clickSlot(5);
    clickSlot(6, with(leftButton, juce::ModifierKeys::shiftModifier));
    press(juce::KeyPress::downKey);
    EXPECT_EQ(selectedSlots(), std::vector<int>({7}));

    // While searching, the keys walk the rows that the search lists.
    search("a");
    ASSERT_EQ(slotRows(), std::vector<int>({5, 6, 62}));
    clickSlot(0);
    press(juce::KeyPress::downKey, 2);
    EXPECT_EQ(selectedSlots(), std::vector<int>({62}));
    librarian->removeFromDesktop();
}

TEST_F(LibrarianSelection, PatchPanelFollowsTheSingleSelectedSlotWithAPatch)
{
    addBank("A", record("A"), {{1, "One"}, {2, "Empty", "", false}});
    open();
    click(VLBankMgrComponent::patchInfoButton);
    EXPECT_TRUE(librarian->getPatchViewport().isVisible());

    clickSlot(1);
    ASSERT_NE(librarian->getPatchPanel().getMetadata(), nullptr);
    EXPECT_STREQ(librarian->getPatchPanel().getMetadata()->getName().cStr(), "One");
    clickSlot(2);
    EXPECT_EQ(librarian->getPatchPanel().getMetadata(), nullptr);
    clickSlot(1, with(leftButton, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(librarian->getPatchPanel().getMetadata(), nullptr);
}

TEST_F(LibrarianSelection, SearchListsMatchingBanksAndSlots)
{
    addBank("A", record("Alpha"), {{5, "Lead", "zed"}, {17, "Bass", "Zed"}, {20, "Pad", "amy"}});
    addBank("B", record("Zed's bank"));
    addBank("C", record("Gamma"), {{3, "Keys", "bob"}});
    open();

    search("ZED");
    EXPECT_EQ(bankRows(), std::vector<int>({0, 1}));
    EXPECT_EQ(selectedBanks(), "0");
    EXPECT_EQ(slotRows(), std::vector<int>({5, 17}));
    const juce::Image label = paintCell(false, 1, 1, 60, 20);
    EXPECT_GT(countPixels(label, juce::Colours::white) + countPixels(label, juce::Colours::black),
              0);

    // The bank that matches by its own name lists no slots.
    clickBank(1);
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 0);

    // While searching, the bank actions are off; Shift spans hidden banks too.
    clickBank(0);
    EXPECT_FALSE(librarian->getButton(VLBankMgrComponent::unloadButton).isEnabled());
    EXPECT_FALSE(librarian->getButton(VLBankMgrComponent::moveUpButton).isEnabled());
    search("amy");
    EXPECT_EQ(bankRows(), std::vector<int>({0}));
    search("bob");
    EXPECT_EQ(bankRows(), std::vector<int>({2}));
    // After a rebuild bank 0 is selected even though the filter hides it.
    EXPECT_EQ(selectedBanks(), "0");
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 0);

    clickBank(0);
    EXPECT_EQ(selectedBanks(), "2");
    EXPECT_EQ(slotRows(), std::vector<int>({3}));
    // While searching a slot click is always plain.
    clickSlot(0, with(leftButton, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(selectionFile(), std::make_pair(2, 3));

    // Ending the search lists everything again.
    librarian->getSearchBar().getTextField().setText("", true);
    GuiSession::pump();
    EXPECT_EQ(bankRows(), std::vector<int>({0, 1, 2}));
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 64);
}

TEST_F(LibrarianSelection, ShiftClickWhileSearchingSelectsHiddenBanksBetween)
{
    addBank("A", record("match"));
    addBanks("BC");
    addBank("D", record("match"));
    open();
    search("match");
    ASSERT_EQ(bankRows(), std::vector<int>({0, 3}));
    clickBank(1, with(leftButton, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(selectedBanks(), "0123");
}

struct UnloadCase
{
    std::vector<int> selected;
    std::string remaining;
    std::string selectedAfter;
};

class LibrarianUnload : public LibrarianTest, public ::testing::WithParamInterface<UnloadCase>
{
};

TEST_P(LibrarianUnload, SelectsTheBankBeforeTheRemovedOnes)
{
    addBanks("ABCDE");
    open();
    manager->deselectAllBanks();
    for (int bank : GetParam().selected)
        manager->setBankSelected(bank, true);
    librarian->refreshPanels();
    click(VLBankMgrComponent::unloadButton);

    std::string names;
    for (int i = 0; i < manager->getBankCount(); ++i)
        names += manager->getBankFilePath(i).getFileNameWithoutExtension().toStdString();
    EXPECT_EQ(names, GetParam().remaining);
    EXPECT_EQ(selectedBanks(), GetParam().selectedAfter);
    EXPECT_EQ(librarian->getBankTable().getNumRows(), manager->getBankCount());
    // Unloading leaves the files alone.
    for (char letter : std::string("ABCDE"))
        EXPECT_TRUE(temp.child(juce::String::charToString(letter) + ".vl_skbank").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P(Cases, LibrarianUnload,
                         ::testing::Values(UnloadCase{{2, 3}, "ABE", "1"},
                                           UnloadCase{{0}, "BCDE", "0"},
                                           UnloadCase{{1, 3}, "ACE", "0"},
                                           UnloadCase{{4}, "ABCD", "3"},
                                           UnloadCase{{0, 1, 2, 3, 4}, "", ""}));

TEST_F(LibrarianSelection, AddLoadsOrCreatesAndSelectsTheNewBank)
{
    addBanks("AB");
    const juce::File existing = writeBank("Existing", record("Existing bank"));
    open();
    search("Bank");

    // Load: the search ends first, the new bank is selected alone and its folder remembered.
    prompts.popupAnswers = {0};
    prompts.fileAnswers = {existing};
    click(VLBankMgrComponent::addButton);
    EXPECT_FALSE(librarian->getSearchBar().isSearchActive());
    ASSERT_EQ(manager->getBankCount(), 3);
    EXPECT_EQ(manager->getBankFilePath(2), existing);
    EXPECT_EQ(selectedBanks(), "2");
    EXPECT_EQ(props.getString("default_skbank_file_path"), temp.get().getFullPathName());

    // Already loaded: refused.
    prompts.popupAnswers = {0};
    prompts.fileAnswers = {existing};
    click(VLBankMgrComponent::addButton);
    EXPECT_EQ(manager->getBankCount(), 3);
    EXPECT_EQ(prompts.alertTexts().back(),
              "Operation aborted: The bank file you selected is already loaded");

    // Create: a name without extension gets one.
    prompts.popupAnswers = {1};
    prompts.fileAnswers = {temp.child("Fresh")};
    click(VLBankMgrComponent::addButton);
    ASSERT_EQ(manager->getBankCount(), 4);
    EXPECT_EQ(manager->getBankFilePath(3), temp.child("Fresh.vl_skbank"));
    EXPECT_STREQ(manager->getBankMetadata(3)->getName().cStr(), "Fresh");
    EXPECT_EQ(selectedBanks(), "3");

    // Cancelled menu or dialog: nothing.
    prompts.popupAnswers = {-1, 1};
    click(VLBankMgrComponent::addButton);
    click(VLBankMgrComponent::addButton);
    EXPECT_EQ(manager->getBankCount(), 4);
    const auto choosers = prompts.of(Kind::fileChooser);
    ASSERT_EQ(choosers.size(), 4u);
    EXPECT_EQ(choosers[0].title, "Choose a Skarnel bank file to load");
    EXPECT_EQ(choosers[2].title, "Choose a Skarnel bank file to create");
    EXPECT_EQ(choosers[2].message, "*.vl_skbank");
}

// A damaged bank the user adds is offered for repair: the answers come after the click, and
// Yes lists, selects and shows the repaired bank then.
TEST_F(LibrarianSelection, ADamagedBankTheUserAddsIsListedOnceTheRepairIsAgreed)
{
    addBanks("AB");
    const juce::File damaged = writeBank("Damaged", record("Damaged bank"));
    {
        VLBankFile bank;
        ASSERT_EQ(bank.openPackedFile(damaged, true), kResultSuccess);
        ASSERT_EQ(bank.insertRiffCompartment(kCompartmentBankMeta, 1, VLMetaData().toRiff()),
                  kResultSuccess);
    }
    open();
    prompts.holdAnswers = true;
    prompts.popupAnswers = {0};
    prompts.fileAnswers = {damaged};
    prompts.yesNoAnswers = {true};
    click(VLBankMgrComponent::addButton);
    prompts.answerHeld();
    ASSERT_EQ(prompts.of(Kind::question).size(), 1u);
    EXPECT_EQ(prompts.of(Kind::question)[0].title, "Bank File Damaged");
    ASSERT_EQ(manager->getBankCount(), 3);
    EXPECT_EQ(manager->getBankFilePath(2), damaged);
    EXPECT_EQ(selectedBanks(), "2");
}

TEST_F(LibrarianSelection, CreatingOverAFileKeepsTheOldOneWhenTheNewBankFails)
{
    open();
    const juce::File target = temp.child("Mine.vl_skbank");
    ASSERT_TRUE(target.replaceWithText("precious"));
    // Every write fails: the new bank cannot be made.
    {
        WriteFaults faults(1);
        prompts.popupAnswers = {1};
        prompts.fileAnswers = {target};
        click(VLBankMgrComponent::addButton);
    }
    EXPECT_EQ(manager->getBankCount(), 0);
    EXPECT_EQ(target.loadFileAsString(), "precious");

    // With a writable folder the old file gives way to the new bank.
    prompts.popupAnswers = {1};
    prompts.fileAnswers = {target};
    click(VLBankMgrComponent::addButton);
    ASSERT_EQ(manager->getBankCount(), 1);
    VLBankFile reopened;
    EXPECT_EQ(reopened.openPackedFile(target, true), 1);
    EXPECT_TRUE(reopened.hasExpectedCompartments());
    EXPECT_TRUE(temp.get().findChildFiles(juce::File::findFiles, false, "*_vl_old").isEmpty());
}

TEST_F(LibrarianSelection, MoveButtonsMoveTheSelectedBanks)
{
    addBanks("ABC");
    open();
    clickBank(2);
    click(VLBankMgrComponent::moveUpButton);
    EXPECT_EQ(manager->getBankFilePath(1).getFileNameWithoutExtension(), "C");
    click(VLBankMgrComponent::moveDownButton);
    EXPECT_EQ(manager->getBankFilePath(2).getFileNameWithoutExtension(), "C");
}

TEST_F(LibrarianSelection, WebResourcesAndHelpOpenTheirLinks)
{
    addBanks("A");
    open();
    std::vector<std::vector<std::string>> opened;
    VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
    globals.setLauncher(VLSafeLauncher(
        [&opened](const std::vector<std::string>& argv)
        {
            opened.push_back(argv);
            return true;
        }));
    globals.setUrl("app_media_download_url", "https://example.org/downloads");
    prompts.popupAnswers = {1, -1};
    click(VLBankMgrComponent::webButton);
    click(VLBankMgrComponent::webButton);
    globals.setLauncher(VLSafeLauncher());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].back(), "https://example.org/downloads");
    EXPECT_EQ(prompts.of(Kind::popup)[0].message, "Media Share Forum\nMedia Downloads\n");
}

TEST_F(LibrarianSelection, DropsOnTheSlotTableAreRefusedAndChangeNoBank)
{
    addBank("A", record("A"), {{0, "Zero"}, {1, "One"}});
    const juce::File file = manager->getBankFilePath(0);
    const auto before = fileBytes(file);
    open();
    VLDropListTable& table = librarian->getSlotTable();
    const juce::Point<int> overRow1 = table.getPosition() + juce::Point<int>(100, 24 + 2 + 50 + 10);

    juce::Component source;
    using Details = juce::DragAndDropTarget::SourceDetails;
    EXPECT_FALSE(librarian->isInterestedInDragSource(Details("other", &source, overRow1)));
    EXPECT_FALSE(librarian->isInterestedInDragSource(
        Details("vl_renderer_patch", &source, juce::Point<int>(100, 10))));
    EXPECT_TRUE(
        librarian->isInterestedInDragSource(Details("vl_renderer_patch", &source, overRow1)));
    EXPECT_EQ(selectedSlots(), std::vector<int>({1}));
    EXPECT_EQ(selectionFile(), std::make_pair(0, 1));

    librarian->itemDropped(Details("vl_renderer_patch", &source, overRow1));
    EXPECT_EQ(prompts.alertTexts(),
              std::vector<std::string>{
                  "Cannot Drop: Sorry, this application does not allow bank changes."});
    EXPECT_EQ(fileBytes(file), before);

    // Slot rows offer the main window's description; bank rows cannot be dragged.
    EXPECT_EQ(table.getModel()->getDragSourceDescription({}).toString(),
              VLBankItemSelectComponent::dragDescription);
    EXPECT_TRUE(librarian->getBankTable().getModel()->getDragSourceDescription({}).isVoid());
}

// A bank whose file goes away stays listed, its row dimmed and its slots not offered, and
// comes back whole once its file is back.
TEST_F(LibrarianSelection, ABankWhoseFileIsMissingStaysListedWithoutSlots)
{
    addBanks("AB");
    open();
    const juce::File second = manager->getBankFilePath(1);
    const juce::File away = second.getSiblingFile("away");
    ASSERT_TRUE(second.moveFileTo(away));
    clickBank(1);
    ASSERT_EQ(manager->getBankCount(), 2);
    ASSERT_EQ(librarian->getBankRowCount(), 2);
    EXPECT_TRUE(manager->isBankMissing(1));
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 0);

    // The name is drawn dimmed: no pixel of the full contrast colour, as a listed bank has.
    const juce::Colour selected = librarian->findColour(VLLookAndFeel::selectionColourId);
    const auto fullText = [&]
    { return countPixels(paintCell(true, 1, 2, 200, 50), selected.contrasting(1.0f)); };
    EXPECT_EQ(fullText(), 0);
    EXPECT_GT(countPixels(paintCell(true, 1, 2, 200, 50), selected.contrasting(0.5f)), 0);
    const juce::Image snapshot = librarian->createComponentSnapshot(librarian->getLocalBounds());
    EXPECT_TRUE(snapshot.isValid());

    ASSERT_TRUE(away.moveFileTo(second));
    clickBank(0);
    clickBank(1);
    EXPECT_FALSE(manager->isBankMissing(1));
    EXPECT_EQ(librarian->getSlotTable().getNumRows(), 64);
    EXPECT_GT(fullText(), 0);
}

} // namespace
