/*
 * Maps type ids to consecutive ordinals, closing the gap at 0x0A: 0x09 gives 10, 0x0B gives 11.
 */
#include "network/VLOperatorKinds.h"

namespace velmora
{

std::int32_t operatorKindOrdinal(std::int32_t typeId)
{
    if (typeId < kOpTypeBase)
        return 1;
    const std::int32_t n = typeId - kOpTypeBase;
    if (n > 0x1B || n == 0 || n == 0x0A)
        return 1;
    return n < 0x0A ? n + 1 : n;
}

} // namespace velmora
