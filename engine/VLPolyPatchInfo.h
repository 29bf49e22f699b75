#pragma once

#include "foundation/VLObjectIdentity.h"
#include "network/VLNetworkInfo.h"
#include "network/VLOpExecDesc.h"

#include <cstdint>

namespace velmora
{

/** The execution list of a voice's layers: a VLNetworkInfo whose descriptors are VLOpExecDesc,
    so that the voice can bind each listed operator's blocks in its descriptor.

    It carries two int32 values of the voice's own (both 0 when made), copied by the clone with
    the rest of the list; the descriptors of a clone are unbound (VLOpExecDesc's copy).

    Threads: as VLNetworkInfo. */
class VLPolyPatchInfo : public VLObjectIdentity<VLPolyPatchInfo, VLNetworkInfo>
{
public:
    static constexpr const char* kClassName = "VLPolyPatchInfo";

    /** Creates a VLOpExecDesc, inserts it at the front of the list and returns it. */
    VLNodeExecDesc* addNodeDescriptor() override;

    /** One of the two values (index 0 or 1); 0 for any other index. */
    std::int32_t getValue(std::int32_t index) const;

    /** Stores one of the two values; other indices store nothing. */
    void setValue(std::int32_t index, std::int32_t value);

private:
    std::int32_t values[2] = {0, 0};
};

} // namespace velmora
