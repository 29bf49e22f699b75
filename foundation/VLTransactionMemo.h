#pragma once

namespace velmora
{

/** One recorded change of an undo transaction.

    apply is called both to undo and to redo the change, so a subclass swaps the stored state
    with the live one. The base class records nothing and apply does nothing.

    Called on the thread that owns the transaction manager. */
class VLTransactionMemo
{
public:
    VLTransactionMemo() = default;
    virtual ~VLTransactionMemo();

    /** Undoes or redoes the change; nothing in the base class. */
    virtual void apply();
};

} // namespace velmora
