#include "librarian/VLBankMgrComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFile.h"
#include "banks/VLPromptService.h"
#include "librarian/VLBankItemSelectComponent.h"
#include "librarian/VLBankSelectComponent.h"
#include "librarian/VLDropListTable.h"
#include "librarian/VLMetadataComponent.h"
#include "foundation/VLXmlElement.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

#include <cmath>

namespace velmora
{

namespace
{

constexpr int rowHeightWithImage = 50;
constexpr int rowHeightWithoutImage = 20;
constexpr int headerHeight = 24;
constexpr int outlineThickness = 2;
constexpr int bankImageColumn = 1;
constexpr int bankNameColumn = 2;
constexpr int bankAuthorColumn = 3;
constexpr int slotNumberColumn = 1;
constexpr int slotImageColumn = 2;
constexpr int slotNameColumn = 3;
constexpr int slotAuthorColumn = 4;
constexpr int lockIconIndex = 43;
constexpr int fullStopKeyCode = 46;
const char* const rendererPatchDrag = "vl_renderer_patch";
const char* const bankFolderKey = "default_skbank_file_path";
const char* const bankPattern = "*.vl_skbank";

constexpr int visibleColumn =
    juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
    juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu |
    juce::TableHeaderComponent::sortable;
constexpr int hiddenColumn = visibleColumn & ~juce::TableHeaderComponent::visible;

struct ButtonSpec
{
    const char* name;
    const char* tooltip;
    int image;
    int downImage; // -1: the normal image
    bool tinted;
};

// In the order of VLBankMgrComponent::ButtonId.
const ButtonSpec buttonSpecs[VLBankMgrComponent::buttonCount] = {
    {"ADD AND/OR CREATE BANK", "Add or Create Patch Bank", 17, -1, true},
    {"UNLOAD BANK", "Unload Selected Patch Banks", 18, -1, true},
    {"SHOW BANK INFO", "Show Patch Bank Metadata", 36, 35, true},
    {"MOVE BANKS UP", "Move Selected Banks Up", 38, -1, true},
    {"MOVE BANKS DOWN", "Move Selected Banks Down", 37, -1, true},
    {"SHOW PATCH INFO", "Show Patch Metadata", 36, 35, true},
    {"HELP", "Context Help", 22, -1, true},
    {"Web Resources", "Web Resources", 47, -1, false},
};

// The order in which the buttons are made.
const VLBankMgrComponent::ButtonId creationOrder[VLBankMgrComponent::buttonCount] = {
    VLBankMgrComponent::addButton,      VLBankMgrComponent::unloadButton,
    VLBankMgrComponent::bankInfoButton, VLBankMgrComponent::moveUpButton,
    VLBankMgrComponent::moveDownButton, VLBankMgrComponent::patchInfoButton,
    VLBankMgrComponent::helpButton,     VLBankMgrComponent::webButton,
};

int floorHalf(int value)
{
    return static_cast<int>(std::floor(value / 2.0));
}

void setupTable(juce::TableListBox& table, juce::TableHeaderComponent::Listener& listener)
{
    table.getHeader().addListener(&listener);
    table.setRowHeight(rowHeightWithImage);
    table.getHeader().setStretchToFitActive(true);
    table.setHeaderHeight(headerHeight);
    table.setOutlineThickness(outlineThickness);
}

void drawTextIn(juce::Graphics& g, const juce::String& text, int x, int y, int w, int h,
                juce::Justification justification = juce::Justification::centredLeft)
{
    g.drawText(text, x, y, w, h, justification, true);
}

} // namespace

VLBankMgrComponent::VLBankMgrComponent(VLAppPersistentProps& properties,
                                       VLSmartPtr<VLBankFileManager> bankManager,
                                       VLPromptService& promptService, VLSafeLauncher opener)
    : props(properties), manager(std::move(bankManager)), prompts(promptService),
      launcher(std::move(opener))
{
    jassert(manager != nullptr);

    bankModel = std::make_unique<VLBankSelectComponent>(*this, props);
    slotModel = std::make_unique<VLBankItemSelectComponent>(*this, props);

    bankTable = std::make_unique<juce::TableListBox>("bank table", bankModel.get());
    addAndMakeVisible(*bankTable);
    auto& bankHeader = bankTable->getHeader();
    bankHeader.addColumn("Image", bankImageColumn, 80, 40, 80, visibleColumn);
    bankHeader.addColumn("Bank", bankNameColumn, 80, 30, -1, visibleColumn);
    bankHeader.addColumn("Author", bankAuthorColumn, 100, 30, -1, hiddenColumn);
    setupTable(*bankTable, *this);

    slotTable = std::make_unique<VLDropListTable>(*this);
    slotTable->setModel(slotModel.get());
    addAndMakeVisible(*slotTable);
    auto& slotHeader = slotTable->getHeader();
    slotHeader.addColumn("Image", slotImageColumn, 80, 40, 80, visibleColumn);
    slotHeader.addColumn("#", slotNumberColumn, 20, 22, -1, visibleColumn);
    slotHeader.addColumn("Patch", slotNameColumn, 100, 30, -1, visibleColumn);
    slotHeader.addColumn("Author", slotAuthorColumn, 100, 30, -1, hiddenColumn);
    setupTable(*slotTable, *this);

    searchBar = std::make_unique<VLSearchBar>("Search Metadata");
    searchBar->addListener(this);
    addAndMakeVisible(*searchBar);

    buttons.resize(buttonCount);
    for (ButtonId id : creationOrder)
    {
        auto button = std::make_unique<VLImageButton>();
        button->setName(buttonSpecs[id].name);
        button->setTooltip(buttonSpecs[id].tooltip);
        button->addListener(this);
        if (id == helpButton)
            addChildComponent(*button);
        else
            addAndMakeVisible(*button);
        buttons[static_cast<size_t>(id)] = std::move(button);
    }
    getButton(helpButton).setVisible(props.getBool("show_help_buttons"));

    bankViewport = std::make_unique<juce::Viewport>("bank metadata");
    bankPanel = new VLMetadataComponent(props);
    bankPanel->setChangeCallback(&VLBankMgrComponent::bankMetadataChanged, this);
    bankPanel->setOwner(this);
    bankPanel->setPlaceholderText("Select a single bank to display bank metadata in this space.");
    bankViewport->setViewedComponent(bankPanel, true);
    addChildComponent(*bankViewport);

    patchViewport = std::make_unique<juce::Viewport>("patch metadata");
    patchPanel = new VLMetadataComponent(props);
    patchPanel->setChangeCallback(&VLBankMgrComponent::patchMetadataChanged, this);
    patchPanel->setOwner(this);
    patchPanel->setPlaceholderText(
        "Select a single bank and patch to display patch metadata in this space.");
    patchViewport->setViewedComponent(patchPanel, true);
    addChildComponent(*patchViewport);

    if (manager->getBankCount() > 0)
    {
        manager->deselectAllBanks();
        manager->setBankSelected(0, true);
        bankPanel->setMetadata(manager->getBankMetadata(0));
    }

    lockIcon = VLInterfaceLibGlobals::getInstance().getImage(lockIconIndex);
    refreshPanels();
    rebuildFilter();
    postCommandMessage(commandColoursChanged);
}

VLBankMgrComponent::~VLBankMgrComponent()
{
    // Children first (the viewports delete the metadata panels), the models after them.
    searchBar->removeListener(this);
    searchBar.reset();
    buttons.clear();
    patchViewport.reset();
    slotTable.reset();
    bankViewport.reset();
    bankTable.reset();
    slotModel.reset();
    bankModel.reset();
}

void VLBankMgrComponent::setPatchLoadCallback(PatchLoadCallback callback, void* context)
{
    patchLoadCallback = callback;
    patchLoadContext = context;
}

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
    const int bank = singleSelectedBank();
    if (bank < 0 || bank >= static_cast<int>(slotRows.size()))
        return nullptr;
    return &slotRows[static_cast<size_t>(bank)];
}

