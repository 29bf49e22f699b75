#include "librarian/VLBankItemSelectComponent.h"

#include "librarian/VLBankMgrComponent.h"

namespace velmora
{

VLBankItemSelectComponent::VLBankItemSelectComponent(VLBankMgrComponent& ownerComponent)
    : owner(ownerComponent)
{
}

int VLBankItemSelectComponent::getNumRows()
{
    return owner.getSlotRowCount();
}

void VLBankItemSelectComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    g.fillAll(owner.slotRowColour(row));
}

void VLBankItemSelectComponent::paintCell(juce::Graphics& g, int row, int columnId, int width,
                                          int height, bool)
{
    owner.paintSlotCell(g, row, columnId, width, height);
}

void VLBankItemSelectComponent::cellClicked(int row, int columnId, const juce::MouseEvent& e)
{
    owner.slotCellClicked(row, columnId, e);
}

void VLBankItemSelectComponent::cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e)
{
    owner.slotCellDoubleClicked(row, columnId, e);
}

juce::String VLBankItemSelectComponent::getCellTooltip(int, int)
{
    return "click to select patch, double-click to load";
}

juce::var VLBankItemSelectComponent::getDragSourceDescription(const juce::SparseSet<int>&)
{
    return juce::String(dragDescription);
}

} // namespace velmora
