/*
 * Builds a self-contained snapshot of one layer of a voice and answers bounded lookups on it. The
 * constructor does all the copying: first the parameter entries, then a proxy node for each node
 * of the layer, and last the routes, which can only be connected once the nodes at both ends are
 * there. After that the lookups read nothing but the copied lists.
 */
#include "engine/VLPolyPatch_proxy.h"

#include "engine/VLPolyPatch.h"
#include "network/VLOperator.h"
#include "network/VLOperator_proxy.h"

#include <algorithm>

namespace velmora
{

// The base gets layer + 1 network parts so that the layer keeps its own index: layer 2 gives
// max(2, -1) + 1 = 3 parts, while -5 gives 0.
VLPolyPatch_proxy::VLPolyPatch_proxy(const VLPolyPatch* voice, std::int32_t describedLayer)
    : VLNetwork(std::max(describedLayer, -1) + 1), layer(describedLayer)
{
    // These lists are filled before the early return below, so an empty proxy still has an entry
    // for each parameter. The used flag is asked of the voice as a whole, the name and description
    // of this layer.
    for (std::int32_t i = 0; i < kParameterCount; ++i)
    {
        const bool described = voice != nullptr && describedLayer >= 0;
        usedFlags.append(described && voice->isParameterUsed(i) ? 1 : 0);
        parameterNames.append(described ? voice->getParameterName(describedLayer, i)
                                        : VLSmartPtr<VLString>());
        parameterDescriptions.append(described ? voice->getParameterDescription(describedLayer, i)
                                               : VLSmartPtr<VLString>());
    }
    if (voice == nullptr || describedLayer < 0)
        return;

    for (std::int32_t n = 0; n < voice->getNodeCount(describedLayer); ++n)
    {
        // A node that is not a VLOperator casts to null but still gets a proxy, so that the nodes
        // after it keep their indices. Only the id is left out then.
        auto* op = dynamic_cast<VLOperator*>(voice->getNode(describedLayer, n));
        auto* proxy = new VLOperator_proxy(op);
        if (op != nullptr)
            proxy->setId(op->getId());
        // A node that addNode refuses has no owner yet, so it is deleted here.
        if (!addNode(describedLayer, proxy))
            delete proxy;
    }
    outputIndex = voice->findOutputOperator(describedLayer);
    for (std::int32_t r = 0; r < voice->getRouteCount(describedLayer); ++r)
    {
        const VLNetRoute* route = voice->getRoute(describedLayer, r);
        if (route == nullptr)
            continue;
        connect(describedLayer, route->getSourceNode(), route->getSourceOutput(),
                route->getDestinationNode(), route->getDestinationInput(), false);
        const VLNetNode* source = getNode(describedLayer, route->getSourceNode());
        // The input source is recorded by object id as well as by route, and the id comes from the
        // proxy node, which took it over from the live operator above.
        auto* destination =
            dynamic_cast<VLOperator_proxy*>(getNode(describedLayer, route->getDestinationNode()));
        if (source != nullptr && destination != nullptr)
        {
            destination->setInputSource(route->getDestinationInput(), source->getId(),
                                        route->getSourceOutput());
        }
    }
}

VLPolyPatch_proxy::~VLPolyPatch_proxy() = default;

bool VLPolyPatch_proxy::isParameterUsed(std::int32_t parameter) const
{
    return parameter >= 0 && parameter < usedFlags.size() && usedFlags.itemAt(parameter) != 0;
}

VLSmartPtr<VLString> VLPolyPatch_proxy::getParameterName(std::int32_t parameter) const
{
    return parameter >= 0 && parameter < parameterNames.size() ? parameterNames.itemAt(parameter)
                                                               : VLSmartPtr<VLString>();
}

VLSmartPtr<VLString> VLPolyPatch_proxy::getParameterDescription(std::int32_t parameter) const
{
    return parameter >= 0 && parameter < parameterDescriptions.size()
               ? parameterDescriptions.itemAt(parameter)
               : VLSmartPtr<VLString>();
}

} // namespace velmora