int VLBankMgrComponent::singleSelectedBank() const
{
    std::int32_t index = -1;
    return manager->getSelectedBank(&index) == 1 ? index : -1;
}

int VLBankMgrComponent::singleSelectedSlot() const
{
    std::int32_t slot = -1;
    return manager->getSelectedPatch(&slot) == 1 ? slot : -1;
}

bool VLBankMgrComponent::searchActive() const
{
    return searchBar->isSearchActive();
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
    const juce::Colour background =
        findColour(manager->isBankSelected(bank) ? VLLookAndFeel::selectionColourId
                                                 : VLLookAndFeel::backgroundColourId);
    g.fillAll(background);
    g.setColour(background.contrasting(1.0f));
    switch (columnId)
    {
    case bankImageColumn:
        drawPicture(g, metadata, width, height);
        break;
    case bankNameColumn:
        if (metadata->isLocked())
            g.drawImageWithin(lockIcon, 2, 2, 9, 11, juce::RectanglePlacement::centred);
        drawTextIn(g, getBankTitle(bank), 11, 0, width - 15, height);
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
    const juce::Colour background =
        findColour(manager->isPatchSelected(slot) ? VLLookAndFeel::selectionColourId
                                                  : VLLookAndFeel::backgroundColourId);
    g.fillAll(background);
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
    bankRows.clear();
    slotRows.clear();
    const int count = manager->getBankCount();
    if (count == 0)
        return;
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
    const bool bankActions = selectedBanks >= 1 && !searchActive();
    for (ButtonId id : {unloadButton, moveUpButton, moveDownButton, webButton})
        getButton(id).setEnabled(bankActions);

    if (bankInfoShown)
        bankPanel->setMetadata(selectedBanks == 1 ? manager->getBankMetadata(bank)
                                                  : VLSmartPtr<VLMetaData>());
    bankViewport->setVisible(bankInfoShown);

    const int slot = singleSelectedSlot();
    patchPanel->setMetadata(slot >= 0 && manager->slotHasPatch(slot)
                                ? manager->getSelectedSlotMetadata(slot)
                                : VLSmartPtr<VLMetaData>());
    patchViewport->setVisible(patchInfoShown);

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
    if (!searchActive())
        return;
    searchBar->setSearchActive(false);
    rebuildFilter();
    postCommandMessage(commandRepaint);
}

void VLBankMgrComponent::selectBankAlone(int index)
{
    manager->deselectAllBanks();
    manager->setBankSelected(index, true);
}

void VLBankMgrComponent::showBankMetadata(int index)
{
    bankPanel->setMetadata(manager->getBankMetadata(index));
}

void VLBankMgrComponent::showSlotMetadata(int slot)
{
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
        if (manager->getBankFilePath(clicked) != juce::File() &&
            prompts.choosePopupItem(juce::StringArray{"Show file location"}) == 0)
            showFileLocation(clicked);
        return;
    }

    const int single = singleSelectedBank();
    if (e.mods.isShiftDown() && single >= 0)
    {
        const int step = clicked >= single ? 1 : -1;
        for (int k = single;; k += step)
        {
            manager->setBankSelected(k, true);
            if (k == clicked)
                break;
        }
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
    const int single = singleSelectedSlot();
    const int clicked = slotOfRow(row);
    if (clicked < 0)
        return;
    if (searchActive())
    {
        manager->deselectAllPatches();
        manager->setPatchSelected(clicked, true);
    }
    else if (e.mods.isShiftDown() && single >= 0)
    {
        const int step = clicked >= single ? 1 : -1;
        for (int k = single;; k += step)
        {
            manager->setPatchSelected(k, true);
            if (k == clicked)
                break;
        }
    }
    else if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        manager->setPatchSelected(clicked, !manager->isPatchSelected(clicked));
    }
    else
    {
        manager->deselectAllPatches();
        manager->setPatchSelected(clicked, true);
    }
    lastClickedSlot = clicked;
    showSlotMetadata(singleSelectedSlot());
    resized();
    refreshPanels();
}

