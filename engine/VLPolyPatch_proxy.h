#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"
#include "network/VLNetwork.h"

#include <cstdint>

namespace velmora
{

class VLPolyPatch;

/** A read-only copy of one layer of a voice for the user interface: the same operators (as
    description-only VLOperator_proxy nodes carrying the live operators' object ids) and
    routes, the patch's 16 parameter names and descriptions, which parameters the voice uses,
    and which node is the Output.

    The nodes and routes sit in network part `layer` (the proxy has layer + 1 parts; the lower
    ones stay empty), so indices read from the proxy name the same nodes as in the voice. The
    proxy owns its nodes, routes and strings and holds no pointer into the voice.

    Threads: built from the voice under the part's voice-list lock; afterwards it never
    changes and the message thread reads it without any engine lock. The in-use flag belongs
    to the part, which sets and clears it under its own guard. */
class VLPolyPatch_proxy : public VLNetwork
{
public:
    /** Parameter entries kept (names, descriptions, used flags). */
    static constexpr std::int32_t kParameterCount = 16;

    /** A snapshot of the voice's layer (a null voice or a negative layer gives an empty
        proxy with 16 null names and descriptions). */
    VLPolyPatch_proxy(const VLPolyPatch* voice, std::int32_t layer);
    VLPolyPatch_proxy(const VLPolyPatch_proxy&) = delete;
    VLPolyPatch_proxy& operator=(const VLPolyPatch_proxy&) = delete;
    ~VLPolyPatch_proxy() override;

    /** The layer it describes (its network part). */
    std::int32_t getLayer() const { return layer; }
    /** Node index of the layer's Output operator; -1 when none. */
    std::int32_t getOutputIndex() const { return outputIndex; }
    /** Whether any running layer of the voice (the spare left out) binds the parameter at the
        time of building; false outside 0..15. */
    bool isParameterUsed(std::int32_t parameter) const;
    /** The copied name or description; null when the voice gave none or outside 0..15. */
    VLSmartPtr<VLString> getParameterName(std::int32_t parameter) const;
    VLSmartPtr<VLString> getParameterDescription(std::int32_t parameter) const;

    /** Set while the proxy is acquired by a reader; the part does not delete it then. */
    bool isInUse() const { return inUse; }
    void setInUse(bool flag) { inUse = flag; }

private:
    std::int32_t layer = 0;
    VLVector<std::uint8_t> usedFlags;
    std::int32_t outputIndex = -1;
    bool inUse = false;
    VLVector<VLSmartPtr<VLString>> parameterNames;
    VLVector<VLSmartPtr<VLString>> parameterDescriptions;
};

} // namespace velmora
