#pragma once

#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlValueBank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace velmora::test
{

/** Calls an operator's process directly with blocks the test fills, as the voice does, and
    keeps what it wrote. Inputs start at zero; outputs are filled with a marker before every
    call, so a frame the operator forgot to write shows. */
class OperatorBlockHarness
{
public:
    static constexpr std::int32_t kFrames = 256;
    static constexpr double kUnwritten = -12345.0;

    explicit OperatorBlockHarness(VLOperator& target)
        : op(target), inputs(static_cast<std::size_t>(target.getPortCount(1)),
                             std::vector<double>(kFrames, 0.0)),
          outputs(static_cast<std::size_t>(target.getPortCount(2)),
                  std::vector<double>(kFrames, kUnwritten))
    {
    }

    std::vector<double>& input(std::int32_t i) { return inputs[static_cast<std::size_t>(i)]; }
    const std::vector<double>& output(std::int32_t k) const
    {
        return outputs[static_cast<std::size_t>(k)];
    }
    void fillInput(std::int32_t i, double value) { input(i).assign(kFrames, value); }

    /** One call of process with `frames` frames; returns output k's first `frames` samples. */
    void run(std::int32_t frames = kFrames, VLOpExecDesc* descriptor = nullptr)
    {
        std::vector<const double*> in;
        std::vector<double*> out;
        for (auto& block : inputs)
            in.push_back(block.data());
        for (auto& block : outputs)
        {
            block.assign(kFrames, kUnwritten);
            out.push_back(block.data());
        }
        op.process(static_cast<std::int32_t>(in.size()), in.data(),
                   static_cast<std::int32_t>(out.size()), out.data(), frames, descriptor);
    }

    /** Runs `blocks` blocks and returns output k of all of them, one after another. */
    std::vector<double> runBlocks(std::int32_t blocks, std::int32_t k,
                                  VLOpExecDesc* descriptor = nullptr)
    {
        std::vector<double> all;
        for (std::int32_t b = 0; b < blocks; ++b)
        {
            run(kFrames, descriptor);
            all.insert(all.end(), output(k).begin(), output(k).end());
        }
        return all;
    }

private:
    VLOperator& op;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> outputs;
};

/** One parameter of a kind whose parameters are all real numbers. */
struct RealParameterRow
{
    const char* name;
    const char* description;
    double minimum;
    /** minimum + width. */
    double maximum;
    /** The value of a new operator. */
    double value;
};

/** Checks the count and, for every row, the name, description, type, range, value, that
    there is no hint (-1.0) and no choice. */
template <std::size_t N>
void expectRealParameterTable(VLOperator& op, const RealParameterRow (&rows)[N])
{
    ASSERT_EQ(op.getParameterCount(), static_cast<std::int32_t>(N));
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(N); ++p)
    {
        SCOPED_TRACE(p);
        const RealParameterRow& row = rows[p];
        EXPECT_STREQ(op.getParameterName(p), row.name);
        EXPECT_STREQ(op.getParameterDescription(p), row.description);
        EXPECT_EQ(op.getParameterType(p), VLParameterType::real);
        EXPECT_EQ(op.getRealRange(p).getMinimum(), row.minimum);
        EXPECT_EQ(op.getRealRange(p).getMinimum() + op.getRealRange(p).getWidth(), row.maximum);
        EXPECT_EQ(op.getRealValue(p), row.value);
        EXPECT_FALSE(op.hasParameterHint(p));
        EXPECT_EQ(op.getParameterHint(p), -1.0);
        EXPECT_EQ(op.getChoiceCount(p), 0);
    }
}

/** An "op  " chunk as the system writes it, with the given "attr" payload and, unless it is
    null, the given version record (none at all when `withVersion` is false). */
inline VLSmartPtr<VLRiffPacker> operatorChunk(std::int32_t typeId,
                                              const std::vector<std::uint8_t>& attr,
                                              bool withVersion = true,
                                              VLVersionRecord version = VLVersionRecord())
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    chunk->addChild(leafChunk(kChunkIdOperatorClass, int32Bytes(typeId)));
    chunk->addChild(leafChunk(kChunkIdAttributes, attr));
    if (withVersion)
        chunk->addChild(version.toRiff());
    return reparse(chunk);
}

} // namespace velmora::test
