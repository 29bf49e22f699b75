/*
 * Exercises an undo history through memos that log their names when applied, so the log shows
 * which memos ran and in what order. The fixture's commit() opens a transaction, adds memos and
 * ends it; undo, redo, toggle and roll back then apply them, while drop, abort and clear remove
 * entries without applying anything. The saved mark is tied to the length of the undo list, so
 * many tests check it together with the counts.
 */
#include "foundation/VLTransactionManager.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

/** Records every apply in a shared log, as "<name>". */
class RecordingMemo : public VLTransactionMemo
{
public:
    RecordingMemo(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name))
    {
    }
    void apply() override { log.push_back(name); }

private:
    // Held by reference, so the log must outlive each memo that writes to it.
    std::vector<std::string>& log;
    std::string name;
};

class TransactionTest : public ::testing::Test
{
protected:
    // A null text is allowed here: commit(nullptr, ...) uses it to make a transaction without a
    // name.
    VLSmartPtr<VLString> text(const char* t) { return VLSmartPtr<VLString>(new VLString(t)); }

    VLSmartPtr<VLTransactionMemo> memo(const std::string& name)
    {
        return VLSmartPtr<VLTransactionMemo>(new RecordingMemo(log, name));
    }

    /** A complete transaction with the given memos. */
    void commit(const char* name, std::vector<std::string> memos)
    {
        manager.beginTransaction(text(name));
        for (const std::string& m : memos)
            manager.addMemo(memo(m));
        manager.endTransaction();
    }

    std::string undoText() { return manager.getUndoText()->cStr(); }
    std::string redoText() { return manager.getRedoText()->cStr(); }

    // Declared before the manager and so destroyed after it; the memos the manager holds refer to
    // this log.
    std::vector<std::string> log;
    VLTransactionManager manager;
};

TEST_F(TransactionTest, UndoAndRedoApplyMemosInOppositeOrders)
{
    EXPECT_TRUE(manager.isSaved());
    EXPECT_EQ(manager.getHistoryLimit(), -1);
    EXPECT_EQ(undoText(), "Undo ");
    EXPECT_EQ(redoText(), "Redo ");

    commit("Move", {"m1", "m2", "m3"});
    EXPECT_EQ(undoText(), "Undo Move");
    EXPECT_TRUE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_FALSE(manager.isSaved());

    // Undo runs the memos last to first, so later changes are taken back before the ones they
    // build on. It also brings the undo list back to the length it had when nothing was unsaved.
    manager.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"m3", "m2", "m1"}));
    EXPECT_FALSE(manager.lastWasForward());
    EXPECT_EQ(redoText(), "Redo Move");
    EXPECT_TRUE(manager.isSaved());

    log.clear();
    manager.redo();
    EXPECT_EQ(log, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_TRUE(manager.lastWasForward());
    EXPECT_EQ(manager.undoCount(), 1);
    EXPECT_EQ(manager.redoCount(), 0);
}

