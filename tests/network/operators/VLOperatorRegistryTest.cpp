#include "network/operators/VLOperatorRegistry.h"

#include "engine/VLRenderEngineAttributes.h"
#include "network/VLOperator.h"
#include "network/VLOperatorKinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{

// Every kind is registered with a prototype of its own class, and every kind takes its own
// attribute block back without a change (copying a block onto itself is never done: the
// address sanitiser builds catch an overlapping copy).
TEST(VLOperatorRegistryTest, EveryKindIsRegisteredAndTakesItsOwnBlockBackUnchanged)
{
    VLRenderEngineAttributes attributes;
    registerOperatorKinds(attributes);
    for (const VLOperatorKindInfo& kind : kOperatorKinds)
    {
        SCOPED_TRACE(kind.className);
        VLOperator* prototype = attributes.getOperatorPrototype(kind.typeId);
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->getTypeId(), kind.typeId);
        std::unique_ptr<VLObject> made(prototype->clone());
        auto* op = dynamic_cast<VLOperator*>(made.get());
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(op->getAttributeBlockSize(), kind.attrSize);
        const auto* block = static_cast<const std::uint8_t*>(op->getAttributeBlock());
        if (block == nullptr)
            continue;
        const std::vector<std::uint8_t> before(block, block + kind.attrSize);
        op->applyAttributes(op->getAttributeBlock());
        EXPECT_EQ(std::memcmp(op->getAttributeBlock(), before.data(), before.size()), 0);
    }
}

} // namespace
