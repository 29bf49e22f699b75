/*
 * Keeps the undo and redo history as two lists with the newest entry in front. Beginning puts a
 * fresh transaction on the undo list while it is still empty, memos reach it through the current
 * pointer, and the outermost end drops it if none came. Undo and redo take the front of one list,
 * run the step and put it in front of the other. The saved state is a remembered undo list length,
 * where -1 matches no length.
 */
#include "foundation/VLTransactionManager.h"

namespace velmora
{

namespace
{

VLSmartPtr<VLString> stepText(const char* verb, const VLVector<VLSmartPtr<VLTransaction>>& list)
{
    VLSmartPtr<VLString> text(new VLString(verb));
    if (const VLSmartPtr<VLTransaction>* top = list.itemPointer(0))
        text->append((*top)->getName());
    return text;
}

/** Takes item 0 out of the list; empty when the list is empty. */
VLSmartPtr<VLTransaction> takeFirst(VLVector<VLSmartPtr<VLTransaction>>& list)
{
    const VLSmartPtr<VLTransaction>* top = list.itemPointer(0);
    if (top == nullptr)
        return VLSmartPtr<VLTransaction>();
    // Copied first, because removeAt takes away the slot that top points to, and perhaps the last
    // reference with it.
    VLSmartPtr<VLTransaction> taken = *top;
    list.removeAt(0);
    return taken;
}

using TransactionList = VLVector<VLSmartPtr<VLTransaction>>;

/** One step: the first transaction of `from` runs `step` and moves to the front of `to`.
    False when `from` is empty. */
bool moveFirst(TransactionList& from, TransactionList& to, void (VLTransaction::*step)())
{
    // While the step runs the transaction is in neither list; this local pointer keeps it alive.
    const VLSmartPtr<VLTransaction> transaction = takeFirst(from);
    if (!transaction)
        return false;
    ((*transaction).*step)();
    to.prepend(transaction);
    return true;
}

} // namespace

VLTransactionManager::VLTransactionManager() = default;

VLTransactionManager::VLTransactionManager(const VLTransactionManager& other)
    : VLObject(other), undoList(other.undoList), redoList(other.redoList), depth(other.depth),
      historyLimit(other.historyLimit), current(other.current),
      lastStepForward(other.lastStepForward), savedMark(other.savedMark)
{
}

VLTransactionManager::~VLTransactionManager()
{
    // In a destructor virtual calls stop at this class, so a subclass's override of clearHistory
    // is not reached.
    clearHistory();
    current.release();
}

VLObject* VLTransactionManager::clone() const
{
    return new VLTransactionManager(*this);
}

const char* VLTransactionManager::getClassName() const
{
    return "VLTransactionManager";
}

void VLTransactionManager::beginTransaction(const VLSmartPtr<VLString>& name)
{
    if (depth == 0)
    {
        // Must come before the prepend, since clearing empties the undo list too. A history that
        // is saved at length 1 gets mark 0 here, and the prepend then makes it unsaved.
        if (!redoList.isEmpty())
            clearHistory();
        current = VLSmartPtr<VLTransaction>(new VLTransaction());
        current->setName(name);
        undoList.prepend(current);
    }
    ++depth;
}

void VLTransactionManager::addMemo(const VLSmartPtr<VLTransactionMemo>& memo)
{
    if (current)
        current->addMemo(memo);
}

std::int32_t VLTransactionManager::endTransaction()
{
    if (depth > 0)
        --depth;
    // An unmatched end at depth 0 with a current transaction still goes on, setting the direction
    // and trimming the list.
    if (depth > 0 || !current)
        return depth;
    if (current->memoCount() == 0)
    {
        // Removal precedes the release because it compares the front entry with current, passed by
        // reference.
        removeFromUndoTop(current);
        current.release();
    }
    lastStepForward = true;
    // Storing the same limit again trims the list: with limit 2 and three entries, the oldest one
    // goes.
    setHistoryLimit(historyLimit);
    return depth;
}

void VLTransactionManager::abortTransaction()
{
    if (depth == 0)
        return;
    // One abort closes every nesting level; ends that outer callers still make find 0 and leave it
    // there.
    depth = 0;
    removeFromUndoTop(current);
    lastStepForward = true;
}

void VLTransactionManager::removeFromUndoTop(const VLSmartPtr<VLTransaction>& transaction)
{
    // An undo while the transaction was open may have moved it away: then index 0 holds an
    // older transaction, which must stay.
    const VLSmartPtr<VLTransaction>* top = undoList.itemPointer(0);
    if (transaction && top != nullptr && *top == transaction)
        undoList.removeAt(0);
}

bool VLTransactionManager::canUndo() const
{
    return !undoList.isEmpty();
}

bool VLTransactionManager::canRedo() const
{
    return !redoList.isEmpty();
}

bool VLTransactionManager::canToggle() const
{
    return lastStepForward ? canUndo() : canRedo();
}

VLSmartPtr<VLString> VLTransactionManager::getUndoText() const
{
    return stepText("Undo ", undoList);
}

VLSmartPtr<VLString> VLTransactionManager::getRedoText() const
{
    return stepText("Redo ", redoList);
}

void VLTransactionManager::undo()
{
    if (moveFirst(undoList, redoList, &VLTransaction::undo))
        lastStepForward = false;
}

void VLTransactionManager::redo()
{
    if (moveFirst(redoList, undoList, &VLTransaction::redo))
        lastStepForward = true;
}

void VLTransactionManager::toggle()
{
    if (lastStepForward)
        undo();
    else
        redo();
}

bool VLTransactionManager::lastWasForward() const
{
    return lastStepForward;
}

void VLTransactionManager::dropLast()
{
    if (undoList.isEmpty())
        return;
    // Read before the removal changes the length. With three entries and mark 3, the mark moves to
    // 2; with mark 1 it becomes -1.
    const bool wasSaved = isSaved();
    undoList.removeAt(0);
    if (wasSaved)
        markSaved();
    else
        savedMark = -1;
}

void VLTransactionManager::rollBackLast()
{
    const VLSmartPtr<VLTransaction> transaction = takeFirst(undoList);
    if (!transaction)
        return;
    transaction->undo();
    savedMark = -1;
}

std::int32_t VLTransactionManager::getHistoryLimit() const
{
    return historyLimit;
}

void VLTransactionManager::setHistoryLimit(std::int32_t limit)
{
    historyLimit = limit;
    // Without this return a limit of -1 would keep the loop below running on an empty list, as 0
    // is greater than -1.
    if (limit < 0)
        return;
    while (undoList.size() > limit)
    {
        undoList.removeAt(undoList.size() - 1);
        // Once the oldest entry is gone, a given length no longer stands for the same state.
        savedMark = -1;
    }
}

void VLTransactionManager::clearHistory()
{
    // Taken before the abort, which may shorten the undo list and so change the answer.
    const bool wasSaved = isSaved();
    abortTransaction();
    redoList.clear();
    undoList.clear();
    savedMark = wasSaved ? 0 : -1;
}

VLSmartPtr<VLTransaction> VLTransactionManager::getCurrentTransaction() const
{
    return current;
}

void VLTransactionManager::markSaved()
{
    savedMark = undoList.size();
}

bool VLTransactionManager::isSaved() const
{
    return savedMark == undoList.size();
}

} // namespace velmora