void VLBankMgrComponent::slotCellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    const int clicked = slotOfRow(row);
    if (clicked < 0)
        return;
    manager->deselectAllPatches();
    manager->setPatchSelected(clicked, true);
    lastClickedSlot = clicked;
    refreshPanels();
    if (manager->slotHasPatch(clicked) && patchLoadCallback != nullptr)
        patchLoadCallback(patchLoadContext);
}

// Buttons and bank operations --------------------------------------------------------------

void VLBankMgrComponent::buttonClicked(juce::Button* button)
{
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
        VLInterfaceLibGlobals::getInstance().openHelpPage("VLBankMgrComponent");
    }
    else if (button == &getButton(webButton))
    {
        openWebResources();
    }
}

void VLBankMgrComponent::openWebResources()
{
    const int choice =
        prompts.choosePopupItem(juce::StringArray{"Media Share Forum", "Media Downloads"});
    if (choice == 0)
        VLInterfaceLibGlobals::getInstance().openUrlForKey("app_media_share_forum_url");
    else if (choice == 1)
        VLInterfaceLibGlobals::getInstance().openUrlForKey("app_media_download_url");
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
    leaveSearch();
    const int choice =
        prompts.choosePopupItem(juce::StringArray{"Load Bank File...", "Create New Bank..."});
    if (choice != 0 && choice != 1)
        return;
    const bool create = choice == 1;

    juce::File start = juce::File::getCurrentWorkingDirectory();
    const juce::String stored = props.getString(bankFolderKey);
    if (stored.isNotEmpty() && juce::File::isAbsolutePath(stored))
        start = juce::File(stored);
    juce::File chosen = prompts.chooseFile(
        create ? VLFileChooserMode::saveFile : VLFileChooserMode::openFile,
        create ? "Choose a Skarnel bank file to create" : "Choose a Skarnel bank file to load",
        start, bankPattern);
    if (chosen == juce::File())
        return;
    if (create && chosen.getFileExtension().isEmpty())
        chosen = chosen.withFileExtension("vl_skbank");
    props.setString(bankFolderKey, chosen.getParentDirectory().getFullPathName());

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
        if (!chosen.moveFileTo(aside))
        {
            prompts.showAlert(VLPromptIcon::warning, "Bank Load Failure",
                              "The existing file " + chosen.getFullPathName() +
                                  " could not be replaced.");
            return;
        }
        manager->addBank(index, chosen);
        if (manager->getBankFilePath(index) == chosen)
        {
            aside.deleteFile();
        }
        else
        {
            chosen.deleteFile();
            aside.moveFileTo(chosen);
        }
    }
    else
    {
        manager->addBank(index, chosen);
    }
    // addBank answers the state save; the bank is in the list whenever it opened.
    if (manager->getBankFilePath(index) != chosen)
        return;

    rebuildFilter();
    selectBankAlone(index);
    const int row =
        static_cast<int>(std::find(bankRows.begin(), bankRows.end(), index) - bankRows.begin());
    bankTable->scrollToEnsureRowIsOnscreen(row);
    showBankMetadata(index);
    refreshPanels();
}

