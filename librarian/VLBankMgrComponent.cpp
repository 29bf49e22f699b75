/*
 * Assembles the librarian's tables, buttons, search bar and metadata panels, then keeps them
 * placed, coloured and in step with saved settings. Construction ends by building the row maps and
 * posting a colour command, so the buttons get their pictures only once the message loop runs.
 * Colour changes and relayout commands both end in resized, which reads bankInfoShown and
 * patchInfoShown to decide how wide the tables are. Painting takes its positions from the placed
 * children, so it follows whatever resized last decided.
 */
#include "librarian/VLBankMgrComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "foundation/VLXmlElement.h"
#include "librarian/VLBankItemSelectComponent.h"
#include "librarian/VLBankSelectComponent.h"
#include "librarian/VLDropListTable.h"
#include "librarian/VLMetadataComponent.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora
{

namespace
{

constexpr int rowHeightWithImage = 50;
constexpr int rowHeightWithoutImage = 20;
constexpr int headerHeight = 24;
constexpr int outlineThickness = 2;
constexpr int lockIconIndex = 43;
constexpr int fullStopKeyCode = 46;

constexpr int visibleColumn =
    juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
    juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu |
    juce::TableHeaderComponent::sortable;
// Only the visible bit is cleared, so a hidden column stays in the header's column menu and the
// user can turn it on there.
constexpr int hiddenColumn = visibleColumn & ~juce::TableHeaderComponent::visible;

// The constructor and lookAndFeelChanged both index the table of these by ButtonId, so a new id
// needs its entry at the same position. It also needs a place in creationOrder, or its pointer in
// buttons stays null.
struct ButtonSpec
{
    const char* name;
    const char* tooltip;
    int image;
    int downImage; // -1: the normal image
    // False keeps the normal image in its own colours; a separate down image is tinted either way.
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

// Rounds down for negative values too, where integer division rounds towards zero: -7 gives -4,
// not -3.
int floorHalf(int value)
{
    return static_cast<int>(std::floor(value / 2.0));
}

// The 50-pixel row height suits the image column, which both tables show at first; from then on
// the listener's tableColumnsChanged adjusts it.
void setupTable(juce::TableListBox& table, juce::TableHeaderComponent::Listener& listener)
{
    table.getHeader().addListener(&listener);
    table.setRowHeight(rowHeightWithImage);
    table.getHeader().setStretchToFitActive(true);
    table.setHeaderHeight(headerHeight);
    table.setOutlineThickness(outlineThickness);
}

} // namespace

VLBankMgrComponent::VLBankMgrComponent(VLAppPersistentProps& properties,
                                       VLSmartPtr<VLBankFileManager> bankManager,
                                       VLPromptService& promptService, VLSafeLauncher opener)
    : props(properties), manager(std::move(bankManager)), prompts(promptService),
      launcher(std::move(opener))
{
    jassert(manager != nullptr);

    bankModel = std::make_unique<VLBankSelectComponent>(*this);
    slotModel = std::make_unique<VLBankItemSelectComponent>(*this);

    bankTable = std::make_unique<juce::TableListBox>("bank table", bankModel.get());
    addAndMakeVisible(*bankTable);
    auto& bankHeader = bankTable->getHeader();
    // The numbers are the starting, smallest and largest width; -1 as the largest sets no limit.
    // The image column can thus only shrink, from 80 to 40.
    bankHeader.addColumn("Image", bankImageColumn, 80, 40, 80, visibleColumn);
    bankHeader.addColumn("Bank", bankNameColumn, 80, 30, -1, visibleColumn);
    bankHeader.addColumn("Author", bankAuthorColumn, 100, 30, -1, hiddenColumn);
    setupTable(*bankTable, *this);

    slotTable = std::make_unique<VLDropListTable>(*this);
    slotTable->setModel(slotModel.get());
    addAndMakeVisible(*slotTable);
    auto& slotHeader = slotTable->getHeader();
    // Columns appear in the order they are added, which differs from their ids here: Image has id
    // 2 but stands before # with id 1. Code that looks up a column must use the id, not the
    // position.
    slotHeader.addColumn("Image", slotImageColumn, 80, 40, 80, visibleColumn);
    slotHeader.addColumn("#", slotNumberColumn, 20, 22, -1, visibleColumn);
    slotHeader.addColumn("Patch", slotNameColumn, 100, 30, -1, visibleColumn);
    slotHeader.addColumn("Author", slotAuthorColumn, 100, 30, -1, hiddenColumn);
    setupTable(*slotTable, *this);
    slotTable->onArrowKey = [this](int step) { moveSlotSelection(step); };

    searchBar = std::make_unique<VLSearchBar>("Search Metadata");
    searchBar->addListener(this);
    addAndMakeVisible(*searchBar);

    // Sized before the loop so that each button can be stored at the index of its id, where
    // getButton looks for it.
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
    // Added hidden, as is the patch viewport below, to match the info flags, which start as false.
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
        // The manager is shared and may arrive with a selection of its own, so that is cleared
        // before bank 0 is selected. An empty list skips this, as there is no bank 0.
        manager->deselectAllBanks();
        manager->setBankSelected(0, true);
        bankPanel->setMetadata(manager->getBankMetadata(0));
    }

    // An untinted picture to start with; lookAndFeelChanged replaces it with a tinted one.
    lockIcon = VLInterfaceLibGlobals::getInstance().getImage(lockIconIndex);
    refreshPanels();
    rebuildFilter();
    // Posted rather than called, so the colours are read after construction, when a parent may
    // already supply its look and feel.
    postCommandMessage(commandColoursChanged);
}

VLBankMgrComponent::~VLBankMgrComponent()
{
    // Children first (the viewports delete the metadata panels), the models after them.
    searchBar->removeListener(this);
    searchBar.reset();
    buttons.clear();
    // Deleting this viewport leaves patchPanel dangling, and resetting bankViewport does the same
    // to bankPanel, so later steps must not use either pointer.
    patchViewport.reset();
    slotTable.reset();
    bankViewport.reset();
    bankTable.reset();
    slotModel.reset();
    bankModel.reset();
}

// The context is kept as a bare pointer and never deleted here, so it must stay valid for as long
// as the callback is set.
void VLBankMgrComponent::setPatchLoadCallback(PatchLoadCallback callback, void* context)
{
    patchLoadCallback = callback;
    patchLoadContext = context;
}

// Keys, layout, painting, colours, commands -------------------------------------------------

bool VLBankMgrComponent::keyPressed(const juce::KeyPress& key)
{
    // Typed characters pile up until a full stop clears them, and the whole text must equal the
    // tool word. "x" followed by the word does not match; a full stop followed by the word does.
    // Keys without a character, such as arrows, add nothing.
    if (key.getKeyCode() == fullStopKeyCode)
        typedKeys.clear();
    else if (const juce::juce_wchar c = key.getTextCharacter(); c != 0)
        typedKeys += juce::String::charToString(c);
    if (typedKeys == toolWord)
        cutImageIntoSlotImages();
    // Reports each key as used, so none travels on to the parent component.
    return true;
}

// Tall rows are needed only for pictures: hiding a table's image column drops its rows from 50 to
// 20 pixels, and showing it brings them back.
void VLBankMgrComponent::tableColumnsChanged(juce::TableHeaderComponent* header)
{
    if (header == &bankTable->getHeader())
        bankTable->setRowHeight(header->isColumnVisible(bankImageColumn) ? rowHeightWithImage
                                                                         : rowHeightWithoutImage);
    else if (header == &slotTable->getHeader())
        slotTable->setRowHeight(header->isColumnVisible(slotImageColumn) ? rowHeightWithImage
                                                                         : rowHeightWithoutImage);
}

// When the content is taller than the viewport, the panel gets the full content height and gives
// up the scroll bar's width; otherwise its bounds stay as they are. It must run after resized has
// set the plain bounds, which would undo it.
void VLBankMgrComponent::placePanel(VLMetadataComponent& panel, juce::Viewport& viewport, int half)
{
    if (panel.getContentBottom() > viewport.getHeight())
        panel.setBounds(0, 0, half - viewport.getScrollBarThickness(), panel.getContentBottom());
}

void VLBankMgrComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Relayouts can arrive before the panel has a size, and the sums below would then give
    // negative widths.
    if (w <= 0 || h <= 0)
        return;
    const int half = floorHalf(w - 12);
    const float mid = static_cast<float>(h) * 0.5f;

    // At 600 by 400, half is 294 and mid is 200. The bank table spans y 33 to 200 and the slot
    // table 233 to 394, which leaves room for a strip above each and 6 pixels below. A table is
    // 588 wide alone, or 290 beside its info panel, which starts at x 300.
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

    // The upper buttons hang from the bank table's top edge, so the table must be placed first.
    const int top = bankTable->getY();
    getButton(addButton).setBounds(3, top - 31, 29, 29);
    getButton(unloadButton).setBounds(33, top - 31, 29, 29);
    getButton(webButton).setBounds(63, top - 31, 29, 29);
    getButton(moveDownButton).setBounds(w - 31, top - 13, 25, 11);
    getButton(moveUpButton).setBounds(w - 31, top - 26, 25, 11);
    getButton(bankInfoButton).setBounds(w - 67, top - 27, 33, 25);
    getButton(helpButton).setBounds(w - 88, top - 27, 19, 19);
    // Below a width of 363 the bar would get less than 120 pixels, so it is hidden. From there it
    // grows with the panel and stays at 200 from width 443 on. Its right edge is at most w - 93,
    // just clear of the help button at w - 88.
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

    // This gradient fills both title strips and fades to nothing at the right edge; the next
    // setColour replaces it.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, 0.0f, 0.0f,
                                           juce::Colours::transparentBlack, w, 0.0f, false));
    const float secondStrip = static_cast<float>(bankTable->getBottom() + 2);
    g.fillRoundedRectangle(3.0f, 2.0f, w - 3.0f, 29.0f, 15.0f);
    g.fillRoundedRectangle(3.0f, secondStrip, w - 3.0f, 29.0f, 15.0f);

    g.setColour(juce::Colour(0xff9696ffu));
    // The title starts right of the web button, so it moves along when resized places that button
    // elsewhere.
    g.drawFittedText("BANKS", getButton(webButton).getRight() + 2, 3, 100, 27,
                     juce::Justification::centredLeft, 1, 0.0f);
    g.drawFittedText("PATCHES", 12, bankTable->getBottom() + 3, 125, 27,
                     juce::Justification::centredLeft, 1, 0.0f);

    // Drawn last, so the outline lies over the ends of the strips, which reach the right edge.
    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.drawRoundedRectangle(bounds, 10.0f, 2.0f);
}

