/*
 * Passes double-clicks on slot rows to the librarian and answers a drag with one fixed text, which
 * tells a drop target the kind of drag but not the rows.
 */
#include "librarian/VLBankItemSelectComponent.h"

#include "librarian/VLBankMgrComponent.h"

namespace velmora
{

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
