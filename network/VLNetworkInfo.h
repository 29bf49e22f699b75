#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLVector.h"
#include "network/VLNodeExecDesc.h"

#include <cstdint>

namespace velmora
{

/** The execution list of one network part: the descriptors of the nodes that run, in the
    order they run (first runs first), with the block buffers they use.

    Buffer ids are numbered 0, 1, 2, ... in the order the walk meets the outputs; the total
    output count is the number of ids handed out, so a voice sizes its buffers with it. The
    signature is the network's route signature at build time.

    The list owns its descriptors. addNodeDescriptor is virtual so that a voice's list type
    makes the voice's own descriptor class (VLOpExecDesc).

    Copying: the copy has a new object id, the source's active flag, signature and total
    output count, next buffer id 0, and a clone of every descriptor.

    Threads: built on the thread that loads a patch; afterwards read-only, and read by the
    audio thread while the voice renders. */
class VLNetworkInfo : public VLObject
{
public:
    /** No descriptors, signature 0, total output count 0, next buffer id 0. */
    VLNetworkInfo();

    VLNetworkInfo(const VLNetworkInfo& other);

    /** Deletes every descriptor. */
    ~VLNetworkInfo() override;

    VLNetworkInfo& operator=(const VLNetworkInfo&) = delete;

    /** A copy made by the copy constructor. */
    VLObject* clone() const override;

    /** "VLNetworkInfo". */
    const char* getClassName() const override;

    // Virtual operations added by the list, in this order.

    /** Creates a new descriptor (a VLNodeExecDesc), inserts it at the front of the list and
        returns it; the list owns it. */
    virtual VLNodeExecDesc* addNodeDescriptor();

    virtual std::int32_t getSignature() const;
    virtual void setSignature(std::int32_t value);

    virtual std::int32_t getDescriptorCount() const;

    /** The descriptor at that position; null outside the list. */
    virtual VLNodeExecDesc* getDescriptor(std::int32_t index) const;

    /** True when some descriptor lists that node index. */
    virtual bool hasDescriptorForNode(std::int32_t node) const;

    /** Total output count += n (wrapping). */
    virtual void addOutputCount(std::int32_t n);

    /** The next buffer id; advances it by 1. */
    virtual std::int32_t nextBufferId();

    /** Total output count: the number of buffer ids of the list. */
    virtual std::int32_t getOutputCount() const;

    // Not virtual.

    /** The first descriptor listing that node index, or null. */
    VLNodeExecDesc* findDescriptorForNode(std::int32_t node) const;

    /** Fills the input buffer ids of every descriptor: an input whose source node or source
        output is negative gets -1; otherwise the buffer id of that output of the first
        descriptor listing the source node (-1 when no descriptor lists it or the output has no
        id). */
    void resolveBuffers();

protected:
    /** Puts a descriptor made by a subclass's addNodeDescriptor at the front of the list and
        takes ownership. */
    void insertDescriptorAtFront(VLNodeExecDesc* descriptor);

private:
    VLVector<VLNodeExecDesc*> descriptors;
    std::int32_t signature = 0;
    std::int32_t totalOutputCount = 0;
    std::int32_t nextId = 0;
};

} // namespace velmora