// The second begin only raises the depth: its name is dropped and its memo joins the outer
// transaction, so one undo takes back both.
TEST_F(TransactionTest, NestedBeginsJoinTheOpenTransaction)
{
    manager.beginTransaction(text("Outer"));
    manager.addMemo(memo("a"));
    manager.beginTransaction(text("Inner"));
    manager.addMemo(memo("b"));
    EXPECT_EQ(manager.getDepth(), 2);
    EXPECT_EQ(manager.endTransaction(), 1);
    EXPECT_EQ(manager.endTransaction(), 0);
    EXPECT_EQ(manager.endTransaction(), 0); // nothing open: stays at 0
    EXPECT_EQ(manager.undoCount(), 1);
    EXPECT_EQ(undoText(), "Undo Outer");
    EXPECT_EQ(manager.getCurrentTransaction()->memoCount(), 2);

    // Memos added outside a transaction go to the most recent one.
    manager.addMemo(memo("c"));
    // "c" came last, after the transaction had ended, and is still undone first.
    manager.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(TransactionTest, EmptyOrAbortedTransactionsLeaveNoEntry)
{
    commit("Kept", {"k"});
    commit("Empty", {});
    EXPECT_EQ(manager.undoCount(), 1);
    // After an empty transaction there is no current one; the manager does not fall back to
    // "Kept", though that is still the one to undo.
    EXPECT_FALSE(manager.getCurrentTransaction());
    EXPECT_EQ(undoText(), "Undo Kept");

    manager.beginTransaction(text("Aborted"));
    manager.addMemo(memo("x"));
    manager.abortTransaction();
    EXPECT_EQ(manager.getDepth(), 0);
    EXPECT_EQ(manager.undoCount(), 1);
    EXPECT_TRUE(log.empty());   // aborting applies nothing
    manager.abortTransaction(); // nothing open: nothing happens
    EXPECT_EQ(manager.undoCount(), 1);

    // A transaction without a name reads as the bare verb.
    commit(nullptr, {"n"});
    EXPECT_EQ(undoText(), "Undo ");
}

// After the undo, "One" is on the undo list and "Two" on the redo list. Beginning "Three" clears
// both lists, not just the redo list, so the count is 1 and not 2.
TEST_F(TransactionTest, BeginningAfterAnUndoClearsTheHistory)
{
    commit("One", {"1"});
    commit("Two", {"2"});
    manager.undo();
    commit("Three", {"3"});
    EXPECT_EQ(manager.undoCount(), 1);
    EXPECT_EQ(manager.redoCount(), 0);
    EXPECT_EQ(undoText(), "Undo Three");
}

// The direction of the last step picks the next one: after a commit toggle undoes, after an undo
// it redoes. The memo runs both times, so the log holds "1" twice.
TEST_F(TransactionTest, ToggleFollowsTheLastDirection)
{
    EXPECT_FALSE(manager.canToggle());
    commit("One", {"1"});
    EXPECT_TRUE(manager.canToggle());
    manager.toggle(); // undo
    EXPECT_EQ(manager.redoCount(), 1);
    EXPECT_TRUE(manager.canToggle());
    manager.toggle(); // redo
    EXPECT_EQ(manager.undoCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"1", "1"}));
}

TEST_F(TransactionTest, OperationsOnEmptyListsDoNothing)
{
    manager.undo();
    manager.redo();
    manager.toggle();
    manager.dropLast();
    manager.rollBackLast();
    EXPECT_EQ(manager.undoCount(), 0);
    EXPECT_EQ(manager.redoCount(), 0);
    EXPECT_TRUE(manager.isSaved());
    EXPECT_TRUE(log.empty());
}

TEST_F(TransactionTest, DropAndRollBackRemoveTheLatestTransaction)
{
    commit("One", {"1"});
    manager.markSaved();
    commit("Two", {"2"});
    manager.markSaved();
    // The mark moves along with the list here: saved at two entries, it is saved at one entry
    // after the drop.
    manager.dropLast(); // saved before: saved again
    EXPECT_TRUE(manager.isSaved());
    EXPECT_EQ(undoText(), "Undo One");
    EXPECT_TRUE(log.empty());

    commit("Three", {"3"});
    // "Three" stands at length 2 with the mark at 1. After the drop the length is 1 again, yet the
    // state is not saved, so equal lengths alone do not restore a lost mark.
    manager.dropLast(); // not saved before: mark lost
    EXPECT_FALSE(manager.isSaved());
    manager.markSaved();

    // Unlike dropLast(), this applies the memos, and it leaves the state unsaved even though it
    // was saved just before. The transaction does not go to the redo list either.
    manager.rollBackLast();
    EXPECT_EQ(log, (std::vector<std::string>{"1"}));
    EXPECT_EQ(manager.undoCount(), 0);
    EXPECT_EQ(manager.redoCount(), 0);
    EXPECT_FALSE(manager.isSaved());
}

TEST_F(TransactionTest, HistoryLimitDropsTheOldest)
{
    for (const char* name : {"1", "2", "3", "4"})
        commit(name, {name});
    manager.markSaved();
    // Any negative limit means no limit, so all four entries stay.
    manager.setHistoryLimit(-3);
    EXPECT_EQ(manager.undoCount(), 4);
    // Trims at once from the old end: "1" and "2" go. The mark stood at length 4, a state undo can
    // no longer reach, so it is lost.
    manager.setHistoryLimit(2);
    EXPECT_EQ(manager.undoCount(), 2);
    EXPECT_FALSE(manager.isSaved());
    manager.undo();
    manager.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"4", "3"}));

    manager.redo();
    manager.redo();
    // With "3" and "4" redone this makes three entries, and "3" is dropped to get back to two.
    commit("5", {"5"}); // the limit applies as transactions end
    EXPECT_EQ(manager.undoCount(), 2);
    EXPECT_EQ(undoText(), "Undo 5");
    // Zero is a real limit and keeps nothing, unlike the negative values.
    manager.setHistoryLimit(0);
    EXPECT_EQ(manager.undoCount(), 0);
}

