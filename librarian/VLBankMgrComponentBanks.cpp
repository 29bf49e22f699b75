/*
 * Carries out what the user asks of the bank list: loading, creating, unloading and moving banks,
 * writing edited metadata back, and cutting one picture into slot images. Choices arrive later
 * through callbacks, which hold a SafePointer because the component may be gone by then. Changes
 * go to the bank manager first and the row lists are rebuilt from it; since a rebuild selects bank
 * 0, the wanted bank is selected after that. Metadata edits are ended before the selection is
 * changed, so that text stays with the record it was typed for.
 */
#include "librarian/VLBankMgrComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFile.h"
#include "banks/VLPromptService.h"
#include "librarian/VLDropListTable.h"
#include "librarian/VLMetadataComponent.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLInterfaceLibGlobals.h"

#include <algorithm>

namespace velmora
{

namespace
{

const char* const rendererPatchDrag = "vl_renderer_patch";
const char* const bankFolderKey = "default_skbank_file_path";
const char* const bankPattern = "*.vl_skbank";

} // namespace

// Buttons and bank operations --------------------------------------------------------------

void VLBankMgrComponent::buttonClicked(juce::Button* button)
{
    // Ended while the selection and bank order are still those the text was typed under, as the
    // actions below can change both.
    finishMetadataEdits();
    if (button == &getButton(addButton))
    {
        addOrCreateBank();
    }
    else if (button == &getButton(unloadButton))
    {
        unloadSelectedBanks();
    }
    else if (button == &getButton(bankInfoButton))
    {
        bankInfoShown = !bankInfoShown;
        button->setToggleState(bankInfoShown, juce::dontSendNotification);
        refreshPanels();
    }
    else if (button == &getButton(patchInfoButton))
    {
        patchInfoShown = !patchInfoShown;
        button->setToggleState(patchInfoShown, juce::dontSendNotification);
        refreshPanels();
    }
    else if (button == &getButton(moveUpButton) || button == &getButton(moveDownButton))
    {
        manager->moveSelectedBanks(button == &getButton(moveUpButton) ? -1 : 1);
        postCommandMessage(commandRepaint);
    }
    else if (button == &getButton(helpButton))
    {
        VLInterfaceLibGlobals::getInstance().openHelpPage("VLBankMgrComponent", &prompts);
    }
    else if (button == &getButton(webButton))
    {
        openWebResources();
    }
}

void VLBankMgrComponent::openWebResources()
{
    // What cannot be opened is told in the librarian's own boxes, after which it comes back.
    juce::Component::SafePointer<VLBankMgrComponent> self(this);
    prompts.choosePopupItem(juce::StringArray{"Media Share Forum", "Media Downloads"},
                            [self](int choice)
                            {
                                if (self == nullptr || (choice != 0 && choice != 1))
                                    return;
                                VLInterfaceLibGlobals::getInstance().openUrlForKey(
                                    choice == 0 ? "app_media_share_forum_url"
                                                : "app_media_download_url",
                                    &self->prompts);
                            });
}

void VLBankMgrComponent::showFileLocation(int bank)
{
    // Only the folder is handed over, as one argument and never to a shell: a bank file's
    // name is the user's text.
    const juce::File folder = manager->getBankFilePath(bank).getParentDirectory();
    if (!launcher.openFile(folder))
        prompts.showAlert(VLPromptIcon::warning, "Show file location",
                          "The folder " + folder.getFullPathName() + " could not be opened.");
}

void VLBankMgrComponent::addOrCreateBank()
{
    // With the search left, the lists hold all banks again, so a new bank gets a row even if it
    // would not match the text.
    leaveSearch();
    juce::Component::SafePointer<VLBankMgrComponent> self(this);
    prompts.choosePopupItem(juce::StringArray{"Load Bank File...", "Create New Bank..."},
                            [self](int choice)
                            {
                                if (self != nullptr && (choice == 0 || choice == 1))
                                    self->chooseBankFile(choice == 1);
                            });
}

void VLBankMgrComponent::chooseBankFile(bool create)
{
    // The chooser starts in the folder of the last chosen bank. A stored value that is not an
    // absolute path is passed over, because juce::File expects a full path.
    juce::File start = juce::File::getCurrentWorkingDirectory();
    const juce::String stored = props.getString(bankFolderKey);
    if (stored.isNotEmpty() && juce::File::isAbsolutePath(stored))
        start = juce::File(stored);
    juce::Component::SafePointer<VLBankMgrComponent> self(this);
    prompts.chooseFile(
        create ? VLFileChooserMode::saveFile : VLFileChooserMode::openFile,
        create ? "Choose a Skarnel bank file to create" : "Choose a Skarnel bank file to load",
        start, bankPattern,
        [self, create](const juce::File& chosen)
        {
            if (self != nullptr && chosen != juce::File())
                self->addChosenBank(chosen, create);
        });
}

void VLBankMgrComponent::addChosenBank(juce::File chosen, bool create)
{
    // Done before the checks below, so that they see the final name: a new Lead is tested as
    // Lead.vl_skbank, while Lead.old keeps its extension.
    if (create && chosen.getFileExtension().isEmpty())
        chosen = chosen.withFileExtension("vl_skbank");
    props.setString(bankFolderKey, chosen.getParentDirectory().getFullPathName());

    // Must precede the replacement below, which would otherwise move the file away from under a
    // bank still in the list.
    if (manager->isBankLoaded(chosen))
    {
        prompts.showAlert(VLPromptIcon::warning, "Operation aborted",
                          "The bank file you selected is already loaded");
        return;
    }

    const int index = manager->getBankCount();
    if (create && chosen.exists())
    {
        // The user agreed to replace the old file, but it goes only once the new bank stands:
        // it is moved aside and comes back when the new bank cannot be made.
        const juce::File aside = chosen.getNonexistentSibling(false).withFileExtension(
            chosen.getFileExtension() + "_vl_old");
        // Lead.vl_skbank moves to a numbered sibling name with the extension .vl_skbank_vl_old,
        // which the chooser's pattern does not match. If the move fails, the list is still
        // unchanged.
        if (!chosen.moveFileTo(aside))
        {
            prompts.showAlert(VLPromptIcon::warning, "Bank Load Failure",
                              "The existing file " + chosen.getFullPathName() +
                                  " could not be replaced.");
            return;
        }
        // No callback for a later arrival is passed: the outcome is judged as soon as addBank
        // returns, because the old file must then be dropped or put back.
        manager->addBank(index, chosen, true, VLBankAddMode::interactive, {}, &prompts);
        if (manager->getBankFilePath(index) == chosen)
        {
            aside.deleteFile();
        }
        else
        {
            // Whatever is left of the failed new bank goes first, so that the old file can take
            // its name back.
            chosen.deleteFile();
            aside.moveFileTo(chosen);
        }
    }
    else
    {
        // A damaged bank comes later, when the user has agreed to its repair.
        juce::Component::SafePointer<VLBankMgrComponent> self(this);
        // The bank can arrive at once, which the check after this branch notices, or later through
        // the callback, which is given the index to show.
        manager->addBank(
            index, chosen, true, VLBankAddMode::interactive,
            [self](std::int32_t at)
            {
                if (self != nullptr)
                    self->showAddedBank(at);
            },
            &prompts);
    }
    // addBank answers the state save; the bank is in the list whenever it opened.
    if (manager->getBankFilePath(index) == chosen)
        showAddedBank(index);
}

// Selects the bank at this index and brings it into view. rebuildFilter has to run first, because
// it selects bank 0 and refills bankRows, which the row lookup reads.
void VLBankMgrComponent::showAddedBank(int index)
{
    rebuildFilter();
    selectBankAlone(index);
    // The table scrolls by row, not by bank index. The two agree in a full list but not in a
    // filtered one: with bankRows {1, 4}, bank 4 is row 1.
    const int row =
        static_cast<int>(std::find(bankRows.begin(), bankRows.end(), index) - bankRows.begin());
    bankTable->scrollToEnsureRowIsOnscreen(row);
    showBankMetadata(index);
    refreshPanels();
}

void VLBankMgrComponent::unloadSelectedBanks()
{
    finishMetadataEdits();
    leaveSearch();
    int candidate = -1;
    // Going from the end down keeps the indices still to be visited valid, because a removal
    // shifts just the banks above it.
    for (int bank = manager->getBankCount() - 1; bank >= 0; --bank)
    {
        if (!manager->isBankSelected(bank))
            continue;
        manager->removeBank(bank);
        // The candidate is an unselected bank right below a removed one, and its index drops by
        // one with each removal beneath it. With banks 0 to 3 and 0 and 2 selected, removing 2
        // makes bank 1 the candidate, and removing 0 turns that into 0, its new index.
        --candidate;
        if (bank > 0 && !manager->isBankSelected(bank - 1))
            candidate = bank - 1;
    }
    rebuildFilter();
    // A negative value means that no remaining bank lay right below a removed one, as when bank 0
    // alone is unloaded. The choice of bank 0 made by rebuildFilter then stands.
    if (candidate >= 0)
    {
        selectBankAlone(candidate);
        bankTable->scrollToEnsureRowIsOnscreen(candidate);
        showBankMetadata(candidate);
    }
    refreshPanels();
}

// Drag and drop ----------------------------------------------------------------------------

bool VLBankMgrComponent::isInterestedInDragSource(const SourceDetails& details)
{
    // Besides answering the query, this method selects the slot under the pointer while a patch is
    // dragged over the table. Other positions and other drags are turned down before anything
    // changes.
    if (!slotTable->getBounds().contains(details.localPosition) ||
        details.description.toString() != rendererPatchDrag)
        return false;

    const juce::Point<int> inTable = details.localPosition - slotTable->getPosition();
    const int rowHeight = slotTable->getRowHeight();
    if (inTable.x >= 0 && inTable.x < slotTable->getWidth() && rowHeight > 0)
    {
        // Adds the scrolled distance and takes off the header: with a scroll of 100, y of 45, a
        // header of 20 and rows of 50, the offset is 125 and the row 2. Negative offsets are
        // caught first, because -10 / 50 would round to row 0.
        const int offset =
            slotTable->getViewport()->getViewPositionY() + inTable.y - slotTable->getHeaderHeight();
        const int row = offset >= 0 ? offset / rowHeight : -1;
        const int slot = row < getSlotRowCount() ? slotOfRow(row) : -1;
        if (slot >= 0 && slot != singleSelectedSlot())
        {
            finishMetadataEdits();
            manager->deselectAllPatches();
            manager->setPatchSelected(slot, true);
            showSlotMetadata(slot);
            resized();
            refreshPanels();
        }
    }
    return true;
}

void VLBankMgrComponent::itemDropped(const SourceDetails& details)
{
    if (!slotTable->getBounds().contains(details.localPosition))
        return;
    leaveSearch();
    prompts.showAlert(VLPromptIcon::warning, "Cannot Drop",
                      "Sorry, this application does not allow bank changes.");
}

// Metadata write-back ----------------------------------------------------------------------

void VLBankMgrComponent::bankMetadataChanged(void* context)
{
    auto* self = static_cast<VLBankMgrComponent*>(context);
    // The record edited names its bank, whatever is selected by the time the edit ends.
    const VLSmartPtr<VLMetaData> edited = self->bankPanel->getMetadata();
    int bank = -1;
    for (int i = 0; i < self->manager->getBankCount() && edited != nullptr && bank < 0; ++i)
        if (self->manager->getBankMetadata(i) == edited)
            bank = i;
    // bank is still -1 when the edited record belongs to no listed bank, and nothing is stored
    // then. An answer other than 1 counts as a failed write.
    if (bank >= 0 && self->manager->storeBankMetadata(bank) != 1)
        self->prompts.showAlert(VLPromptIcon::warning, "File I/O Exception",
                                "The bank's metadata could not be written to " +
                                    self->manager->getBankFilePath(bank).getFullPathName());
    const int slot = self->singleSelectedSlot();
    if (self->singleSelectedBank() >= 0 && slot >= 0)
        self->patchPanel->setMetadata(self->manager->getSelectedSlotMetadata(slot));
    self->postCommandMessage(commandRepaint);
    self->patchPanel->applyLockState();
}

void VLBankMgrComponent::patchMetadataChanged(void* context)
{
    auto* self = static_cast<VLBankMgrComponent*>(context);
    const int slot = self->singleSelectedSlot();
    const VLSmartPtr<VLMetaData> metadata = self->patchPanel->getMetadata();
    // Only the selected slot's own record is stored there: an edit that ends after another
    // slot or bank was chosen must not overwrite that one with the words typed for another.
    if (slot >= 0 && metadata != nullptr &&
        self->manager->getSelectedSlotMetadata(slot) == metadata)
        self->manager->storePatchMetadata(slot, metadata);
    self->postCommandMessage(commandRepaint);
    self->patchPanel->applyLockState();
}

// The slot-image tool ----------------------------------------------------------------------

void VLBankMgrComponent::cutImageIntoSlotImages()
{
    juce::Component::SafePointer<VLBankMgrComponent> self(this);
    prompts.chooseFile(VLFileChooserMode::openFile, "Choose an image file to subdivide",
                       juce::File::getCurrentWorkingDirectory(), "*.png;*.jpg;*.jpeg;*.gif",
                       [self](const juce::File& file)
                       {
                           if (self != nullptr && file.existsAsFile())
                               self->cutImageFile(file);
                       });
}

void VLBankMgrComponent::cutImageFile(const juce::File& file)
{
    const juce::Image picture = juce::ImageFileFormat::loadFrom(file);
    const int width = picture.isValid() ? picture.getWidth() : 0;
    const int height = picture.isValid() ? picture.getHeight() : 0;
    // Whole pixel rows per slot, with slot 0 at the top. If 128 slots shared a height of 1000,
    // each strip would have 7 rows and the last 104 would go unused.
    const int stripHeight = height / VLBankFileManager::kSlotCount;

    bool stored = false;
    for (int slot = 0; slot < VLBankFileManager::kSlotCount; ++slot)
    {
        const VLSmartPtr<VLMetaData> metadata = manager->getSelectedSlotMetadata(slot);
        if (metadata == nullptr)
            continue;
        // Stays null when the picture could not be read or has fewer pixel rows than there are
        // slots; the slot is then given that null chunk.
        VLSmartPtr<VLRiffPacker> chunk;
        if (width > 0 && stripHeight > 0)
            chunk =
                imageToChunk(picture.getClippedImage({0, slot * stripHeight, width, stripHeight})
                                 .rescaled(slotImageWidth, slotImageHeight,
                                           juce::Graphics::mediumResamplingQuality));
        metadata->setImageChunk(chunk);
        manager->storePatchMetadata(slot, metadata, false);
        stored = true;
    }
    // One save for the whole bank: the state names the bank by the identity each store
    // renews, and the last one is what the plug-in's saved state will refer to.
    if (stored)
        manager->saveLibrarianState();
}

} // namespace velmora
