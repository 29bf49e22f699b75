#pragma once

#include "network/VLNodeExecDesc.h"

#include <cstdint>

namespace velmora
{

class VLOperator;

/** What one block is known to hold: the bit pattern `bits` in each of its first `frames`
    frames (nothing is known while frames is 0).

    The voice keeps one record per block it owns, hands it only to the one port that writes
    the block (and to the ports that read it), and forgets it on every other write of the
    block (clearing, binding anew). A kind that sets the record of its output keeps it true
    on every write of that output; every other kind leaves it empty. */
struct VLBlockFill
{
    std::uint64_t bits = 0;
    std::int32_t frames = 0;

    /** Whether the block holds `pattern` in each of its first `count` frames. */
    bool holds(std::uint64_t pattern, std::int32_t count) const
    {
        return frames >= count && bits == pattern;
    }
};

/** The execution descriptor the voice runs: a VLNodeExecDesc plus the listed operator and the
    blocks bound to its ports for both block parities.

    Every buffer id owns two blocks that alternate from one internal block to the next; the
    voice binds, per port and per parity, the block the port reads or writes, and then passes
    getInputBlocks (parity) and getOutputBlocks (parity) to the operator's process. At most
    kMaxPorts ports of each side are bound: the binding operations refuse any port index
    outside 0..kMaxPorts-1 and the counts are clamped to 0..kMaxPorts, so the arrays can never
    be written past their end.

    Beside each bound block a port may carry the block's fill record (VLBlockFill), null when
    the binder keeps none. outputFill finds the record of an output block a process call was
    handed, so that a kind can skip writing a value its block still holds; holdsOneValue
    reads an input's record, so that a reader can tell that its input holds one value without
    looking at every frame.

    The operator is not owned (the network owns it). A clone copies only the VLNodeExecDesc
    part: the operator, the counts and the blocks start as after construction and are bound
    again by the voice of the clone. The class name is that of VLNodeExecDesc.

    Threads: bound and unbound on the thread that prepares a layer while the layer is not
    rendered; read by the audio thread while it renders. */
class VLOpExecDesc : public VLNodeExecDesc
{
public:
    /** Most ports of one side that can be bound. */
    static constexpr std::int32_t kMaxPorts = 16;

    /** No operator, counts 0, every block pointer null. */
    VLOpExecDesc();

    /** Copies the VLNodeExecDesc part only; the binding starts empty. */
    VLOpExecDesc(const VLOpExecDesc& other);

    ~VLOpExecDesc() override;

    /** A VLOpExecDesc made by the copy constructor (unbound). */
    VLObject* clone() const override;

    VLOperator* getOperator() const { return op; }
    void setOperator(VLOperator* listedOperator) { op = listedOperator; }

    /** Number of bound inputs, 0..kMaxPorts. */
    std::int32_t getInputCount() const { return inputCount; }

    /** Number of bound outputs, 0..kMaxPorts. */
    std::int32_t getOutputCount() const { return outputCount; }

    /** Stores the count clamped to 0..kMaxPorts. */
    void setInputCount(std::int32_t count);
    void setOutputCount(std::int32_t count);

    /** Input i reads parity0 in blocks of parity 0 and parity1 in blocks of parity 1. False,
        and nothing stored, for i outside 0..kMaxPorts-1. */
    /** The fill records, when given, describe the two blocks; without them the input has
        none. */
    bool bindInput(std::int32_t input, double* parity0, double* parity1,
                   const VLBlockFill* fill0 = nullptr, const VLBlockFill* fill1 = nullptr);

    /** Output k writes parity0 in blocks of parity 0 and parity1 in blocks of parity 1. False,
        and nothing stored, for k outside 0..kMaxPorts-1. Give fill records only for blocks
        that nothing but this port writes and whose other writes forget the records. */
    bool bindOutput(std::int32_t output, double* parity0, double* parity1,
                    VLBlockFill* fill0 = nullptr, VLBlockFill* fill1 = nullptr);

    /** The kMaxPorts input block pointers of a parity (only its lowest bit counts). */
    double** getInputBlocks(std::int32_t parity) { return inputBlocks[parity & 1]; }
    double** getOutputBlocks(std::int32_t parity) { return outputBlocks[parity & 1]; }

    /** The fill record of output `output` of a process call handed `outputs`: null unless
        `outputs` is one of this descriptor's output block arrays (as the voice hands them)
        and the port has a record. Null for a null descriptor. Audio thread. */
    static VLBlockFill* outputFill(VLOpExecDesc* descriptor, double* const* outputs,
                                   std::int32_t output);

    /** Whether input `input` of a process call handed `inputs` (inputCount of them) is known
        to hold one bit pattern in each of its first `frames` frames, by the fill record of
        the block this descriptor bound there. False whenever that is not known. Audio
        thread. */
    static bool holdsOneValue(const VLOpExecDesc* descriptor, std::int32_t inputCount,
                              const double* const* inputs, std::int32_t input, std::int32_t frames);

    /** The operator, both counts, every block pointer and every fill record back to null
        and 0. */
    void unbind();

private:
    VLOperator* op = nullptr;
    std::int32_t inputCount = 0;
    double* inputBlocks[2][kMaxPorts] = {};
    std::int32_t outputCount = 0;
    double* outputBlocks[2][kMaxPorts] = {};
    const VLBlockFill* inputFills[2][kMaxPorts] = {};
    VLBlockFill* outputFills[2][kMaxPorts] = {};
};

// Inline: asked once per block by the kinds that use the records.
inline VLBlockFill* VLOpExecDesc::outputFill(VLOpExecDesc* descriptor, double* const* outputs,
                                             std::int32_t output)
{
    if (descriptor == nullptr || outputs == nullptr || output < 0 || output >= kMaxPorts)
        return nullptr;
    for (int parity = 0; parity < 2; ++parity)
    {
        if (outputs == descriptor->outputBlocks[parity])
            return descriptor->outputFills[parity][output];
    }
    return nullptr;
}

inline bool VLOpExecDesc::holdsOneValue(const VLOpExecDesc* descriptor, std::int32_t inputCount,
                                        const double* const* inputs, std::int32_t input,
                                        std::int32_t frames)
{
    if (descriptor == nullptr || inputs == nullptr || input < 0 || input >= inputCount ||
        input >= kMaxPorts)
        return false;
    for (int parity = 0; parity < 2; ++parity)
    {
        if (inputs != descriptor->inputBlocks[parity])
            continue;
        const VLBlockFill* fill = descriptor->inputFills[parity][input];
        return fill != nullptr && fill->frames >= frames;
    }
    return false;
}

} // namespace velmora
