/*
 * Replays a list of shared memos as one step: backwards to undo, so that later changes are taken
 * back before the ones they built on, and forwards to redo. Names are copied on the way in and
 * out, so callers do not share the stored string.
 */
#include "foundation/VLTransaction.h"

namespace velmora
{

VLTransaction::~VLTransaction() = default;

void VLTransaction::undo()
{
    // A memo may touch this transaction while it applies, so each is held by a copy.
    for (std::int32_t i = memos.size() - 1; i >= 0; --i)
        if (const VLSmartPtr<VLTransactionMemo> memo = getMemo(i))
            memo->apply();
}

void VLTransaction::redo()
{
    // The size is read again on each pass, so a memo appended during redo is applied too.
    for (std::int32_t i = 0; i < memos.size(); ++i)
        if (const VLSmartPtr<VLTransactionMemo> memo = getMemo(i))
            memo->apply();
}

VLSmartPtr<VLTransactionMemo> VLTransaction::getMemo(std::int32_t index) const
{
    return memos.itemOr(index, VLSmartPtr<VLTransactionMemo>());
}

void VLTransaction::clearMemos()
{
    memos.clear();
}

void VLTransaction::addMemo(const VLSmartPtr<VLTransactionMemo>& memo)
{
    memos.append(memo);
}

void VLTransaction::setName(const VLSmartPtr<VLString>& newName)
{
    if (newName)
        name = VLSmartPtr<VLString>(new VLString(*newName));
    else
        name.release();
}

VLSmartPtr<VLString> VLTransaction::getName() const
{
    if (!name)
        return VLSmartPtr<VLString>();
    return VLSmartPtr<VLString>(new VLString(*name));
}

} // namespace velmora
