/*
 * Answers the user interface's questions about an open patch by passing each one to the view's own
 * layer, with a fixed neutral answer when there is no view or no match: kNoOperatorType, 0, or a
 * null text of length 0.
 */
#include "engine/VLPatchAccessorProxy.h"

#include "engine/VLPolyPatch_proxy.h"
#include "foundation/VLString.h"
#include "network/VLNetNode.h"

namespace velmora
{

namespace
{

// The pointer outlives the temporary smart pointer that the callers pass in, so it relies on the
// view holding the string as well.
const char* textOf(const VLSmartPtr<VLString>& text, std::int32_t* length)
{
    if (length != nullptr)
        *length = text.isNull() ? 0 : text->length();
    return text.isNull() ? nullptr : text->cStr();
}

} // namespace

std::int32_t VLPatchAccessorProxy::getOperatorTypeId(std::int64_t operatorId) const
{
    const VLNetNode* node =
        proxy != nullptr ? proxy->getNodeById(proxy->getLayer(), operatorId) : nullptr;
    return node != nullptr ? node->getTypeId() : kNoOperatorType;
}

std::int64_t VLPatchAccessorProxy::getOperatorId(std::int32_t index) const
{
    // A negative index never reaches getNode; a null answer from getNode becomes id 0.
    const VLNetNode* node =
        proxy != nullptr && index >= 0 ? proxy->getNode(proxy->getLayer(), index) : nullptr;
    return node != nullptr ? node->getId() : 0;
}

std::int32_t VLPatchAccessorProxy::getOperatorCount() const
{
    return proxy != nullptr ? proxy->getNodeCount(proxy->getLayer()) : 0;
}

const char* VLPatchAccessorProxy::getParameterName(std::int32_t parameter,
                                                   std::int32_t* length) const
{
    return textOf(proxy != nullptr ? proxy->getParameterName(parameter) : VLSmartPtr<VLString>(),
                  length);
}

const char* VLPatchAccessorProxy::getParameterDescription(std::int32_t parameter,
                                                          std::int32_t* length) const
{
    return textOf(proxy != nullptr ? proxy->getParameterDescription(parameter)
                                   : VLSmartPtr<VLString>(),
                  length);
}

} // namespace velmora
