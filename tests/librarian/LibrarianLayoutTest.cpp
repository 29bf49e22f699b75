/*
 * Checks the geometry of the librarian panel and the state that changes it: panel size, opened
 * metadata panels, hidden columns, restored settings, posted commands and typed keys. The tests
 * open the librarian through the shared fixture, act on it and then read bounds, visibility or
 * recorded prompts back from its children. Where an effect arrives through the message loop, the
 * test waits for it with pumpUntil before checking anything that depends on it. The expected
 * pixels follow from the size the panel is opened with, so a changed margin or gap shows up in
 * several tests at once.
 */
#include "tests/librarian/LibrarianTestSupport.h"

#include "foundation/VLXmlElement.h"
#include "widgets/VLCommandIds.h"

using namespace velmora;
using namespace velmora::test;

namespace
{

using Kind = ScriptedPromptService::Kind;
using Id = VLBankMgrComponent::ButtonId;

class LibrarianLayout : public LibrarianTest
{
};

TEST_F(LibrarianLayout, ChildrenSitWhereTheLayoutPutsThem)
{
    addBanks("A");
    open(512, 600);
    using R = juce::Rectangle<int>;
    // The width is 512 less a margin of 6 on both sides. Each table starts 33 pixels into its half
    // of the height: the bank table ends at 33 + 267 = 300, the slot table at 333 + 261 = 594,
    // which leaves the bottom margin of 6.
    EXPECT_EQ(librarian->getBankTable().getBounds(), R(6, 33, 500, 267));
    EXPECT_EQ(librarian->getSlotTable().getBounds(), R(6, 333, 500, 261));
    EXPECT_EQ(librarian->getButton(Id::addButton).getBounds(), R(3, 2, 29, 29));
    EXPECT_EQ(librarian->getButton(Id::unloadButton).getBounds(), R(33, 2, 29, 29));
    EXPECT_EQ(librarian->getButton(Id::webButton).getBounds(), R(63, 2, 29, 29));
    // These buttons hang on the right edge: 481 + 25 = 506 = 512 - 6. The info button ends 3
    // pixels before them, at 445 + 33 = 478.
    EXPECT_EQ(librarian->getButton(Id::moveDownButton).getBounds(), R(481, 20, 25, 11));
    EXPECT_EQ(librarian->getButton(Id::moveUpButton).getBounds(), R(481, 7, 25, 11));
    EXPECT_EQ(librarian->getButton(Id::bankInfoButton).getBounds(), R(445, 6, 33, 25));
    EXPECT_EQ(librarian->getButton(Id::helpButton).getBounds(), R(424, 6, 19, 19));
    EXPECT_EQ(librarian->getButton(Id::patchInfoButton).getBounds(), R(473, 305, 33, 25));
    EXPECT_EQ(librarian->getSearchBar().getBounds(), R(150, 4, 200, 27));
    EXPECT_TRUE(librarian->getSearchBar().isVisible());
    EXPECT_EQ(librarian->getBankTable().getHeaderHeight(), 24);
    EXPECT_EQ(librarian->getBankTable().getOutlineThickness(), 2);

    click(Id::bankInfoButton);
    click(Id::patchInfoButton);
    // An open info panel halves the row: 500 / 2 - 4 = 246 for the table, then a gap of 4, since 6
    // + 246 + 4 = 256 is where the viewport starts. The viewport's 250 pixels end at 506, the same
    // right edge as before.
    EXPECT_EQ(librarian->getBankTable().getWidth(), 246);
    EXPECT_EQ(librarian->getBankViewport().getBounds(), R(256, 33, 250, 267));
    EXPECT_EQ(librarian->getSlotTable().getWidth(), 246);
    EXPECT_EQ(librarian->getPatchViewport().getBounds(), R(256, 333, 250, 261));
    EXPECT_EQ(librarian->getPatchPanel().getWidth(), 246);
    EXPECT_TRUE(librarian->getBankViewport().isVisible());
    EXPECT_TRUE(librarian->getButton(Id::bankInfoButton).getToggleState());

    click(Id::bankInfoButton);
    EXPECT_EQ(librarian->getBankTable().getWidth(), 500);
    EXPECT_FALSE(librarian->getBankViewport().isVisible());
}

TEST_F(LibrarianLayout, SearchBarHidesInANarrowPanel)
{
    open(500, 600);
    // The three widths fit panel width - 243 with a minimum of 120: 363 gives 120, 420 gives 177,
    // and 362 would give 119, so the bar is hidden. At 512 the same sum is 269, but the layout
    // test above expects 200, the upper limit. The 0 in the first case is not compared.
    for (const auto& [width, visible, barWidth] :
         {std::tuple{362, false, 0}, std::tuple{363, true, 120}, std::tuple{420, true, 177}})
    {
        librarian->setSize(width, 400);
        EXPECT_EQ(librarian->getSearchBar().isVisible(), visible) << width;
        if (visible)
        {
            EXPECT_EQ(librarian->getSearchBar().getWidth(), barWidth);
        }
    }
}

TEST_F(LibrarianLayout, HidingTheImageColumnMakesRowsLow)
{
    addBanks("A");
    open();
    auto& bankHeader = librarian->getBankTable().getHeader();
    auto& slotHeader = librarian->getSlotTable().getHeader();
    EXPECT_EQ(librarian->getBankTable().getRowHeight(), 50);
    // The image column has id 1 in the bank table but id 2 in the slot table. The header reports
    // column changes to its listeners asynchronously, so the row height has to be waited for.
    bankHeader.setColumnVisible(1, false);
    slotHeader.setColumnVisible(2, false);
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&] { return librarian->getBankTable().getRowHeight() == 20; }));
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&] { return librarian->getSlotTable().getRowHeight() == 20; }));
    slotHeader.setColumnVisible(2, true);
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&] { return librarian->getSlotTable().getRowHeight() == 50; }));

    // Showing the hidden author column puts it in its place at 100 pixels.
    slotHeader.setStretchToFitActive(false);
    // Stretching is off by now; otherwise the header would rescale its columns to fit the table
    // and the width could differ from 100. The index counts visible columns only, from 0, so three
    // of them stand before this one.
    slotHeader.setColumnVisible(4, true);
    EXPECT_EQ(slotHeader.getIndexOfColumnId(4, true), 3);
    EXPECT_EQ(slotHeader.getColumnWidth(4), 100);
}

