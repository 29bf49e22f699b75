#pragma once

#include "banks/VLBankFileManager.h"
#include "banks/VLSafeLauncher.h"
#include "foundation/VLSmartPtr.h"
#include "widgets/VLDragDropContainerComponent.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLSearchBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora
{

class VLAppPersistentProps;
class VLBankItemSelectComponent;
class VLBankSelectComponent;
class VLDropListTable;
class VLMetadataComponent;
class VLPromptService;
class VLXmlElement;

/** The bank librarian: a bank table and a slot table, a metadata panel for the selected bank
    and one for the selected patch, a search bar and a row of buttons (add or create, unload,
    move up and down, bank and patch info, help, web resources).

    It does no file work itself: the bank list, the selection and every metadata write go
    through the shared bank-file manager, which also rewrites the selection file whenever the
    selected slot changes. A double-click on a slot that holds a patch, after it has become
    the selected slot, runs the patch-load callback; the callback reads the selection file.

    The tables show rows through row maps that the search builds: the bank row map (bank-table
    row to bank index) and one slot row map per loaded bank (slot-table row to slot 0..63).
    Both are rebuilt after every change of the bank list. A row whose bank has gone from the
    manager (dropped after a file failure) paints empty until the next rebuild.

    Every dialog goes through the prompt service; a file or folder is opened only through the
    safe launcher. Creating the panel needs no display; it can live without ever being shown.

    Message thread only. The settings store and the prompt service must outlive the panel;
    the manager is shared.

    The implementation is split by concern:
    - VLBankMgrComponent.cpp: construction, keys, layout, painting, colours, commands and the
      saved panel settings;
    - VLBankMgrComponentRows.cpp: the row maps and the search, the table cells, the metadata
      panels' contents and the selection clicks;
    - VLBankMgrComponentBanks.cpp: the buttons and the bank operations (add, create, unload,
      file location, web resources), drag and drop, the metadata write-back and the
      slot-image tool. */
class VLBankMgrComponent : public VLDragDropContainerComponent,
                           public juce::DragAndDropTarget,
                           public juce::Button::Listener,
                           public VLSearchBar::Listener,
                           public juce::TableHeaderComponent::Listener
{
public:
    /** Called with its context after a double-click on a slot that holds a patch. */
    using PatchLoadCallback = void (*)(void* context);

    /** The word that, typed into the librarian, runs the slot-image tool. */
    static constexpr const char* toolWord = "carvetiles";
    /** The size of every slot picture the tool stores. */
    static constexpr int slotImageWidth = 142;
    static constexpr int slotImageHeight = 89;
    /** What the bank table shows after the name of a bank whose file is missing (dimmed); such
        a bank offers no slots until its file is back. */
    static constexpr const char* missingBankNote = "(file missing)";

    /** The column ids of the bank table. */
    enum BankColumn
    {
        bankImageColumn = 1,
        bankNameColumn,
        bankAuthorColumn
    };

    /** The column ids of the slot table. */
    enum SlotColumn
    {
        slotNumberColumn = 1,
        slotImageColumn,
        slotNameColumn,
        slotAuthorColumn
    };

    enum ButtonId
    {
        addButton,
        unloadButton,
        bankInfoButton,
        moveUpButton,
        moveDownButton,
        patchInfoButton,
        helpButton,
        webButton,
        buttonCount
    };

    /** Builds every child, selects bank 0 when there is one and builds the row maps. The
        launcher opens the folders of "Show file location" (tests record instead). */
    VLBankMgrComponent(VLAppPersistentProps& props, VLSmartPtr<VLBankFileManager> manager,
                       VLPromptService& prompts, VLSafeLauncher launcher = VLSafeLauncher());
    ~VLBankMgrComponent() override;

    void setPatchLoadCallback(PatchLoadCallback callback, void* context);

    /** Rebuilds the row maps from the search and selects bank 0 alone. */
    void rebuildFilter();
    /** Button enablement, the metadata panels, the tables' rows and the layout. */
    void refreshPanels();
    /** Applies saved panel settings (info panels shown, column widths). */
    void restoreUiState(VLXmlElement& element);

    /** Asks for a bank file to load or create and appends it once the answers have come. A
        damaged bank is offered for repair and appended when the user says Yes. */
    void addOrCreateBank();
    /** Removes the selected banks from the list (their files are left alone). */
    void unloadSelectedBanks();
    /** Asks for a picture and stores 64 strips of it as the pictures of the selected bank's
        slots; the librarian state is saved once at the end. */
    void cutImageIntoSlotImages();

    // Forwarded by the table models.
    int getBankRowCount() const;
    int getSlotRowCount() const;
    void paintBankCell(juce::Graphics& g, int row, int columnId, int width, int height);
    /** The name the bank table shows for a bank: its metadata's name, or its file's name when
        the metadata has none. */
    juce::String getBankTitle(int bank) const;
    void paintSlotCell(juce::Graphics& g, int row, int columnId, int width, int height);
    juce::Colour bankRowColour(int row) const;
    juce::Colour slotRowColour(int row) const;
    void bankCellClicked(int row, int columnId, const juce::MouseEvent& e);
    void slotCellClicked(int row, int columnId, const juce::MouseEvent& e);
    void slotCellDoubleClicked(int row, int columnId, const juce::MouseEvent& e);
    /** Up (-1) or Down (+1) in the slot table: selects the slot of the row above or below the
        selected one alone, as a plain click would, and scrolls it into view. Without a
        single selected slot of the table, the last clicked one counts, else the first row. */
    void moveSlotSelection(int step);

    /** The bank index of a bank-table row, or the slot of a slot-table row; -1 when the row is
        not mapped. */
    int bankOfRow(int row) const;
    int slotOfRow(int row) const;

    /** Change callbacks of the two metadata panels; the context is the librarian. */
    static void bankMetadataChanged(void* context);
    static void patchMetadataChanged(void* context);

    // Children, for the main window and the tests.
    juce::TableListBox& getBankTable() { return *bankTable; }
    VLDropListTable& getSlotTable() { return *slotTable; }
    VLSearchBar& getSearchBar() { return *searchBar; }
    VLImageButton& getButton(ButtonId id) { return *buttons[static_cast<size_t>(id)]; }
    VLMetadataComponent& getBankPanel() { return *bankPanel; }
    VLMetadataComponent& getPatchPanel() { return *patchPanel; }
    juce::Viewport& getBankViewport() { return *bankViewport; }
    juce::Viewport& getPatchViewport() { return *patchViewport; }
    bool isBankInfoShown() const { return bankInfoShown; }
    bool isPatchInfoShown() const { return patchInfoShown; }
    const juce::String& getTypedKeys() const { return typedKeys; }
    VLBankFileManager& getManager() { return *manager; }

    // juce::Component
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void handleCommandMessage(int commandId) override;

    // juce::TableHeaderComponent::Listener
    void tableColumnsChanged(juce::TableHeaderComponent* header) override;
    void tableColumnsResized(juce::TableHeaderComponent*) override {}
    void tableSortOrderChanged(juce::TableHeaderComponent*) override {}

    // juce::Button::Listener, VLSearchBar::Listener
    void buttonClicked(juce::Button* button) override;
    void searchChanged(VLSearchBar& bar) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    int singleSelectedBank() const;
    int singleSelectedSlot() const;
    bool searchActive() const;
    /** Ends an active search and rebuilds the rows (before add, unload and drops). */
    void leaveSearch();
    void selectBankAlone(int index);
    /** Writes what is being typed in either metadata panel into the bank or slot it was typed
        for. Runs before the selection or the bank list changes, while the selection still
        names that item. */
    void finishMetadataEdits();
    void showBankMetadata(int index);
    void showSlotMetadata(int slot);
    /** A click on a slot row with those modifiers: alone, Shift for a range, Ctrl to toggle
        (while searching always alone); the panels follow. */
    void selectSlotRow(int row, juce::ModifierKeys mods);
    /** The slot row map of the single selected bank, or null. */
    const std::vector<int>* selectedSlotRows() const;
    void drawPicture(juce::Graphics& g, const VLSmartPtr<VLMetaData>& metadata, int width,
                     int height);
    void showFileLocation(int bank);
    void openWebResources();
    /** The steps of addOrCreateBank after each answer. */
    void chooseBankFile(bool create);
    void addChosenBank(juce::File chosen, bool create);
    /** Selects the bank just appended and shows it. */
    void showAddedBank(int index);
    /** The part of cutImageIntoSlotImages after the picture was chosen. */
    void cutImageFile(const juce::File& file);
    void fitPanelsToViewports();
    void placePanel(VLMetadataComponent& panel, juce::Viewport& viewport, int half);

    VLAppPersistentProps& props;
    VLSmartPtr<VLBankFileManager> manager;
    VLPromptService& prompts;
    VLSafeLauncher launcher;

    // Models first: they outlive the tables that point at them.
    std::unique_ptr<VLBankSelectComponent> bankModel;
    std::unique_ptr<VLBankItemSelectComponent> slotModel;
    std::unique_ptr<juce::TableListBox> bankTable;
    std::unique_ptr<juce::Viewport> bankViewport;
    VLMetadataComponent* bankPanel = nullptr; // owned by its viewport
    std::unique_ptr<VLDropListTable> slotTable;
    std::unique_ptr<juce::Viewport> patchViewport;
    VLMetadataComponent* patchPanel = nullptr; // owned by its viewport
    bool bankInfoShown = false;
    bool patchInfoShown = false;
    std::vector<std::unique_ptr<VLImageButton>> buttons;
    int lastClickedBank = -1;
    int lastClickedSlot = -1;
    std::unique_ptr<VLSearchBar> searchBar;
    juce::Image lockIcon;
    std::vector<int> bankRows;
    std::vector<std::vector<int>> slotRows;
    juce::String typedKeys;
    PatchLoadCallback patchLoadCallback = nullptr;
    void* patchLoadContext = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLBankMgrComponent)
};

} // namespace velmora
