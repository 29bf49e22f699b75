#include "librarian/VLBankItemSelectComponent.h"

#include "librarian/VLBankMgrComponent.h"

namespace velmora
{

namespace
{

const VLLibrarianTableModel::Table slotTable = {
    &VLBankMgrComponent::getSlotRowCount, &VLBankMgrComponent::slotRowColour,
    &VLBankMgrComponent::paintSlotCell, &VLBankMgrComponent::slotCellClicked,
    "click to select patch, double-click to load"};

} // namespace

VLBankItemSelectComponent::VLBankItemSelectComponent(VLBankMgrComponent& owner)
    : VLLibrarianTableModel(owner, slotTable)
{
}

void VLBankItemSelectComponent::cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e)
{
    owner.slotCellDoubleClicked(row, columnId, e);
}

juce::var VLBankItemSelectComponent::getDragSourceDescription(const juce::SparseSet<int>&)
{
    return juce::String(dragDescription);
}

} // namespace velmora
