#pragma once

// Fixtures for the tests of one operator kind: a fresh operator on engine attributes of its
// own, or one switched on with a harness that drives it block by block.

#include "network/VLRenderEngineAttributes.h"

#include <gtest/gtest.h>

namespace velmora::test
{

/** A fresh operator of the kind on engine attributes of its own. */
template <class Op> class FreshOperatorTest : public ::testing::Test
{
protected:
    VLRenderEngineAttributes attributes;
    Op op{&attributes};
};

/** An active operator of the kind with a harness of the given type (OperatorBlockHarness,
    DirectHarness) feeding its blocks. */
template <class Op, class Harness> class ActiveOperatorTest : public FreshOperatorTest<Op>
{
protected:
    ActiveOperatorTest() { this->op.setActive(true); }

    Harness blocks{this->op};
};

} // namespace velmora::test
