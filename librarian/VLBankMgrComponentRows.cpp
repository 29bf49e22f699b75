/*
 * Turns the manager's banks into the rows of two tables, paints those rows and turns clicks on
 * them into selections. rebuildFilter fills two lists: bankRows gives the bank index for a row,
 * and slotRows holds, by bank index, the slots to show for that bank. Painting and clicking
 * translate row numbers through these lists, because a search can hide banks and slots. The
 * selection itself is kept by the manager, and after a change refreshPanels brings tables, buttons
 * and metadata panels into line with it.
 */
#include "librarian/VLBankMgrComponent.h"

#include "banks/VLBankFile.h"
#include "banks/VLPromptService.h"
#include "librarian/VLDropListTable.h"
#include "librarian/VLMetadataComponent.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>

namespace velmora
{

namespace
{

void drawTextIn(juce::Graphics& g, const juce::String& text, int x, int y, int w, int h,
                juce::Justification justification = juce::Justification::centredLeft)
{
    g.drawText(text, x, y, w, h, justification, true);
}

// Selects every index from the anchor to the clicked one, both included (a Shift-click).
template <typename Select> void selectRange(int anchor, int clicked, Select select)
{
    // The walk goes towards the clicked index, so anchor 5 and clicked 2 give 5, 4, 3, 2. The end
    // test follows the call, so equal indices are selected once.
    const int step = clicked >= anchor ? 1 : -1;
    for (int k = anchor;; k += step)
    {
        select(k);
        if (k == clicked)
            break;
    }
}

} // namespace

// Rows -----------------------------------------------------------------------------------------

int VLBankMgrComponent::getBankRowCount() const
{
    return static_cast<int>(bankRows.size());
}

int VLBankMgrComponent::getSlotRowCount() const
{
    const std::vector<int>* rows = selectedSlotRows();
    return rows != nullptr ? static_cast<int>(rows->size()) : 0;
}

int VLBankMgrComponent::bankOfRow(int row) const
{
    // A row outside the list gives -1 instead of a read past the end; callers take a negative
    // index as a row without a bank.
    if (row < 0 || row >= static_cast<int>(bankRows.size()))
        return -1;
    return bankRows[static_cast<size_t>(row)];
}

int VLBankMgrComponent::slotOfRow(int row) const
{
    const std::vector<int>* rows = selectedSlotRows();
    if (rows == nullptr || row < 0 || row >= static_cast<int>(rows->size()))
        return -1;
    return (*rows)[static_cast<size_t>(row)];
}

const std::vector<int>* VLBankMgrComponent::selectedSlotRows() const
{
    // The returned pointer leads into slotRows and holds until rebuildFilter clears that list.
    // Null is the answer unless exactly one bank is selected, and the bounds check covers a bank
    // added since the last rebuild.
    const int bank = singleSelectedBank();
    // A bank whose file is missing offers no slots until the file is back.
    if (bank < 0 || bank >= static_cast<int>(slotRows.size()) || manager->isBankMissing(bank))
        return nullptr;
    return &slotRows[static_cast<size_t>(bank)];
}

int VLBankMgrComponent::singleSelectedBank() const
{
    std::int32_t index = -1;
    // getSelectedBank answers how many banks are selected and writes an index, which is used here
    // just when that number is 1. No selection and several both give -1.
    return manager->getSelectedBank(&index) == 1 ? index : -1;
}

int VLBankMgrComponent::singleSelectedSlot() const
{
    std::int32_t slot = -1;
    return manager->getSelectedPatch(&slot) == 1 ? slot : -1;
}

bool VLBankMgrComponent::searchActive() const
{
    // The bar shows a search only with text in its field (Return on an empty field leaves its
    // button off): the lists then show everything, as the field does.
    return searchBar->isSearchActive() && searchBar->getSearchText().isNotEmpty();
}

// Painting the tables ----------------------------------------------------------------------

juce::Colour VLBankMgrComponent::bankRowColour(int row) const
{
    const int bank = bankOfRow(row);
    return findColour(bank >= 0 && manager->isBankSelected(bank)
                          ? VLLookAndFeel::selectionColourId
                          : VLLookAndFeel::backgroundColourId);
}

juce::Colour VLBankMgrComponent::slotRowColour(int row) const
{
    const int slot = slotOfRow(row);
    return findColour(slot >= 0 && manager->isPatchSelected(slot)
                          ? VLLookAndFeel::selectionColourId
                          : VLLookAndFeel::backgroundColourId);
}

void VLBankMgrComponent::drawPicture(juce::Graphics& g, const VLSmartPtr<VLMetaData>& metadata,
                                     int width, int height)
{
    // Pictures are fitted into a fixed 80 by 50 box with their proportions kept, whatever the cell
    // size. The record must not be null, which both paint methods check before they call.
    const juce::Image picture = imageFromChunk(metadata->getImageChunk());
    if (picture.isValid())
        g.drawImageWithin(picture, 0, 0, 80, 50, juce::RectanglePlacement::centred);
    else
        drawTextIn(g, "none", 2, 0, width - 4, height, juce::Justification::centred);
}

void VLBankMgrComponent::paintBankCell(juce::Graphics& g, int row, int columnId, int width,
                                       int height)
{
    const int bank = bankOfRow(row);
    // A bank dropped by the manager after a file failure leaves its row until the next
    // rebuild; such a row has no record to read and stays empty.
    const VLSmartPtr<VLMetaData> metadata =
        bank >= 0 ? manager->getBankMetadata(bank) : VLSmartPtr<VLMetaData>();
    if (metadata == nullptr)
        return;
    const juce::Colour background = bankRowColour(row);
    g.fillAll(background);
    // A bank whose file is missing stays listed, dimmed as an empty slot is, and says so.
    const bool missing = manager->isBankMissing(bank);
    g.setColour(background.contrasting(missing ? 0.5f : 1.0f));
    switch (columnId)
    {
    case bankImageColumn:
        drawPicture(g, metadata, width, height);
        break;
    case bankNameColumn:
        if (metadata->isLocked())
            g.drawImageWithin(lockIcon, 2, 2, 9, 11, juce::RectanglePlacement::centred);
        // The title starts at 11 with or without a lock, because the icon takes up x 2 to 11;
        // locked and unlocked titles so line up.
        drawTextIn(g, missing ? getBankTitle(bank) + " " + missingBankNote : getBankTitle(bank), 11,
                   0, width - 15, height);
        break;
    case bankAuthorColumn:
        drawTextIn(g, metadataText(metadata->getAuthor()), 2, 0, width - 4, height);
        break;
    default:
        break;
    }
}

juce::String VLBankMgrComponent::getBankTitle(int bank) const
{
    const VLSmartPtr<VLMetaData> metadata = manager->getBankMetadata(bank);
    const juce::String name =
        metadata != nullptr ? metadataBytesAsCharacters(metadata->getName()) : juce::String();
    // A bank whose metadata has no name is known by its file.
    return name.isNotEmpty() ? name : manager->getBankFilePath(bank).getFileName();
}

void VLBankMgrComponent::paintSlotCell(juce::Graphics& g, int row, int columnId, int width,
                                       int height)
{
    const int slot = slotOfRow(row);
    if (slot < 0)
        return;
    const VLSmartPtr<VLMetaData> metadata = manager->getSelectedSlotMetadata(slot);
    if (metadata == nullptr)
        return;
    const juce::Colour background = slotRowColour(row);
    g.fillAll(background);
    // A slot without a patch can still have a record, so its number and picture are drawn as usual
    // but at half contrast, and a placeholder stands in for the name.
    const bool hasPatch = manager->slotHasPatch(slot);
    g.setColour(background.contrasting(hasPatch ? 1.0f : 0.5f));
    switch (columnId)
    {
    case slotNumberColumn:
        drawTextIn(g, juce::String(slot), 2, 0, width - 4, height);
        break;
    case slotImageColumn:
        drawPicture(g, metadata, width, height);
        break;
    case slotNameColumn:
    {
        const juce::String name = hasPatch ? metadataText(metadata->getName()) : "--empty--";
        if (metadata->isLocked())
        {
            g.drawImageWithin(lockIcon, 2, 2, 9, 11, juce::RectanglePlacement::centred);
            drawTextIn(g, name, 11, 0, width - 15, height);
        }
        else
        {
            drawTextIn(g, name, 2, 0, width - 4, height);
        }
        break;
    }
    case slotAuthorColumn:
        drawTextIn(g, hasPatch ? metadataText(metadata->getAuthor()) : juce::String(), 2, 0,
                   width - 4, height);
        break;
    default:
        break;
    }
}

// Filtering and panels ---------------------------------------------------------------------

void VLBankMgrComponent::rebuildFilter()
{
    finishMetadataEdits();
    bankRows.clear();
    slotRows.clear();
    const int count = manager->getBankCount();
    // With no banks both lists stay empty and tables and panels are not touched here, so
    // unloadSelectedBanks goes on to call refreshPanels itself.
    if (count == 0)
        return;
    // Sized for the full bank count, even when a search hides some, because slotRows is indexed by
    // bank and not by row.
    slotRows.resize(static_cast<size_t>(count));
    if (searchActive())
    {
        const VLString text = metadataField(searchBar->getSearchText());
        for (int i = 0; i < count; ++i)
        {
            const VLSmartPtr<VLMetaData> bankRecord = manager->getBankMetadata(i);
            const bool bankMatches = bankRecord != nullptr && bankRecord->matches(text);
            std::vector<int>& rows = slotRows[static_cast<size_t>(i)];
            for (int j = 0; j < VLBankFileManager::kSlotCount; ++j)
            {
                const VLSmartPtr<VLMetaData> slotRecord = manager->getPatchMetadata(i, j);
                if (slotRecord != nullptr && slotRecord->matches(text))
                    rows.push_back(j);
            }
            // A bank is listed when its own record or one of its slots matches, but its own match
            // adds no slots. If bank 1 matches in slots 3 and 9 and bank 2 by its own record
            // alone, bankRows becomes {1, 2} and slotRows {{}, {3, 9}, {}}.
            if (bankMatches || !rows.empty())
                bankRows.push_back(i);
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            bankRows.push_back(i);
            std::vector<int>& rows = slotRows[static_cast<size_t>(i)];
            for (int j = 0; j < VLBankFileManager::kSlotCount; ++j)
                rows.push_back(j);
        }
    }

    // A rebuild resets the selection to bank 0 with no patch, so a caller that wants another bank
    // must select it afterwards.
    manager->deselectAllBanks();
    manager->setBankSelected(0, true);
    manager->deselectAllPatches();
    bankTable->updateContent();
    bankTable->scrollToEnsureRowIsOnscreen(0);
    bankPanel->setMetadata(manager->getBankMetadata(0));
    patchPanel->setMetadata({});
    refreshPanels();
}

void VLBankMgrComponent::refreshPanels()
{
    std::int32_t bank = -1;
    const int selectedBanks = manager->getSelectedBank(&bank);
    // One selected bank is enough and several will do, as moving and unloading work on the whole
    // selection. During a search these buttons are off.
    const bool bankActions = selectedBanks >= 1 && !searchActive();
    for (ButtonId id : {unloadButton, moveUpButton, moveDownButton, webButton})
        getButton(id).setEnabled(bankActions);

    // A hidden bank panel keeps its former record, while the patch panel below is updated whether
    // shown or not. With none or several banks selected no single record applies, so the panel is
    // given null.
    if (bankInfoShown)
        bankPanel->setMetadata(selectedBanks == 1 ? manager->getBankMetadata(bank)
                                                  : VLSmartPtr<VLMetaData>());
    bankViewport->setVisible(bankInfoShown);

    const int slot = singleSelectedSlot();
    patchPanel->setMetadata(slot >= 0 && manager->slotHasPatch(slot)
                                ? manager->getSelectedSlotMetadata(slot)
                                : VLSmartPtr<VLMetaData>());
    patchViewport->setVisible(patchInfoShown);

    // Row counts follow the filter lists, and those of the slot table also the selected bank, so
    // both tables must count their rows again before they repaint.
    bankTable->updateContent();
    slotTable->updateContent();
    bankTable->repaint();
    slotTable->repaint();
    resized();
}

void VLBankMgrComponent::searchChanged(VLSearchBar&)
{
    rebuildFilter();
    refreshPanels();
    postCommandMessage(commandRepaint);
}

void VLBankMgrComponent::leaveSearch()
{
    if (!searchBar->isSearchActive())
        return;
    // Turned off before the rebuild, because rebuildFilter asks the bar whether to filter. Without
    // an active search the method has already returned, so the current selection survives.
    searchBar->setSearchActive(false);
    rebuildFilter();
    postCommandMessage(commandRepaint);
}

void VLBankMgrComponent::selectBankAlone(int index)
{
    manager->deselectAllBanks();
    manager->setBankSelected(index, true);
}

void VLBankMgrComponent::finishMetadataEdits()
{
    bankPanel->finishEdit();
    patchPanel->finishEdit();
}

void VLBankMgrComponent::showBankMetadata(int index)
{
    bankPanel->setMetadata(manager->getBankMetadata(index));
}

void VLBankMgrComponent::showSlotMetadata(int slot)
{
    // A slot of -1, which singleSelectedSlot gives for none or several, is handled like a slot
    // without a patch: the panel gets null.
    patchPanel->setMetadata(slot >= 0 && manager->slotHasPatch(slot)
                                ? manager->getSelectedSlotMetadata(slot)
                                : VLSmartPtr<VLMetaData>());
}

// Selection --------------------------------------------------------------------------------

void VLBankMgrComponent::bankCellClicked(int row, int, const juce::MouseEvent& e)
{
    const int clicked = bankOfRow(row);
    if (clicked < 0 || clicked >= manager->getBankCount())
        return;
    if (e.mods.isRightButtonDown())
    {
        if (manager->getBankFilePath(clicked) == juce::File())
            return;
        juce::Component::SafePointer<VLBankMgrComponent> self(this);
        const juce::File file = manager->getBankFilePath(clicked);
        prompts.choosePopupItem(juce::StringArray{"Show file location"},
                                [self, clicked, file](int choice)
                                {
                                    // The list may have changed while the menu was up.
                                    if (self != nullptr && choice == 0 &&
                                        self->manager->getBankFilePath(clicked) == file)
                                        self->showFileLocation(clicked);
                                });
        return;
    }

    finishMetadataEdits();
    const int single = singleSelectedBank();
    // A range needs one selected bank as its anchor. With bank 2 selected, a Shift-click on 5 adds
    // 3, 4 and 5; another Shift-click then finds four banks selected and acts as a plain click.
    if (e.mods.isShiftDown() && single >= 0)
    {
        selectRange(single, clicked, [this](int k) { manager->setBankSelected(k, true); });
    }
    else if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        manager->setBankSelected(clicked, !manager->isBankSelected(clicked));
    }
    else
    {
        selectBankAlone(clicked);
    }
    lastClickedBank = clicked;