// Copies the librarian's colours to the standard ids that tables and scroll bars read, then
// remakes the button pictures. It also runs from commandColoursChanged, which makes it the place
// where the buttons first get images.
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
    // Both tables scroll in viewports of their own, so they are handled together with the two
    // panel viewports.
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
        const ButtonSpec& entry = buttonSpecs[i];
        // Starts from the library's picture each time, so repeated colour changes do not tint an
        // already tinted image.
        const juce::Image source = globals.getImage(entry.image);
        const juce::Image normal = entry.tinted ? makeTintedImage(source, contrast, tint) : source;
        // The info buttons show image 36 normally and 35, in the stronger tint, when down. An
        // index of -1 reuses the normal picture.
        const juce::Image down =
            entry.downImage >= 0
                ? makeTintedImage(globals.getImage(entry.downImage), contrast, tintOver)
                : normal;
        setTintedButtonImages(*buttons[static_cast<size_t>(i)], normal, down);
    }
    lockIcon = makeTintedImage(globals.getImage(lockIconIndex), contrast, tint);

    // A command reaches only the librarian, unlike a real look and feel change, which JUCE also
    // passes to the children, so these are told directly.
    bankPanel->lookAndFeelChanged();
    patchPanel->lookAndFeelChanged();
    searchBar->lookAndFeelChanged();
    resized();
    repaint();
}

// Fits each panel to the width its viewport leaves free and makes it at least as tall as the
// viewport, but never shorter than it already is. In a viewport of 294 by 161 with an 8-pixel bar,
// a panel 400 high becomes 286 by 400; one 100 high without a bar becomes 294 by 161.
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
    // The librarian updates its own help button here and posts the command on, so that each panel
    // can react in a later message.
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
    // Each of the three elements is optional; where one is absent, the current flags or widths
    // stay.
    if (const VLSmartPtr<VLXmlElement> visibility = element.findChildNamed("metadata_visibility");
        visibility != nullptr)
    {
        bankInfoShown = visibility->getBoolAttribute("bank_meta_open");
        patchInfoShown = visibility->getBoolAttribute("patch_meta_open");
        // The flags are already set, so the buttons only have to look right; a notification would
        // call buttonClicked as if the user had pressed them.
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
        // A saved width of 10 becomes 30 here, the column's minimum; the slot number column would
        // stop at 22. Widths of the image columns are not restored.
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
    // Needed because the info flags decide whether a table takes the full or half width; posting
    // it lets the layout run after this call has returned.
    postCommandMessage(commandRelayout);
}

} // namespace velmora
