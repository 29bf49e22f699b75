#pragma once

#include "network/VLNodeExecDesc.h"

#include <cstdint>

namespace velmora
{

class VLOperator;

/** The execution descriptor the voice runs: a VLNodeExecDesc plus the listed operator and the
    blocks bound to its ports for both block parities.

    Every buffer id owns two blocks that alternate from one internal block to the next; the
    voice binds, per port and per parity, the block the port reads or writes, and then passes
    getInputBlocks (parity) and getOutputBlocks (parity) to the operator's process. At most
    kMaxPorts ports of each side are bound: the binding operations refuse any port index
    outside 0..kMaxPorts-1 and the counts are clamped to 0..kMaxPorts, so the arrays can never
    be written past their end.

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
    bool bindInput(std::int32_t input, double* parity0, double* parity1);

    /** Output k writes parity0 in blocks of parity 0 and parity1 in blocks of parity 1. False,
        and nothing stored, for k outside 0..kMaxPorts-1. */
    bool bindOutput(std::int32_t output, double* parity0, double* parity1);

    /** The kMaxPorts input block pointers of a parity (only its lowest bit counts). */
    double** getInputBlocks(std::int32_t parity) { return inputBlocks[parity & 1]; }
    double** getOutputBlocks(std::int32_t parity) { return outputBlocks[parity & 1]; }

    /** The operator, both counts and every block pointer back to null and 0. */
    void unbind();

private:
    VLOperator* op = nullptr;
    std::int32_t inputCount = 0;
    double* inputBlocks[2][kMaxPorts] = {};
    std::int32_t outputCount = 0;
    double* outputBlocks[2][kMaxPorts] = {};
};

} // namespace velmora
