#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLTransactionMemo.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** A named group of memos that is undone and redone as one step of the history.

    Held by VLTransactionManager through VLSmartPtr; the memos are shared likewise. Used on
    the thread that owns the manager. */
class VLTransaction
{
public:
    VLTransaction() = default;
    virtual ~VLTransaction();

    /** Applies the memos from the last added to the first. */
    virtual void undo();
    /** Applies the memos from the first added to the last. */
    virtual void redo();
    /** The memo at the index, or empty for an index outside the list. */
    virtual VLSmartPtr<VLTransactionMemo> getMemo(std::int32_t index) const;
    /** Empties the memo list. */
    virtual void clearMemos();
    /** Appends a memo (an empty pointer is appended as well and skipped by undo and redo). */
    virtual void addMemo(const VLSmartPtr<VLTransactionMemo>& memo);
    /** Stores a copy of the name (an empty pointer removes the name). */
    virtual void setName(const VLSmartPtr<VLString>& name);
    /** A new copy of the name, or empty when there is none. */
    virtual VLSmartPtr<VLString> getName() const;

    /** Number of memos. */
    std::int32_t memoCount() const { return memos.size(); }

private:
    VLVector<VLSmartPtr<VLTransactionMemo>> memos;
    VLSmartPtr<VLString> name;
};

} // namespace velmora
