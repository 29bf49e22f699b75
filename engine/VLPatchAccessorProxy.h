#pragma once

#include "foundation/VLSmartPtr.h"

#include <cstdint>

namespace velmora
{

class VLPolyPatch_proxy;

/** One open patch accessor: a read-only view of a part's layer that the user interface reads
    while it shows the patch. The engine makes it in openPatchAccessor, keeps it in its
    accessor list and deletes it in closePatchAccessor or with the engine; the caller only
    borrows it.

    The view is a proxy that the part published under the proxy id; it is held in use while
    the accessor is open, so the part neither deletes nor reuses it. When the part is
    removed while the accessor is still open, the engine takes the view over from the part
    (the keeper below): the accessor and every text it handed out stay valid until it is
    closed, and it goes on describing the patch it was opened on.

    Threads: the view never changes after it was built, so any thread may read it without a
    lock. */
struct VLPatchAccessorProxy
{
    /** Type id answered for an operator id that the layer does not hold. */
    static constexpr std::int32_t kNoOperatorType = 0xB7001D;

    /** The view (not owned by the record while its part lives). */
    VLPolyPatch_proxy* proxy = nullptr;
    /** The id under which the part published the view. */
    std::int64_t proxyId = 0;
    /** Owns the view once its part is gone; empty before. */
    VLSmartPtr<VLPolyPatch_proxy> keeper;

    /** Type id of the operator with that object id in the view's layer, kNoOperatorType
        when there is none (or no view). */
    std::int32_t getOperatorTypeId(std::int64_t operatorId) const;
    /** Object id of the operator at that index of the layer, 0 when there is none. */
    std::int64_t getOperatorId(std::int32_t index) const;
    /** Number of operators in the layer; 0 without a view. */
    std::int32_t getOperatorCount() const;
    /** The parameter's name and its length; null and 0 for an index without one. The text
        stays valid while the accessor is open. */
    const char* getParameterName(std::int32_t parameter, std::int32_t* length) const;
    const char* getParameterDescription(std::int32_t parameter, std::int32_t* length) const;
};

} // namespace velmora
