#include "librarian/VLBankSelectComponent.h"

#include "librarian/VLBankMgrComponent.h"

namespace velmora
{

namespace
{

const VLLibrarianTableModel::Table bankTable = {
    &VLBankMgrComponent::getBankRowCount, &VLBankMgrComponent::bankRowColour,
    &VLBankMgrComponent::paintBankCell, &VLBankMgrComponent::bankCellClicked,
    "Click to select bank"};

} // namespace

VLBankSelectComponent::VLBankSelectComponent(VLBankMgrComponent& owner)
    : VLLibrarianTableModel(owner, bankTable)
{
}

} // namespace velmora