    // The panels show what is selected: after a Ctrl-click that leaves one other bank
    // selected, the clicked bank is not the one an edit would be written to.
    const int bank = singleSelectedBank();
    if (bank >= 0)
    {
        showBankMetadata(bank);
        showSlotMetadata(singleSelectedSlot());
    }
    else
    {
        bankPanel->setMetadata({});
        patchPanel->setMetadata({});
    }
    resized();
    refreshPanels();
}

void VLBankMgrComponent::slotCellClicked(int row, int, const juce::MouseEvent& e)
{
    selectSlotRow(row, e.mods);
}

void VLBankMgrComponent::selectSlotRow(int row, juce::ModifierKeys mods)
{
    // Ended before the selection moves, because patchMetadataChanged stores the text just when the
    // edited record is that of the slot selected at that moment, and would drop it otherwise.
    finishMetadataEdits();
    const int single = singleSelectedSlot();
    const int clicked = slotOfRow(row);
    if (clicked < 0)
        return;
    // In a search the rows need not be neighbouring slots, and a range from 3 to 9 would also
    // select slots that are not listed. Modifiers are therefore ignored and one slot is chosen.
    if (searchActive())
    {
        manager->deselectAllPatches();
        manager->setPatchSelected(clicked, true);
    }
    else if (mods.isShiftDown() && single >= 0)
    {
        selectRange(single, clicked, [this](int k) { manager->setPatchSelected(k, true); });
    }
    else if (mods.isCtrlDown() || mods.isCommandDown())
    {
        manager->setPatchSelected(clicked, !manager->isPatchSelected(clicked));
    }
    else
    {
        manager->deselectAllPatches();
        manager->setPatchSelected(clicked, true);
    }
    // Gives moveSlotSelection a starting point when none or several slots are selected.
    lastClickedSlot = clicked;
    showSlotMetadata(singleSelectedSlot());
    resized();
    refreshPanels();
}

