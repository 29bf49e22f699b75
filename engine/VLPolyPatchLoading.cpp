/*
 * Turns a stored patch into the nodes and routes of one layer, writes a layer back into a patch,
 * and builds its execution list. loadLayer gets a chunk tree from either kind of object and passes
 * it to loadPatchRiff, which empties the layer, lets loadPatchNodes fill it and empties it again
 * if that throws a VLException. buildLayerExecution comes after loading, since it needs the Output
 * index found there; on success it calls prepareLayer, which carries out a parameter assignment
 * the patch asked for. Saving and loading must agree that a route sits in its destination's chunk
 * and names its source relative to it.
 */
#include "engine/VLPolyPatch.h"

#include "foundation/VLDataBlock.h"
#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpPassThrough.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace velmora
{

namespace
{

/** Bytes of a "rout" payload: 8 zero bytes, relative source, source output, destination
    input, 4 zero bytes. */
constexpr std::int32_t kRouteSize = 24;

const char* const kMessageMalformed = "Error:  Not a well-formed patch.";
const char* const kMessageNoOperator = "Error:  Patch loading error - no operator instance.";

} // namespace

// A null object returns before the layer is touched, while an unreadable one clears it, so
// kResultNotLoaded can mean either an unchanged or an emptied layer.
std::int32_t VLPolyPatch::loadLayer(VLSmartPtr<VLObject> object, std::int32_t layer)
{
    if (object.isNull())
        return kResultNotLoaded;
    VLSmartPtr<VLRiffPacker> tree;
    if (object->getTypeId() == 0xC00003)
    {
        if (auto* data = dynamic_cast<VLDataBlock*>(object.get()))
        {
            std::int32_t size = 0;
            const std::uint8_t* bytes = data->pointerAt(0, 1, &size);
            // A file written with its checksum is held to it: damaged patch bytes load
            // nothing rather than a network that differs from the stored one.
            const bool checked = bytes != nullptr && size >= 8 &&
                                 loadInt32LE(bytes) == static_cast<std::int32_t>(kChunkMagic) &&
                                 bytes[7] == 1;
            if (bytes != nullptr && size > 0)
                tree = VLSmartPtr<VLRiffPacker>(new VLRiffPacker(bytes, size, checked));
        }
    }
    else if (object->getTypeId() == 0xC0000E)
    {
        tree = object.dynamicCast<VLRiffPacker>();
    }
    if (tree.isNull() || !tree->isValid())
    {
        // Bytes that are no chunk tree load nothing, and say so: the part then empties the
        // layer in every voice instead of switching to a patch that is not there.
        clearPart(layer);
        return kResultNotLoaded;
    }
    return loadPatchRiff(tree, layer);
}

// The pending flag is shared by the layers: the first one prepared with an execution list uses it
// up. Without a list it stays pending, because assignLayerParameters works from that list.
void VLPolyPatch::prepareLayer(std::int32_t layer)
{
    if (getExecutionList(layer).isNull())
    {
        setPartActive(layer, true);
        return;
    }
    if (isActive())
        setPartActive(layer, true);
    if (autoAssignPending == 1)
    {
        assignLayerParameters(layer);
        autoAssignPending = 0;
    }
}

bool VLPolyPatch::buildLayerExecution(std::int32_t layer, std::int32_t start, std::int32_t minimum,
                                      bool assign)
{
    const std::int32_t output = findOutputOperator(layer);
    bool fed = false;
    if (output >= 0)
    {
        const VLVector<VLNetRoute*> routes = getRoutesInto(layer, output);
        for (std::int32_t r = 0; r < routes.size(); ++r)
        {
            const VLNetRoute* route = routes.itemOr(r, nullptr);
            const std::int32_t input = route != nullptr ? route->getDestinationInput() : -1;
            // The Output counts as fed only through input 0 or inputs 1, 4, 7 and so on; a route
            // into input 2 or 3 alone still lets the search below run.
            if (input == 0 || (input >= 1 && (input - 1) % 3 == 0))
                fed = true;
        }
        const std::int32_t count = getNodeCount(layer);
        // Looks for a node to feed the Output, starting just after it and wrapping round: with 5
        // nodes and the Output at 3, nodes 4, 0 and 1 are tried in turn. The first with both an
        // input and an output is taken, and the search ends there even if connect fails. With
        // fewer than 3 nodes the loop does not run.
        for (std::int32_t k = 1; !fed && k <= count - 2; ++k)
        {
            const std::int32_t candidate = (output + k) % count;
            const VLNetNode* node = getNode(layer, candidate);
            if (node != nullptr && inputsOf(*node) >= 1 && outputsOf(*node) >= 1)
            {
                fed = connect(layer, candidate, 0, output, 0, true) != nullptr;
                break;
            }
        }
    }
    const bool built = fed && buildWithMinimumNodes(layer, start, minimum);
    // The part is made active whether or not the build worked; preparing and assigning wait for
    // success because they need the list.
    setPartActive(layer, true);
    if (built)
    {
        prepareLayer(layer);
        if (assign)
            assignLayerParameters(layer);
    }
    return built;
}

// An empty layer gives a null pointer. No auto-assign chunk is added to the patch, so loading the
// result leaves autoAssignPending as it was.
VLSmartPtr<VLRiffPacker> VLPolyPatch::saveLayerPatch(std::int32_t layer)
{
    if (getNodeCount(layer) == 0)
        return VLSmartPtr<VLRiffPacker>();
    VLSmartPtr<VLRiffPacker> patch(new VLRiffPacker(kChunkIdPatch));
    patch->addChild(VLVersionRecord().toRiff());

    const LayerTexts empty;
    const LayerTexts& texts = isLayer(layer) ? *layers[layer].texts : empty;
    VLSmartPtr<VLRiffPacker> names(new VLRiffPacker(kChunkIdParameterNames));
    VLSmartPtr<VLRiffPacker> descriptions(new VLRiffPacker(kChunkIdParameterDescriptions));
    for (std::int32_t i = 0; i < kParameterTextCount; ++i)
    {
        names->addChild(texts.names[i].toRiff(kChunkIdName));
        descriptions->addChild(texts.descriptions[i].toRiff(kChunkIdDescription));
    }
    patch->addChild(names);
    patch->addChild(descriptions);

    for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
    {
        auto* op = dynamic_cast<VLOperator*>(getNode(layer, i));
        if (op == nullptr)
            continue;
        VLSmartPtr<VLRiffPacker> chunk = op->packOperator();
        if (chunk.isNull())
            continue;
        for (std::int32_t r = 0; r < getRouteCount(layer); ++r)
        {
            const VLNetRoute* route = getRoute(layer, r);
            if (route == nullptr || route->getDestinationNode() != i)
                continue;
            std::uint8_t payload[kRouteSize] = {};
            // The source is stored relative to the destination: from node 2 into node 5 it is -3,
            // and loadPatchNodes adds 5 back to get 2.
            storeInt32LE(payload + 8, route->getSourceNode() - i);
            storeInt32LE(payload + 12, route->getSourceOutput());
            storeInt32LE(payload + 16, route->getDestinationInput());
            chunk->addChild(
                VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdRoute, payload, kRouteSize)));
        }
        patch->addChild(chunk);
    }
    return patch;
}