void VLBankMgrComponent::unloadSelectedBanks()
{
    leaveSearch();
    int candidate = -1;
    for (int bank = manager->getBankCount() - 1; bank >= 0; --bank)
    {
        if (!manager->isBankSelected(bank))
            continue;
        manager->removeBank(bank);
        --candidate;
        if (bank > 0 && !manager->isBankSelected(bank - 1))
            candidate = bank - 1;
    }
    rebuildFilter();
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
    if (!slotTable->getBounds().contains(details.localPosition) ||
        details.description.toString() != rendererPatchDrag)
        return false;

    const juce::Point<int> inTable = details.localPosition - slotTable->getPosition();
    const int rowHeight = slotTable->getRowHeight();
    if (inTable.x >= 0 && inTable.x < slotTable->getWidth() && rowHeight > 0)
    {
        const int offset =
            slotTable->getViewport()->getViewPositionY() + inTable.y - slotTable->getHeaderHeight();
        const int row = offset >= 0 ? offset / rowHeight : -1;
        const int slot = row < getSlotRowCount() ? slotOfRow(row) : -1;
        if (slot >= 0 && slot != singleSelectedSlot())
        {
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
    const int bank = self->singleSelectedBank();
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
    if (slot >= 0 && metadata != nullptr)
        self->manager->storePatchMetadata(slot, metadata);
    self->postCommandMessage(commandRepaint);
    self->patchPanel->applyLockState();
}

// The slot-image tool ----------------------------------------------------------------------

void VLBankMgrComponent::cutImageIntoSlotImages()
{
    const juce::File file =
        prompts.chooseFile(VLFileChooserMode::openFile, "Choose an image file to subdivide",
                           juce::File::getCurrentWorkingDirectory(), "*.png;*.jpg;*.jpeg;*.gif");
    if (file == juce::File() || !file.existsAsFile())
        return;
    const juce::Image picture = juce::ImageFileFormat::loadFrom(file);
    const int width = picture.isValid() ? picture.getWidth() : 0;
    const int height = picture.isValid() ? picture.getHeight() : 0;
    const int stripHeight = height / VLBankFileManager::kSlotCount;

    bool stored = false;
    for (int slot = 0; slot < VLBankFileManager::kSlotCount; ++slot)
    {
        const VLSmartPtr<VLMetaData> metadata = manager->getSelectedSlotMetadata(slot);
        if (metadata == nullptr)
            continue;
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

// Keys, layout, painting, colours, commands -------------------------------------------------

bool VLBankMgrComponent::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == fullStopKeyCode)
        typedKeys.clear();
    else if (const juce::juce_wchar c = key.getTextCharacter(); c != 0)
        typedKeys += juce::String::charToString(c);
    if (typedKeys == toolWord)
        cutImageIntoSlotImages();
    return true;
}

void VLBankMgrComponent::tableColumnsChanged(juce::TableHeaderComponent* header)
{
    if (header == &bankTable->getHeader())
        bankTable->setRowHeight(header->isColumnVisible(bankImageColumn) ? rowHeightWithImage
                                                                         : rowHeightWithoutImage);
    else if (header == &slotTable->getHeader())
        slotTable->setRowHeight(header->isColumnVisible(slotImageColumn) ? rowHeightWithImage
                                                                         : rowHeightWithoutImage);
}

void VLBankMgrComponent::placePanel(VLMetadataComponent& panel, juce::Viewport& viewport, int half)
{
    if (panel.getContentBottom() > viewport.getHeight())
        panel.setBounds(0, 0, half - viewport.getScrollBarThickness(), panel.getContentBottom());
}

void VLBankMgrComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const int half = floorHalf(w - 12);
    const float mid = static_cast<float>(h) * 0.5f;

    bankTable->setBounds(6, 33, bankInfoShown ? half - 4 : w - 12, static_cast<int>(mid - 33.0f));
    slotTable->setBounds(6, static_cast<int>(mid + 33.0f), patchInfoShown ? half - 4 : w - 12,
                         static_cast<int>(mid - 39.0f));
    const juce::Rectangle<int> bankArea(half + 6, bankTable->getY(), half, bankTable->getHeight());
    bankViewport->setBounds(bankArea);
    bankPanel->setBounds(bankArea.withPosition(0, 0));
    const juce::Rectangle<int> patchArea(half + 6, slotTable->getY(), half, slotTable->getHeight());
    patchViewport->setBounds(patchArea);
    patchPanel->setBounds(0, 0, half - 4, slotTable->getHeight());
    placePanel(*bankPanel, *bankViewport, half);
    placePanel(*patchPanel, *patchViewport, half);

    const int top = bankTable->getY();
    getButton(addButton).setBounds(3, top - 31, 29, 29);
    getButton(unloadButton).setBounds(33, top - 31, 29, 29);
    getButton(webButton).setBounds(63, top - 31, 29, 29);
    getButton(moveDownButton).setBounds(w - 31, top - 13, 25, 11);
    getButton(moveUpButton).setBounds(w - 31, top - 26, 25, 11);
    getButton(bankInfoButton).setBounds(w - 67, top - 27, 33, 25);
    getButton(helpButton).setBounds(w - 88, top - 27, 19, 19);
    if (w - 243 < 120)
    {
        searchBar->setVisible(false);
    }
    else
    {
        searchBar->setVisible(true);
        searchBar->setBounds(150, top - 29, std::min(w - 243, 200), 27);
    }
    getButton(patchInfoButton).setBounds(w - 39, slotTable->getY() - 28, 33, 25);

    for (juce::TableListBox* table :
         {bankTable.get(), static_cast<juce::TableListBox*>(slotTable.get())})
    {
        table->setHeaderHeight(headerHeight);
        table->setOutlineThickness(outlineThickness);
    }
}

void VLBankMgrComponent::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(findColour(VLLookAndFeel::panelColourId));
    g.fillRoundedRectangle(bounds, 10.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colours::black, 0.0f, 0.0f,
                                           juce::Colours::transparentBlack, w, 0.0f, false));
    const float secondStrip = static_cast<float>(bankTable->getBottom() + 2);
    g.fillRoundedRectangle(3.0f, 2.0f, w - 3.0f, 29.0f, 15.0f);
    g.fillRoundedRectangle(3.0f, secondStrip, w - 3.0f, 29.0f, 15.0f);

    g.setColour(juce::Colour(0xff9696ffu));
    g.drawFittedText("BANKS", getButton(webButton).getRight() + 2, 3, 100, 27,
                     juce::Justification::centredLeft, 1, 0.0f);
    g.drawFittedText("PATCHES", 12, bankTable->getBottom() + 3, 125, 27,
                     juce::Justification::centredLeft, 1, 0.0f);

    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.drawRoundedRectangle(bounds, 10.0f, 2.0f);
}