// The mark is set at length 1. The list then goes to 2 (unsaved), 1 (saved) and 0 (unsaved), so
// undoing past the saved point counts as a change too.
TEST_F(TransactionTest, SavedMarkFollowsTheUndoListLength)
{
    commit("One", {"1"});
    manager.markSaved();
    commit("Two", {"2"});
    EXPECT_FALSE(manager.isSaved());
    manager.undo();
    EXPECT_TRUE(manager.isSaved());
    manager.undo();
    EXPECT_FALSE(manager.isSaved());

    manager.redo();
    manager.clearHistory(); // saved before: stays saved with an empty history
    EXPECT_TRUE(manager.isSaved());
    commit("Three", {"3"});
    // Cleared while unsaved, the history is empty but still not saved; an empty list must not pass
    // for a saved document.
    manager.clearHistory();
    EXPECT_FALSE(manager.isSaved());
}

TEST_F(TransactionTest, ClearHistoryAbortsAnOpenTransaction)
{
    manager.beginTransaction(text("Open"));
    manager.addMemo(memo("o"));
    manager.clearHistory();
    EXPECT_EQ(manager.getDepth(), 0);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_TRUE(log.empty());
}

TEST_F(TransactionTest, UndoWhileOpenThenAbortKeepsOlderHistory)
{
    commit("Old", {"old"});
    manager.beginTransaction(text("Open"));
    manager.addMemo(memo("o"));
    // The open transaction already takes part in undo. The abort that follows must find it on the
    // redo list and must not remove the newest undo entry, "Old", in its place.
    manager.undo(); // moves the open transaction to the redo list
    manager.abortTransaction();
    EXPECT_EQ(manager.undoCount(), 1);
    EXPECT_EQ(undoText(), "Undo Old");
}

// The copy gets its own lists and settings, but both lists point to the same transaction objects,
// as the comparison of the current transaction shows.
TEST_F(TransactionTest, CloneSharesTransactionsAndCopiesState)
{
    commit("One", {"1"});
    commit("Two", {"2"});
    manager.undo();
    manager.setHistoryLimit(5);
    manager.setActive(true);
    const std::unique_ptr<VLTransactionManager> copy = test::cloneAs(manager);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), "VLTransactionManager");
    EXPECT_TRUE(copy->isActive());
    EXPECT_NE(copy->getId(), manager.getId());
    EXPECT_EQ(copy->undoCount(), 1);
    EXPECT_EQ(copy->redoCount(), 1);
    EXPECT_EQ(copy->getHistoryLimit(), 5);
    EXPECT_FALSE(copy->lastWasForward());
    EXPECT_EQ(copy->getCurrentTransaction().get(), manager.getCurrentTransaction().get());
    // One entry is left and nothing was ever marked, so both sides answer false here.
    EXPECT_EQ(copy->isSaved(), manager.isSaved());
    copy->redo();
    EXPECT_EQ(manager.redoCount(), 1); // the lists are the copy's own
}

TEST(VLTransaction, MemosNamesAndIndexes)
{
    VLTransaction transaction;
    EXPECT_FALSE(transaction.getName());
    VLSmartPtr<VLString> name(new VLString("Rename"));
    transaction.setName(name);
    // Changing the caller's string after setName() must not reach the transaction, which keeps a
    // copy of its own.
    name->assign("changed");
    const VLSmartPtr<VLString> got = transaction.getName();
    EXPECT_TRUE(got->equals("Rename"));
    EXPECT_NE(got.get(), transaction.getName().get()); // a new copy each time

    const VLSmartPtr<VLTransactionMemo> memo(new VLTransactionMemo());
    transaction.addMemo(memo);
    EXPECT_EQ(transaction.getMemo(0).get(), memo.get());
    // An index outside the list gives an empty pointer, on either side.
    EXPECT_FALSE(transaction.getMemo(1));
    EXPECT_FALSE(transaction.getMemo(-1));
    transaction.undo(); // the base memo does nothing
    transaction.clearMemos();
    EXPECT_FALSE(transaction.getMemo(0));
}

} // namespace
} // namespace velmora
