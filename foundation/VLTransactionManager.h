#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLTransaction.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** An undo and redo history of named transactions.

    A transaction is open from the outermost beginTransaction to the matching endTransaction
    or to abortTransaction; nested begins and ends only count the depth, so an inner begin
    joins the open transaction. Memos go to the current transaction, which stays current
    after it ended (memos added outside a transaction join the most recent one). A
    transaction that ends without memos leaves no entry.

    The undo list holds the most recent transaction at index 0, the redo list the most
    recently undone one. Undo and redo move whole transactions between the lists and leave
    the saved mark alone, so isSaved becomes true again when the undo list returns to the
    length it had when it was marked. Beginning a transaction after an undo clears the whole
    history.

    Operations on an empty list (undo, redo, dropLast, rollBackLast) do nothing.

    A new manager keeps every transaction (history limit -1) and counts as saved (mark 0).

    Not synchronised: used by the one thread that edits the document. */
class VLTransactionManager : public VLObject
{
public:
    VLTransactionManager();
    /** Copies both lists (sharing their transactions), the depth, the limit, the current
        transaction, the direction and the saved mark; new id, the source's active flag. */
    VLTransactionManager(const VLTransactionManager& other);
    VLTransactionManager& operator=(const VLTransactionManager&) = delete;
    /** Clears the history and releases the current transaction. */
    ~VLTransactionManager() override;

    VLObject* clone() const override;
    /** "VLTransactionManager". */
    const char* getClassName() const override;

    /** Opens a transaction with a copy of the name, or joins the open one. Opening a new one
        after an undo first clears the history. The depth grows by 1 in every case. */
    virtual void beginTransaction(const VLSmartPtr<VLString>& name);
    /** Appends the memo to the current transaction, when there is one. */
    virtual void addMemo(const VLSmartPtr<VLTransactionMemo>& memo);
    /** Lowers the depth by 1 when it is above 0 and returns the new depth. When it is 0, a
        current transaction without memos is dropped from the history, the last step counts
        as forward and the history limit is applied. */
    virtual std::int32_t endTransaction();
    /** Closes an open transaction (depth 0) and removes it from the history without applying
        its memos; the last step counts as forward. Nothing when none is open. */
    virtual void abortTransaction();

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    /** canUndo after a step forward, canRedo after an undo. */
    virtual bool canToggle() const;
    /** "Undo " followed by the name of the most recent transaction (only "Undo " when there
        is none or it has no name). */
    virtual VLSmartPtr<VLString> getUndoText() const;
    /** "Redo " followed by the name of the most recently undone transaction, likewise. */
    virtual VLSmartPtr<VLString> getRedoText() const;

    /** Undoes the most recent transaction and moves it to the redo list. */
    virtual void undo();
    /** Redoes the most recently undone transaction and moves it back to the undo list. */
    virtual void redo();
    /** undo after a step forward, redo after an undo. */
    virtual void toggle();
    /** True after a transaction ended, was aborted or was redone; false after an undo. */
    virtual bool lastWasForward() const;

    /** Removes the most recent transaction without undoing it; a history marked as saved
        stays saved, otherwise the saved mark is lost. */
    virtual void dropLast();
    /** Removes the most recent transaction and undoes it (it does not go to the redo list);
        the saved mark is lost. */
    virtual void rollBackLast();

    virtual std::int32_t getHistoryLimit() const;
    /** Stores the limit; a limit of 0 or more removes the oldest transactions until the undo
        list is no longer than the limit (each removal loses the saved mark). A negative
        limit keeps every transaction. */
    virtual void setHistoryLimit(std::int32_t limit);
    /** Aborts an open transaction and empties both lists; a history marked as saved stays
        saved (mark 0), otherwise the mark is lost. */
    virtual void clearHistory();
    /** The current transaction (also after it ended), or empty. */
    virtual VLSmartPtr<VLTransaction> getCurrentTransaction() const;
    /** Marks the present state of the history as saved. */
    virtual void markSaved();
    /** True when the undo list has the length it had when the history was marked. */
    virtual bool isSaved() const;

    /** The nesting depth: 0 when no transaction is open. */
    std::int32_t getDepth() const { return depth; }
    std::int32_t undoCount() const { return undoList.size(); }
    std::int32_t redoCount() const { return redoList.size(); }

private:
    /** Removes the transaction from index 0 of the undo list when it is there. */
    void removeFromUndoTop(const VLSmartPtr<VLTransaction>& transaction);

    VLVector<VLSmartPtr<VLTransaction>> undoList;
    VLVector<VLSmartPtr<VLTransaction>> redoList;
    std::int32_t depth = 0;
    std::int32_t historyLimit = -1;
    VLSmartPtr<VLTransaction> current;
    bool lastStepForward = true;
    std::int32_t savedMark = 0;
};

} // namespace velmora