void VLBankMgrComponent::lookAndFeelChanged()
{
    for (juce::TableListBox* table :
         {bankTable.get(), static_cast<juce::TableListBox*>(slotTable.get())})
    {
        table->setColour(juce::ListBox::backgroundColourId,
                         findColour(VLLookAndFeel::backgroundColourId));
        table->setColour(juce::ListBox::textColourId, findColour(VLLookAndFeel::textColourId));
        table->setColour(juce::ListBox::outlineColourId,
                         findColour(VLLookAndFeel::outlineColourId));
    }
    const juce::Colour accent = findColour(VLLookAndFeel::accentColourId);
    const juce::Colour highlight = findColour(VLLookAndFeel::highlightColourId);
    for (juce::Viewport* viewport : {bankTable->getViewport(), slotTable->getViewport(),
                                     bankViewport.get(), patchViewport.get()})
        for (juce::ScrollBar* bar :
             {&viewport->getVerticalScrollBar(), &viewport->getHorizontalScrollBar()})
        {
            bar->setColour(juce::ScrollBar::backgroundColourId, accent);
            bar->setColour(juce::ScrollBar::thumbColourId, highlight);
        }

    const juce::Colour tint = findColour(VLLookAndFeel::buttonTintColourId);
    const juce::Colour tintOver = findColour(VLLookAndFeel::buttonTintOverColourId);
    const juce::Colour contrast = tint.contrasting(0.8f);
    VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
    for (int i = 0; i < buttonCount; ++i)
    {
        const ButtonSpec& spec = buttonSpecs[i];
        const juce::Image source = globals.getImage(spec.image);
        const juce::Image normal = spec.tinted ? makeTintedImage(source, contrast, tint) : source;
        const juce::Image down =
            spec.downImage >= 0
                ? makeTintedImage(globals.getImage(spec.downImage), contrast, tintOver)
                : normal;
        buttons[static_cast<size_t>(i)]->setImages(
            true, false, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
            juce::Colours::transparentBlack, down, 1.0f, juce::Colour(0x4cff0000u), 0.1f);
    }
    lockIcon = makeTintedImage(globals.getImage(lockIconIndex), contrast, tint);

    bankPanel->lookAndFeelChanged();
    patchPanel->lookAndFeelChanged();
    searchBar->lookAndFeelChanged();
    resized();
    repaint();
}

