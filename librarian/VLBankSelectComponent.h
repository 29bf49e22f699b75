#pragma once

#include "librarian/VLLibrarianTableModel.h"

namespace velmora
{

/** The model of the librarian's bank table: rows are banks. Bank rows cannot be dragged.

    Message thread only. The librarian is borrowed. */
class VLBankSelectComponent : public VLLibrarianTableModel
{
public:
    explicit VLBankSelectComponent(VLBankMgrComponent& owner);
};

} // namespace velmora