void VLBankMgrComponent::moveSlotSelection(int step)
{
    const std::vector<int>* rows = selectedSlotRows();
    if (rows == nullptr || rows->empty())
        return;
    const int single = singleSelectedSlot();
    const auto from = std::find(rows->begin(), rows->end(), single >= 0 ? single : lastClickedSlot);
    const int last = static_cast<int>(rows->size()) - 1;
    // Steps count rows, not slot numbers: in rows {3, 9, 40} with 9 selected, a step of 1 gives
    // row 2, which is slot 40, and a further step stays there through jlimit. A starting slot that
    // the rows do not contain leads to row 0.
    const int row = from == rows->end()
                        ? 0
                        : juce::jlimit(0, last, static_cast<int>(from - rows->begin()) + step);
    // The list box's own selection follows, which scrolls the row into view.
    slotTable->selectRow(row);
    // Empty modifiers make this a plain click, so the selection is replaced and not extended.
    selectSlotRow(row, juce::ModifierKeys());
}

void VLBankMgrComponent::slotCellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    const int clicked = slotOfRow(row);
    if (clicked < 0)
        return;
    finishMetadataEdits();
    manager->deselectAllPatches();
    manager->setPatchSelected(clicked, true);
    lastClickedSlot = clicked;
    refreshPanels();
    // The callback is given its context but no slot number, so the selection has to be in place
    // before it runs. A slot without a patch is selected but not loaded.
    if (manager->slotHasPatch(clicked) && patchLoadCallback != nullptr)
        patchLoadCallback(patchLoadContext);
}

} // namespace velmora