// For a count of 1 or more, brings a stored number into 0 to count - 1. Numbers in range stay as
// they are; others wrap with a period of count - 1, not count, so with count 4 a value of 4 gives
// 1, 6 gives 0 and -1 gives 2. A count of 0 gives 0 or -1, which is why loadPatchNodes checks for
// inputs before folding an input number.
std::int32_t VLPolyPatch::foldIndex(std::int32_t value, std::int32_t count)
{
    const std::int64_t m = static_cast<std::int64_t>(count) - 1;
    // With count 1 the period is 0, and the modulo below would divide by zero.
    if (m == 0)
        return 0;
    const std::int64_t v = value == std::numeric_limits<std::int32_t>::min() ? 0 : value;
    const std::int64_t lo = std::min<std::int64_t>(0, m);
    const std::int64_t hi = std::max<std::int64_t>(0, m);
    if (v < lo)
        return static_cast<std::int32_t>(lo + (hi - lo) - ((lo - v) % (hi - lo)));
    if (v > hi)
        return static_cast<std::int32_t>(lo + ((v - hi) % (hi - lo)));
    return static_cast<std::int32_t>(v);
}

// A missing list leaves the texts as they were, but in a list that exists a missing or empty item
// clears its text, so no earlier text stays behind. A maxLength of 0 or less means no limit, as
// used for descriptions.
void VLPolyPatch::readTexts(const VLRiffPacker& patch, std::int32_t listId, std::int32_t itemId,
                            VLString* texts, std::int32_t maxLength)
{
    const VLSmartPtr<VLRiffPacker> list = patch.findChild(listId);
    if (list.isNull())
        return;
    for (std::int32_t i = 0; i < kParameterTextCount; ++i)
    {
        const VLSmartPtr<VLRiffPacker> item = list->findChild(itemId, i);
        const VLSmartPtr<VLRiffPacker> bytes =
            item.isNull() ? VLSmartPtr<VLRiffPacker>() : item->findChild(kChunkIdString);
        if (bytes.isNull() || bytes->getPayloadLength() <= 0)
        {
            texts[i] = VLString();
            continue;
        }
        const std::int32_t length = maxLength > 0 ? std::min(bytes->getPayloadLength(), maxLength)
                                                  : bytes->getPayloadLength();
        texts[i].assign(reinterpret_cast<const char*>(bytes->getPayload()), length);
    }
}

