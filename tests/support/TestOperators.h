#pragma once

#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"

#include <cstdint>
#include <vector>

namespace velmora::test
{

/** Attribute record of MixOperator: 4 bytes, as a kind with a 4-byte block stores it. */
struct MixAttributes
{
    std::int32_t offset = 0;
};

/** A small operator kind for tests: every output frame is the offset of its attribute record
    plus the sum of its inputs, each times its per-input scale. Its type id and port counts
    are chosen at construction; the loading constructor reads the chunk like a real kind
    (base loader, then "attr", then the ports).

    Input i that the caller hands it is read for every frame; the counts process is given are
    the ones it walks, so with the Input or Output type id it mixes channel blocks. It records
    the blocks of its last call so that tests can see what the voice bound. */
class MixOperator : public VLOperator
{
public:
    MixOperator(VLRenderEngineAttributes* owner, std::int32_t typeId = 0xB7000F,
                std::int32_t inputs = 1, std::int32_t outputs = 1)
        : VLOperator(owner), kind(typeId)
    {
        setOperatorPortCount(VLNetNode::kInputPort, inputs);
        setOperatorPortCount(VLNetNode::kOutputPort, outputs);
    }

    MixOperator(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk,
                std::int32_t typeId = 0xB7000F, std::int32_t inputs = 1, std::int32_t outputs = 1)
        : VLOperator(owner, chunk), kind(typeId)
    {
        readAttributeBlock(chunk.get(), attributes);
        setOperatorPortCount(VLNetNode::kInputPort, inputs);
        setOperatorPortCount(VLNetNode::kOutputPort, outputs);
    }

    MixOperator(const MixOperator&) = default;

    VLObject* clone() const override { return new MixOperator(*this); }
    const char* getClassName() const override { return "MixOperator"; }
    std::int32_t getTypeId() const override { return kind; }
    void* getAttributeBlock() override { return &attributes; }
    std::int32_t getAttributeBlockSize() const override
    {
        return static_cast<std::int32_t>(sizeof attributes);
    }
    bool setPortCount(std::int32_t direction, std::int32_t count) override
    {
        return setOperatorPortCount(direction, count);
    }

    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override
    {
        ++calls;
        lastInputCount = inputCount;
        lastOutputCount = outputCount;
        for (std::int32_t i = 0; i < inputCount && i < 16; ++i)
            lastInputs[i] = inputs[i];
        for (std::int32_t k = 0; k < outputCount && k < 16; ++k)
            lastOutputs[k] = outputs[k];
        for (std::int32_t k = 0; k < outputCount; ++k)
        {
            for (std::int32_t f = 0; f < frames; ++f)
            {
                double sum = attributes.offset;
                for (std::int32_t i = 0; i < inputCount; ++i)
                    sum += inputs[i][f] * getInputScale(i);
                outputs[k][f] = sum;
            }
        }
        VLOperator::process(inputCount, inputs, outputCount, outputs, frames, descriptor);
    }

    MixAttributes attributes;
    std::int32_t kind;
    int calls = 0;
    std::int32_t lastInputCount = -1;
    std::int32_t lastOutputCount = -1;
    const double* lastInputs[16] = {};
    double* lastOutputs[16] = {};
};

/** MixOperator as a kind with a fixed type id and two inputs, the form the factories build. */
template <std::int32_t TypeId> class MixKind : public MixOperator
{
public:
    explicit MixKind(VLRenderEngineAttributes* owner) : MixOperator(owner, TypeId, 2, 1) {}
    MixKind(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
        : MixOperator(owner, chunk, TypeId, 2, 1)
    {
    }
    MixKind(const MixKind&) = default;
    VLObject* clone() const override { return new MixKind(*this); }
};

/** A source without inputs whose outputs hold the number of blocks it has rendered: 1.0 in
    every frame of the first block, 2.0 in the second, and so on. */
class BlockCountOperator : public VLOperator
{
public:
    explicit BlockCountOperator(VLRenderEngineAttributes* owner) : VLOperator(owner)
    {
        setOperatorPortCount(VLNetNode::kOutputPort, 1);
    }
    BlockCountOperator(const BlockCountOperator&) = default;

    VLObject* clone() const override { return new BlockCountOperator(*this); }
    const char* getClassName() const override { return "BlockCountOperator"; }

    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override
    {
        ++blocks;
        for (std::int32_t k = 0; k < outputCount; ++k)
            for (std::int32_t f = 0; f < frames; ++f)
                outputs[k][f] = blocks;
        VLOperator::process(inputCount, inputs, outputCount, outputs, frames, descriptor);
    }

    int blocks = 0;
};

/** How a mixer's input 1 is fed while input 0 reads a BlockCountOperator, and what the mixer
    must output block by block (the source counting 1, 2, 3, 4): the rules for unconnected
    inputs, feedback and a second route from a source already read, which the engine's layers
    and the network render fixture both keep. */
struct SecondInputCase
{
    const char* name;
    bool input1FromSelf;   // fed back from the mixer's own output
    bool input1FromSource; // fed by the source a second time
    std::vector<double> expected;
};

inline const std::vector<SecondInputCase>& secondInputCases()
{
    static const std::vector<SecondInputCase> cases = {
        {"unconnected input reads the zero block", false, false, {1, 2, 3, 4}},
        {"feedback adds the previous block, zeros first", true, false, {1, 3, 6, 10}},
        {"a second route from a visited source is one block late", false, true, {1, 3, 5, 7}},
    };
    return cases;
}

} // namespace velmora::test
