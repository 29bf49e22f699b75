#pragma once

// Shared helpers of the signal-operator tests: a rig that feeds one operator from a source of
// test-filled blocks through the network render fixture, control values to bind, and chunk
// helpers (serialise, load through the registry, craft older chunks).

#include "network/VLControlValue.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlValueBank.h"
#include "tests/support/NetworkRenderFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{

constexpr std::int32_t kBlock = NetworkRenderFixture::kFrames;
using Block = std::array<double, kBlock>;

/** A source whose output k plays the block the test left in blocks[k]. */
class BlockSource : public VLOperator
{
public:
    BlockSource(VLRenderEngineAttributes* owner, std::int32_t outputs)
        : VLOperator(owner), blocks(static_cast<std::size_t>(outputs))
    {
        setOperatorPortCount(kOutputPort, outputs);
        for (Block& block : blocks)
            block.fill(0.0);
    }
    VLObject* clone() const override { return nullptr; }

    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override
    {
        for (std::int32_t k = 0; k < outputCount; ++k)
            std::memcpy(outputs[k], blocks[static_cast<std::size_t>(k)].data(),
                        sizeof(double) * static_cast<std::size_t>(frames));
        VLOperator::process(inputCount, inputs, outputCount, outputs, frames, descriptor);
    }

    std::vector<Block> blocks;
};

/** One operator under test, each input fed by a BlockSource of its own (a second input fed by
    the same source would read that source's previous block), rendered block by block like a
    voice does (control values handed over, then activation). */
class OperatorRig
{
public:
    /** Takes ownership of op. Bind its inputs (setInputControlMap) and set its scales before
        calling build. */
    OperatorRig(VLRenderEngineAttributes& attributes, VLOperator* op)
        : fixture(attributes), subject(op)
    {
        node = fixture.addOperator(op);
        for (std::int32_t i = 0; i < op->getPortCount(VLNetNode::kInputPort); ++i)
        {
            sources.push_back(new BlockSource(&attributes, 1));
            fixture.connect(fixture.addOperator(sources.back()), 0, node, i);
        }
        fixture.setControlValues(controls.vector());
    }

    void build() { ASSERT_TRUE(fixture.build(node)); }

    /** Binds input i to control `control` of the rig's bank and gives that control `value`;
        call before build. */
    void bindInput(std::int32_t i, std::int32_t control, double value)
    {
        subject->setInputControlMap(i, control);
        controls.set(control, value);
    }

    /** The block input i plays in the next render. */
    Block& input(std::int32_t i) { return sources[static_cast<std::size_t>(i)]->blocks[0]; }
    void fillInput(std::int32_t i, double value) { input(i).fill(value); }

    /** Renders one block and returns a copy of the operator's output 0. */
    Block render()
    {
        fixture.renderBlock();
        Block out;
        std::memcpy(out.data(), fixture.getOutputBlock(node, 0), sizeof out);
        return out;
    }

    NetworkRenderFixture fixture;
    ControlValueBank controls{16};
    VLOperator* subject;
    std::vector<BlockSource*> sources;
    std::int32_t node = -1;
};

inline double rmsOf(const Block& block)
{
    double sum = 0.0;
    for (double v : block)
        sum += v * v;
    return std::sqrt(sum / kBlock);
}

/** Writes the operator's chunk, parses the bytes again and loads them through a registry of
    every kind. */
inline std::unique_ptr<VLOperator> reload(VLOperator& op)
{
    static RegisteredAttributes* registry = new RegisteredAttributes();
    return reload(*registry, op);
}

/** Checks that the operator's chunk is `chunkSize` bytes and that the registry loads it back
    as an operator of the same class and id that writes the same bytes; returns that operator
    (empty, and a failure, when the registry makes none). */
inline std::unique_ptr<VLOperator> expectReloadsAlike(VLOperator& op, std::int32_t chunkSize)
{
    EXPECT_EQ(op.packOperator()->chunkSize(), chunkSize);
    std::unique_ptr<VLOperator> loaded = reload(op);
    if (loaded == nullptr)
    {
        ADD_FAILURE() << "the registry made no " << op.getClassName();
        return loaded;
    }
    EXPECT_STREQ(loaded->getClassName(), op.getClassName());
    EXPECT_EQ(loaded->getId(), op.getId());
    EXPECT_EQ(serialise(loaded->packOperator()), serialise(op.packOperator()));
    return loaded;
}