TEST_F(LibrarianLayout, RestoringSettingsSetsPanelsAndWidths)
{
    addBanks("A");
    open();
    VLXmlElement document("<bank_mgr_settings><metadata_visibility bank_meta_open=\"VL_TRUE\" "
                          "patch_meta_open=\"VL_FALSE\" /><bank_table title_width=\"120\" />"
                          "<item_table title_width=\"5000\" /></bank_mgr_settings>");
    // The root element is looked up as a child of the document object. The assertion must stop the
    // test on null, because the pointer is dereferenced below.
    const VLSmartPtr<VLXmlElement> settings = document.findChildNamed("bank_mgr_settings");
    ASSERT_NE(settings, nullptr);
    // Stretching must be off before the restore, or the headers would refit the restored widths to
    // the table.
    librarian->getSlotTable().getHeader().setStretchToFitActive(false);
    librarian->getBankTable().getHeader().setStretchToFitActive(false);
    librarian->restoreUiState(*settings);
    // With a panel 500 wide this is 488 / 2 - 4 = 240, the width beside an open info panel.
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&] { return librarian->getBankTable().getWidth() == (500 - 12) / 2 - 4; }));
    EXPECT_TRUE(librarian->isBankInfoShown());
    EXPECT_FALSE(librarian->isPatchInfoShown());
    EXPECT_TRUE(librarian->getButton(Id::bankInfoButton).getToggleState());
    EXPECT_EQ(librarian->getBankTable().getHeader().getColumnWidth(2), 120);
    // A missing width gives the minimum.
    EXPECT_EQ(librarian->getBankTable().getHeader().getColumnWidth(3), 30);
    EXPECT_EQ(librarian->getSlotTable().getHeader().getColumnWidth(1), 22);
    // A stored width larger than the whole panel is taken as it is.
    EXPECT_EQ(librarian->getSlotTable().getHeader().getColumnWidth(3), 5000);
    EXPECT_EQ(librarian->getBankTable().getWidth(), (500 - 12) / 2 - 4);
}

