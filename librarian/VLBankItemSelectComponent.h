#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

class VLBankMgrComponent;

/** The model of the librarian's slot table. It holds no data: row counts, cells, clicks and
    double-clicks go to the librarian, which maps rows to the slots of the selected bank.
    Dragging slot rows offers dragDescription, which the main window takes up to load the
    selected patch. It is a component only by its kind; it is never shown.

    Message thread only. The librarian is borrowed. */
class VLBankItemSelectComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    static constexpr const char* dragDescription = "VLBankItemSelectComponent_patchData";

    explicit VLBankItemSelectComponent(VLBankMgrComponent& owner);

    void paint(juce::Graphics&) override {}

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height,
                   bool rowIsSelected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e) override;
    juce::String getCellTooltip(int row, int columnId) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

private:
    VLBankMgrComponent& owner;
};

} // namespace velmora