// Needs a valid, emptied layer whose outputIndex is -1. The nodes are all made before the first
// route, since a route may name a node that comes later. Errors can be thrown with the layer half
// filled; loadPatchRiff then clears it.
void VLPolyPatch::loadPatchNodes(const VLRiffPacker& patch, std::int32_t layer)
{
    if (patch.getChunkId() != kChunkIdPatch)
        throw VLException(kErrorMalformed, kMessageMalformed);
    Layer& state = layers[layer];
    readTexts(patch, kChunkIdParameterNames, kChunkIdName, state.texts->names,
              kMaxParameterNameLength);
    readTexts(patch, kChunkIdParameterDescriptions, kChunkIdDescription, state.texts->descriptions,
              0);
    const VLSmartPtr<VLRiffPacker> autoAssign = patch.findChild(kChunkIdAutoAssign);
    if (!autoAssign.isNull() && autoAssign->getPayloadLength() >= 4)
        autoAssignPending = loadInt32LE(autoAssign->getPayload());

    std::vector<VLSmartPtr<VLRiffPacker>> chunks;
    for (std::int32_t c = 0; c < patch.childCount(); ++c)
    {
        VLSmartPtr<VLRiffPacker> chunk = patch.childAt(c);
        if (chunk.isNull() || chunk->getChunkId() != kChunkIdOperator)
            continue;
        // Fails the load instead of skipping the chunk: a dropped operator would shift the indices
        // after it, and routes find their source by index.
        if (chunk->findChild(kChunkIdOperatorClass).isNull())
            throw VLException(kErrorMalformed, kMessageMalformed);
        VLOperator* op = attributes->createOperator(chunk);
        if (op == nullptr)
            throw VLException(kErrorMalformed, kMessageNoOperator);
        // The voice binds at most 16 blocks per side; a larger operator could read past them.
        if (inputsOf(*op) > VLOpExecDesc::kMaxPorts || outputsOf(*op) > VLOpExecDesc::kMaxPorts)
        {
            delete op;
            throw VLException(kErrorMalformed, kMessageMalformed);
        }
        // The index this node will have in the layer, as chunks and nodes grow together; the
        // second pass relies on chunks[g] describing node g.
        const std::int32_t index = static_cast<std::int32_t>(chunks.size());
        if (op->isClass("VLOpOutput"))
        {
            if (state.outputIndex < 0)
            {
                state.outputIndex = index;
            }
            else
            {
                // One Output per layer; a further one keeps its place as a pass-through.
                delete op;
                op = new VLOpPassThrough(attributes);
            }
        }
        // Until addNode accepts it the operator belongs to this method, so a refusal must delete
        // it here.
        if (!addNode(layer, op))
        {
            delete op;
            throw VLException(kErrorMalformed, kMessageNoOperator);
        }
        chunks.push_back(chunk);
    }

    const auto count = static_cast<std::int32_t>(chunks.size());
    for (std::int32_t g = 0; g < count; ++g)
    {
        const VLRiffPacker& chunk = *chunks[static_cast<std::size_t>(g)];
        const VLNetNode* destination = getNode(layer, g);
        for (std::int32_t r = 0; r < chunk.countChildren(kChunkIdRoute); ++r)
        {
            const VLSmartPtr<VLRiffPacker> route = chunk.findChild(kChunkIdRoute, r);
            // A route that is too short is skipped, not fatal, since leaving it out shifts no node
            // index.
            if (route.isNull() || route->getPayloadLength() < kRouteSize)
                continue;
            const std::uint8_t* bytes = route->getPayload();
            const auto relative = static_cast<std::uint32_t>(loadInt32LE(bytes + 8));
            // Added as unsigned so that an extreme offset wraps instead of overflowing a signed
            // int32, which would be undefined; foldIndex then brings the result into range.
            const auto stored = static_cast<std::int32_t>(static_cast<std::uint32_t>(g) + relative);
            const std::int32_t source = foldIndex(stored, count);
            const VLNetNode* sourceNode = getNode(layer, source);
            if (sourceNode == nullptr || destination == nullptr || inputsOf(*destination) < 1)
                continue;
            const std::int32_t output = foldIndex(loadInt32LE(bytes + 12), outputsOf(*sourceNode));
            const std::int32_t input = foldIndex(loadInt32LE(bytes + 16), inputsOf(*destination));
            connect(layer, source, output, g, input, true);
        }
    }
    attachControlValues(layer);
}

std::int32_t VLPolyPatch::loadPatchRiff(VLSmartPtr<VLRiffPacker> patch, std::int32_t layer)
{
    if (!isLayer(layer))
        return kResultNotLoaded;
    clearPart(layer);
    // Must be -1 before loading, because loadPatchNodes records an Output as the layer's own only
    // while the index is negative.
    layers[layer].outputIndex = -1;
    try
    {
        if (patch.isNull())
            throw VLException(kErrorMalformed, kMessageMalformed);
        loadPatchNodes(*patch, layer);
        return kResultDone;
    }
    catch (const VLException& error)
    {
        const VLSmartPtr<VLString> message = error.getMessage();
        // The diagnostic log, never standard output: in a plug-in that stream is the host's.
        if (!message.isNull() && message->cStr() != nullptr)
            logMessage("LOAD", "velmora::VLPolyPatch::loadPatchRiff", "%s", message->cStr());
        // Nodes added before the error are removed, so a malformed patch leaves no partial network
        // behind.
        clearPart(layer);
        return kResultNotLoaded;
    }
}

} // namespace velmora