TEST_F(LibrarianLayout, CommandsRelayoutFitPanelsAndHelpButtons)
{
    addBanks("A");
    open();
    EXPECT_FALSE(librarian->getButton(Id::helpButton).isVisible());
    props.setBool("show_help_buttons", true);
    librarian->postCommandMessage(commandHelpButtonsChanged);
    EXPECT_TRUE(
        GuiSession::pumpUntil([&] { return librarian->getButton(Id::helpButton).isVisible(); }));
    EXPECT_TRUE(librarian->getBankPanel().getHelpButton().isVisible());

    click(Id::bankInfoButton);
    // The odd size makes the command's effect visible: the wait below ends once the width is no
    // longer 10.
    librarian->getBankPanel().setSize(10, 10);
    librarian->postCommandMessage(commandFitPanelToViewport);
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&] { return librarian->getBankPanel().getWidth() != 10; }));
    EXPECT_EQ(librarian->getBankPanel().getWidth(), librarian->getBankViewport().getWidth());
    EXPECT_EQ(librarian->getBankPanel().getHeight(), librarian->getBankViewport().getHeight());
}

TEST_F(LibrarianLayout, ToolWordRunsOnceUntilAFullStopEmptiesTheKeys)
{
    addBanks("A");
    open();
    const auto chooserCount = [this] { return prompts.of(Kind::fileChooser).size(); };
    typeKeys("carvetiles");
    EXPECT_EQ(chooserCount(), 1u);
    // The keys typed since the last full stop are compared as a whole, not by their ending: they
    // now read "carvetilesxcarvetiles", so the tool does not run again.
    typeKeys("xcarvetiles");
    EXPECT_EQ(chooserCount(), 1u);
    // A key that types no character is still reported as handled.
    EXPECT_TRUE(librarian->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    typeKeys(".carvetiles");
    EXPECT_EQ(chooserCount(), 2u);
    EXPECT_EQ(prompts.of(Kind::fileChooser)[0].title, "Choose an image file to subdivide");
    EXPECT_EQ(prompts.of(Kind::fileChooser)[0].message, "*.png;*.jpg;*.jpeg;*.gif");
    // Capital letters are other characters.
    typeKeys(".Carvetiles");
    EXPECT_EQ(chooserCount(), 2u);
}

TEST_F(LibrarianLayout, TooltipsNamesAndImagesOfTheButtons)
{
    open();
    EXPECT_EQ(librarian->getButton(Id::addButton).getTooltip(), "Add or Create Patch Bank");
    EXPECT_EQ(librarian->getButton(Id::unloadButton).getName(), "UNLOAD BANK");
    EXPECT_EQ(librarian->getButton(Id::patchInfoButton).getTooltip(), "Show Patch Metadata");
    // Walks the ids from 0 to buttonCount - 1, so the button ids have to stay contiguous; the id
    // is printed when an image is missing.
    for (int id = 0; id < VLBankMgrComponent::buttonCount; ++id)
        EXPECT_TRUE(librarian->getButton(static_cast<Id>(id)).getNormalImage().isValid()) << id;
    // No bank was added, so the models must answer for row 0 even while the tables have no rows.
    EXPECT_EQ(librarian->getBankTable().getModel()->getCellTooltip(0, 1), "Click to select bank");
    EXPECT_EQ(librarian->getSlotTable().getModel()->getCellTooltip(0, 1),
              "click to select patch, double-click to load");
}

} // namespace
