/*
 * Binds the shared table model to the librarian's bank functions through bankTable.
 */
#include "librarian/VLBankSelectComponent.h"

namespace velmora
{

VLBankSelectComponent::VLBankSelectComponent(VLBankMgrComponent& owner)
    : VLLibrarianTableModel(owner, bankTable)
{
}

} // namespace velmora
