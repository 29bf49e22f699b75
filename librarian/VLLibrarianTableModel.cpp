/*
 * Answers the list box's questions by calling member functions of the librarian, picked by a Table
 * record. One class thus serves both tables: the record given at construction decides which set of
 * functions runs, and nothing is cached here.
 */
#include "librarian/VLLibrarianTableModel.h"

#include "librarian/VLBankMgrComponent.h"

namespace velmora
{

// The entries are positional and must follow the member order of Table: row count, row colour,
// cell painting, click, tooltip.
const VLLibrarianTableModel::Table VLLibrarianTableModel::bankTable = {
    &VLBankMgrComponent::getBankRowCount, &VLBankMgrComponent::bankRowColour,
    &VLBankMgrComponent::paintBankCell, &VLBankMgrComponent::bankCellClicked,
    "Click to select bank"};

const VLLibrarianTableModel::Table VLLibrarianTableModel::slotTable = {
    &VLBankMgrComponent::getSlotRowCount, &VLBankMgrComponent::slotRowColour,
    &VLBankMgrComponent::paintSlotCell, &VLBankMgrComponent::slotCellClicked,
    "click to select patch, double-click to load"};

VLLibrarianTableModel::VLLibrarianTableModel(VLBankMgrComponent& ownerComponent,
                                             const Table& tableFunctions)
    : owner(ownerComponent), table(tableFunctions)
{
}

int VLLibrarianTableModel::getNumRows()
{
    return (owner.*table.rowCount)();
}

// The list box's own selected flag is ignored; the row's colour, selection included, is the
// librarian's decision.
void VLLibrarianTableModel::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    g.fillAll((owner.*table.rowColour)(row));
}

void VLLibrarianTableModel::paintCell(juce::Graphics& g, int row, int columnId, int width,
                                      int height, bool)
{
    (owner.*table.paintCell)(g, row, columnId, width, height);
}

void VLLibrarianTableModel::cellClicked(int row, int columnId, const juce::MouseEvent& e)
{
    (owner.*table.cellClicked)(row, columnId, e);
}

// One text serves the whole table, whatever the row or column.
juce::String VLLibrarianTableModel::getCellTooltip(int, int)
{
    return table.tooltip;
}

} // namespace velmora
