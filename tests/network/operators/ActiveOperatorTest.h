#pragma once

// A fixture for the tests that drive one switched-on operator block by block.

#include "network/VLRenderEngineAttributes.h"

#include <gtest/gtest.h>

namespace velmora::test
{

/** One active operator of the kind, on engine attributes of its own, with a harness of the
    given type (OperatorBlockHarness, DirectHarness) feeding its blocks. */
template <class Op, class Harness> class ActiveOperatorTest : public ::testing::Test
{
protected:
    ActiveOperatorTest() { op.setActive(true); }

    VLRenderEngineAttributes attributes;
    Op op{&attributes};
    Harness blocks{op};
};

} // namespace velmora::test