/** An "op  " chunk as an older writer made it: "clas", "attr" with the given payload, and a
    "ver " record a.b.c.1 unless `version` is empty. `ownPayload` becomes the payload of the
    "op  " chunk itself. */
inline VLSmartPtr<VLRiffPacker> craftChunk(std::int32_t typeId,
                                           const std::vector<std::uint8_t>& attr,
                                           const std::vector<std::int32_t>& version,
                                           const std::vector<std::uint8_t>& ownPayload = {})
{
    VLSmartPtr<VLRiffPacker> chunk(
        ownPayload.empty() ? new VLRiffPacker(kChunkIdOperator)
                           : new VLRiffPacker(kChunkIdOperator, ownPayload.data(),
                                              static_cast<std::int32_t>(ownPayload.size())));
    std::vector<std::uint8_t> clas(4);
    storeInt32LE(clas.data(), typeId);
    chunk->addChild(leafChunk(kChunkIdOperatorClass, clas));
    chunk->addChild(leafChunk(kChunkIdAttributes, attr));
    if (!version.empty())
    {
        std::vector<std::uint8_t> ver(16);
        for (std::size_t k = 0; k < 3; ++k)
            storeInt32LE(ver.data() + 4 * k, version[k]);
        storeInt32LE(ver.data() + 12, 1);
        chunk->addChild(leafChunk(makeChunkId("ver "), ver));
    }
    return chunk;
}

/** How a kind whose block is one stored int32 choice reads it from older and damaged chunks:
    from `firstVersion` on the stored value counts (`kept` stays as it is), a writer just
    before it (`lastIgnoring`) is not read; a chunk without a version record counts as
    1.4.0 and a negative major as a large version; a longer payload gives its first four
    bytes and a shorter one is no block, which leaves `fallback`; `folds` maps values out of
    range to what the operator holds. */
struct StoredChoiceRules
{
    std::vector<std::int32_t> firstVersion;
    std::vector<std::int32_t> lastIgnoring;
    std::int32_t kept;
    std::int32_t fallback;
    std::vector<std::pair<std::int32_t, std::int32_t>> folds;
};

/** Loads an Op from a chunk crafted for each rule and checks the choice `held(op)` gives and
    that the input count stays `inputs`. */
template <class Op, class Held>
void expectStoredChoice(std::int32_t typeId, std::int32_t inputs, Held held,
                        const StoredChoiceRules& rules)
{
    struct Case
    {
        std::string name;
        std::vector<std::uint8_t> attr;
        std::vector<std::int32_t> version;
        std::int32_t expected;
    };
    const std::vector<std::uint8_t> kept = int32Bytes(rules.kept);
    std::vector<std::uint8_t> longer = kept;
    longer.resize(8, 0x7F);
    std::vector<Case> cases = {
        {"the first version takes it", kept, rules.firstVersion, rules.kept},
        {"no record counts as 1.4.0", kept, {}, rules.kept},
        {"the version before ignores it", kept, rules.lastIgnoring, rules.fallback},
        {"a negative major wraps to a large version and takes it", kept, {-1, 0, 0}, rules.kept},
        {"a longer payload uses its first bytes", longer, {1, 4, 0}, rules.kept},
        {"a shorter payload is no block", {kept[0], kept[1]}, {1, 4, 0}, rules.fallback},
        {"an empty payload is no block", {}, {1, 4, 0}, rules.fallback},
    };
    for (const auto& [stored, folded] : rules.folds)
        cases.push_back({std::to_string(stored) + " folds", int32Bytes(stored), {1, 4, 0}, folded});

    VLRenderEngineAttributes attributes;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Op op(&attributes, craftChunk(typeId, c.attr, c.version));
        EXPECT_EQ(held(op), c.expected);
        EXPECT_EQ(op.getPortCount(VLNetNode::kInputPort), inputs);
    }
}

} // namespace velmora::test
