#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

class VLAppPersistentProps;
class VLBankMgrComponent;

/** The model of the librarian's bank table. It holds no data: row counts, cells and clicks go
    to the librarian, which maps rows to banks. Bank rows cannot be dragged.

    Message thread only. The librarian and the settings store are borrowed. */
class VLBankSelectComponent : public juce::TableListBoxModel
{
public:
    VLBankSelectComponent(VLBankMgrComponent& owner, VLAppPersistentProps& props);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height,
                   bool rowIsSelected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    void backgroundClicked(const juce::MouseEvent&) override {}
    void selectedRowsChanged(int) override {}
    void deleteKeyPressed(int) override {}
    void returnKeyPressed(int) override {}
    juce::String getCellTooltip(int row, int columnId) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

private:
    VLBankMgrComponent& owner;
    VLAppPersistentProps& props;
};

} // namespace velmora
