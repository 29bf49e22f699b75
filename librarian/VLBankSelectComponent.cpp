#include "librarian/VLBankSelectComponent.h"

#include "librarian/VLBankMgrComponent.h"

namespace velmora
{

VLBankSelectComponent::VLBankSelectComponent(VLBankMgrComponent& ownerComponent)
    : owner(ownerComponent)
{
}

int VLBankSelectComponent::getNumRows()
{
    return owner.getBankRowCount();
}

void VLBankSelectComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    g.fillAll(owner.bankRowColour(row));
}

void VLBankSelectComponent::paintCell(juce::Graphics& g, int row, int columnId, int width,
                                      int height, bool)
{
    owner.paintBankCell(g, row, columnId, width, height);
}

void VLBankSelectComponent::cellClicked(int row, int columnId, const juce::MouseEvent& e)
{
    owner.bankCellClicked(row, columnId, e);
}

juce::String VLBankSelectComponent::getCellTooltip(int, int)
{
    return "Click to select bank";
}

} // namespace velmora