void VLBankMgrComponent::fitPanelsToViewports()
{
    for (auto [panel, viewport] :
         {std::pair<VLMetadataComponent*, juce::Viewport*>{bankPanel, bankViewport.get()},
          {patchPanel, patchViewport.get()}})
    {
        const int bar =
            viewport->isVerticalScrollBarShown() && viewport->getVerticalScrollBar().isVisible()
                ? viewport->getScrollBarThickness()
                : 0;
        panel->setBounds(0, 0, viewport->getWidth() - bar,
                         std::max(panel->getHeight(), viewport->getHeight()));
    }
}

void VLBankMgrComponent::handleCommandMessage(int commandId)
{
    switch (commandId)
    {
    case commandRelayout:
        resized();
        break;
    case commandRepaint:
        bankTable->repaint();
        slotTable->repaint();
        bankPanel->repaint();
        patchPanel->repaint();
        break;
    case commandColoursChanged:
        lookAndFeelChanged();
        break;
    case commandHelpButtonsChanged:
        getButton(helpButton).setVisible(props.getBool("show_help_buttons"));
        bankPanel->postCommandMessage(commandHelpButtonsChanged);
        patchPanel->postCommandMessage(commandHelpButtonsChanged);
        break;
    case commandFitPanelToViewport:
        fitPanelsToViewports();
        break;
    default:
        break;
    }
}

