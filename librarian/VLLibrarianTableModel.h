#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

class VLBankMgrComponent;

/** The model of one of the librarian's tables. It holds no data: row counts, row colours,
    cells and clicks go to the librarian's functions for that table, which map rows to what
    the table shows.

    Message thread only. The librarian is borrowed. */
class VLLibrarianTableModel : public juce::TableListBoxModel
{
public:
    /** The librarian's functions for one table, and the tooltip of its cells. */
    struct Table
    {
        int (VLBankMgrComponent::*rowCount)() const;
        juce::Colour (VLBankMgrComponent::*rowColour)(int row) const;
        void (VLBankMgrComponent::*paintCell)(juce::Graphics& g, int row, int columnId, int width,
                                              int height);
        void (VLBankMgrComponent::*cellClicked)(int row, int columnId, const juce::MouseEvent& e);
        const char* tooltip;
    };

    /** The librarian's bank table (rows are banks) and slot table (rows are the slots of the
        selected bank). */
    static const Table bankTable;
    static const Table slotTable;

    /** The table record is static data that outlives the model. */
    VLLibrarianTableModel(VLBankMgrComponent& owner, const Table& table);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height,
                   bool rowIsSelected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    juce::String getCellTooltip(int row, int columnId) override;

protected:
    VLBankMgrComponent& owner;

private:
    const Table& table;
};

} // namespace velmora
