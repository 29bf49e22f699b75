/*
 * Gives the memo base class its virtual destructor and an apply without effect.
 */
#include "foundation/VLTransactionMemo.h"

namespace velmora
{

VLTransactionMemo::~VLTransactionMemo() = default;

void VLTransactionMemo::apply() {}

} // namespace velmora