// Saved settings ---------------------------------------------------------------------------

void VLBankMgrComponent::restoreUiState(VLXmlElement& element)
{
    if (const VLSmartPtr<VLXmlElement> visibility = element.findChildNamed("metadata_visibility");
        visibility != nullptr)
    {
        bankInfoShown = visibility->getBoolAttribute("bank_meta_open");
        patchInfoShown = visibility->getBoolAttribute("patch_meta_open");
        getButton(bankInfoButton).setToggleState(bankInfoShown, juce::dontSendNotification);
        getButton(patchInfoButton).setToggleState(patchInfoShown, juce::dontSendNotification);
    }
    const auto setWidth = [](juce::TableListBox& table, int columnId, int width)
    {
        // setColumnWidth holds the width between the column's limits; -1 gives the minimum.
        table.getHeader().setColumnWidth(columnId, width);
    };
    if (const VLSmartPtr<VLXmlElement> bank = element.findChildNamed("bank_table"); bank != nullptr)
    {
        setWidth(*bankTable, bankNameColumn, bank->getIntAttribute("title_width"));
        setWidth(*bankTable, bankAuthorColumn, bank->getIntAttribute("auth_width"));
    }
    if (const VLSmartPtr<VLXmlElement> items = element.findChildNamed("item_table");
        items != nullptr)
    {
        setWidth(*slotTable, slotNumberColumn, items->getIntAttribute("num_width"));
        setWidth(*slotTable, slotNameColumn, items->getIntAttribute("title_width"));
        setWidth(*slotTable, slotAuthorColumn, items->getIntAttribute("auth_width"));
    }
    refreshPanels();
    postCommandMessage(commandRelayout);
}

} // namespace velmora
