#include "engine/VLPolyPatch.h"

#include "engine/VLPolyPatchInfo.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLException.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace velmora
{

namespace
{

constexpr std::int32_t kIdPatch = makeChunkId("ptch");
constexpr std::int32_t kIdNames = makeChunkId("vana");
constexpr std::int32_t kIdName = makeChunkId("name");
constexpr std::int32_t kIdDescriptions = makeChunkId("vade");
constexpr std::int32_t kIdDescription = makeChunkId("desc");
constexpr std::int32_t kIdOperator = makeChunkId("op  ");
constexpr std::int32_t kIdClass = makeChunkId("clas");
constexpr std::int32_t kIdRoute = makeChunkId("rout");
constexpr std::int32_t kIdAutoAssign = makeChunkId("puse");

/** Bytes of a "rout" payload: 8 zero bytes, relative source, source output, destination
    input, 4 zero bytes. */
constexpr std::int32_t kRouteSize = 24;

const char* const kMessageMalformed = "Error:  Not a well-formed patch.";
const char* const kMessageNoOperator = "Error:  Patch loading error - no operator instance.";

/** Inputs scaled below this (single precision, as stored patches were made) are treated as
    switched off when parameters are assigned. */
const double kMinimumAssignedScale = static_cast<double>(0.05f);

/** Role of an operator in a layer's render order. */
constexpr std::int32_t kRolePlain = 0;
constexpr std::int32_t kRoleInput = 1;
constexpr std::int32_t kRoleOutput = 2;

/** Outputs and inputs of one node, for the bounds of the form. */
std::int32_t inputsOf(const VLNetNode& node)
{
    return node.getPortCount(VLNetNode::kInputPort);
}

std::int32_t outputsOf(const VLNetNode& node)
{
    return node.getPortCount(VLNetNode::kOutputPort);
}

} // namespace

VLPolyPatch::VLPolyPatch(VLRenderEngineAttributes* engineAttributes)
    : VLNetwork(engineAttributes != nullptr ? engineAttributes->getLayerSlotCount() : 4),
      attributes(engineAttributes)
{
    layerCount = getPartCount();
    layers = std::make_unique<Layer[]>(static_cast<std::size_t>(layerCount));
    for (std::int32_t i = 0; i < layerCount; ++i)
        layers[i].texts = std::make_unique<LayerTexts>();
    savedStates.assign(static_cast<std::size_t>(layerCount), PS_STOPPED);
}

VLPolyPatch::VLPolyPatch(const VLPolyPatch& other)
    : VLNetwork(other), attributes(other.attributes), layerCount(other.layerCount),
      savedStates(other.savedStates), pitchValue(other.pitchValue),
      layerFadeValues(other.layerFadeValues), parameterValues(other.parameterValues),
      autoAssignPending(other.autoAssignPending), bufferHalf(other.bufferHalf)
{
    layers = std::make_unique<Layer[]>(static_cast<std::size_t>(layerCount));
    const std::int32_t scratchChannels = other.scratchChannelCount();
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        Layer& mine = layers[i];
        const Layer& theirs = other.layers[i];
        mine.state.store(theirs.state.load());
        mine.outputIndex = theirs.outputIndex;
        mine.texts = std::make_unique<LayerTexts>(*theirs.texts);
        mine.fade.fading = theirs.fade.fading;
        mine.fade.stepsLeft = theirs.fade.stepsLeft;
        mine.fade.step = theirs.fade.step;
        for (std::int32_t c = 0; c < scratchChannels; ++c)
        {
            mine.fade.scratch[c] = new double[kHalfSize];
            std::copy(theirs.fade.scratch[c], theirs.fade.scratch[c] + kHalfSize,
                      mine.fade.scratch[c]);
        }
        setExecutionList(i, other.getExecutionList(i));
        if (theirs.block != nullptr && !getExecutionList(i).isNull())
        {
            // Bind a block of our own, then take over the samples the other voice holds.
            const std::int32_t stepsLeft = mine.fade.stepsLeft;
            setPartActive(i, true);
            mine.fade.stepsLeft = stepsLeft;
            if (mine.block != nullptr && mine.blockSize == theirs.blockSize)
                std::copy(theirs.block, theirs.block + theirs.blockSize, mine.block);
        }
    }
}

VLPolyPatch::~VLPolyPatch()
{
    for (std::int32_t i = 0; i < layerCount; ++i)
        setPartActive(i, false);
    VLNetwork::setActive(false);
    freeScratch();
}

VLObject* VLPolyPatch::clone() const
{
    return new VLPolyPatch(*this);
}

const char* VLPolyPatch::getClassName() const
{
    return "VLPolyPatch";
}

void VLPolyPatch::reset()
{
    resetExcept(-1);
}

void VLPolyPatch::resetExcept(std::int32_t untouchedLayer)
{
    for (std::int32_t part = 0; part < getPartCount(); ++part)
        if (part != untouchedLayer)
            resetPart(part);
    for (std::int32_t i = 0; i < layerCount; ++i)
        if (i != untouchedLayer)
            clearLayerBuffers(i);
    bufferHalf = 0;
}

void VLPolyPatch::setActive(bool active)
{
    VLNetwork::setActive(active);
    saveLayerStates(active);
}

void VLPolyPatch::setPartActive(std::int32_t layer, bool enable)
{
    if (!isLayer(layer))
    {
        VLNetwork::setPartActive(layer, enable);
        return;
    }
    Layer& state = layers[layer];
    connectLayerBuffers(layer, false);
    delete[] state.block;
    state.block = nullptr;
    state.blockSize = 0;
    state.fade.stepsLeft = -1;
    if (enable && !getExecutionList(layer).isNull())
    {
        const std::int64_t doubles =
            static_cast<std::int64_t>(std::max(getExecutionList(layer)->getOutputCount(), 0)) *
            kBufferPairSize;
        if (doubles > 0 && doubles <= std::numeric_limits<std::int32_t>::max())
        {
            state.block = new double[static_cast<std::size_t>(doubles)]();
            state.blockSize = static_cast<std::int32_t>(doubles);
        }
        connectLayerBuffers(layer, true);
    }
    VLNetwork::setPartActive(layer, enable);
}

void VLPolyPatch::connectLayerBuffers(std::int32_t layer, bool connect)
{
    Layer& state = layers[layer];
    const VLSmartPtr<VLNetworkInfo> list = getExecutionList(layer);
    if (!connect)
    {
        for (const VLNetworkInfo* bound : {state.boundList.get(), list.get()})
        {
            if (bound == nullptr)
                continue;
            for (std::int32_t n = 0; n < bound->getDescriptorCount(); ++n)
            {
                if (auto* descriptor = dynamic_cast<VLOpExecDesc*>(bound->getDescriptor(n)))
                    descriptor->unbind();
            }
        }
        state.steps.clear();
        state.boundList = VLSmartPtr<VLNetworkInfo>();
        return;
    }
    if (list.isNull())
        return;

    double* zeros = attributes->getZeroBlock();
    double* discard = attributes->getDiscardBlock();
    const std::int32_t bufferCount = state.blockSize / kBufferPairSize;
    auto half = [&state](std::int32_t bufferId, std::int32_t which) {
        return state.block + static_cast<std::size_t>(bufferId) * kBufferPairSize +
               which * kHalfSize;
    };

    state.steps.clear();
    state.steps.reserve(static_cast<std::size_t>(list->getDescriptorCount()));
    for (std::int32_t n = 0; n < list->getDescriptorCount(); ++n)
    {
        auto* descriptor = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(n));
        if (descriptor == nullptr)
            continue;
        descriptor->unbind();
        auto* op = dynamic_cast<VLOperator*>(getNode(layer, descriptor->getNodeIndex()));
        descriptor->setOperator(op);
        descriptor->setInputCount(descriptor->getSourceCount());
        descriptor->setOutputCount(descriptor->getOutputBufferCount());
        for (std::int32_t k = 0; k < descriptor->getOutputCount(); ++k)
        {
            const std::int32_t id = descriptor->getOutputBufferId(k);
            if (id >= 0 && id < bufferCount)
                descriptor->bindOutput(k, half(id, 0), half(id, 1));
            else
                descriptor->bindOutput(k, discard, discard);
        }
        for (std::int32_t i = 0; i < descriptor->getInputCount(); ++i)
        {
            // A source the list does not hold (or an output it has no buffer for) reads
            // silence rather than some other operator's block.
            std::int32_t id = -1;
            if (descriptor->getSourceNode(i) >= 0)
            {
                if (const VLNodeExecDesc* source =
                        list->findDescriptorForNode(descriptor->getSourceNode(i)))
                    id = source->getOutputBufferId(descriptor->getSourceOutput(i));
            }
            if (id < 0 || id >= bufferCount)
                descriptor->bindInput(i, zeros, zeros);
            else if (descriptor->getVisitedFlag(i) != 0)
                descriptor->bindInput(i, half(id, 1), half(id, 0));
            else
                descriptor->bindInput(i, half(id, 0), half(id, 1));
        }
        if (op == nullptr)
            continue;
        const std::int32_t kind = op->getTypeId();
        state.steps.push_back({descriptor, op,
                               kind == kOpTypeInput    ? kRoleInput
                               : kind == kOpTypeOutput ? kRoleOutput
                                                       : kRolePlain});
    }
    state.boundList = list;
}

void VLPolyPatch::clearPart(std::int32_t layer)
{
    VLNetwork::clearPart(layer);
    if (!isLayer(layer))
        return;
    Layer& state = layers[layer];
    state.outputIndex = -1;
    endFade(state);
    *state.texts = LayerTexts();
    setPartActive(layer, false);
}

VLSmartPtr<VLNetworkInfo> VLPolyPatch::createNetworkInfo()
{
    return VLSmartPtr<VLNetworkInfo>(new VLPolyPatchInfo());
}

void VLPolyPatch::swapParts(std::int32_t a, std::int32_t b)
{
    if (a == b || !isLayer(a) || !isLayer(b))
        return;
    VLNetwork::swapParts(a, b);
    Layer& x = layers[a];
    Layer& y = layers[b];
    const PATCH_STATE_t stateOfA = x.state.load();
    x.state.store(y.state.load());
    y.state.store(stateOfA);
    std::swap(x.fade, y.fade);
    std::swap(x.block, y.block);
    std::swap(x.blockSize, y.blockSize);
    std::swap(x.outputIndex, y.outputIndex);
    std::swap(x.texts, y.texts);
    std::swap(x.boundList, y.boundList);
    std::swap(x.steps, y.steps);
}

std::int32_t VLPolyPatch::scratchChannelCount() const
{
    const std::int32_t channels = attributes != nullptr ? attributes->getOutputChannelCount() : 0;
    return std::clamp(channels, 0, kMaxOutputChannels);
}

void VLPolyPatch::freeScratch()
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        for (double*& block : layers[i].fade.scratch)
        {
            delete[] block;
            block = nullptr;
        }
    }
}

void VLPolyPatch::saveLayerStates(bool active)
{
    bufferHalf = 0;
    if (!active)
    {
        for (std::int32_t i = 0; i < layerCount; ++i)
            savedStates[static_cast<std::size_t>(i)] = layers[i].state.load();
    }
    freeScratch();
    if (!active)
        return;
    const std::int32_t channels = scratchChannelCount();
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        LayerFade& fade = layers[i].fade;
        for (std::int32_t c = 0; c < channels; ++c)
            fade.scratch[c] = new double[kHalfSize]();
        fade.fading = 0;
        fade.stepsLeft = -1;
        fade.step = 0.0;
        if (savedStates[static_cast<std::size_t>(i)] == PS_RUNNING)
        {
            setPartActive(i, true);
            setLayerRunning(i, 1, true);
        }
    }
}

void VLPolyPatch::endFade(Layer& layer)
{
    // A fade that ends for any reason (run out, reset, cleared) stops its layer: a layer left
    // fading without steps would keep sounding with a growing inverted gain.
    if (layer.fade.fading != 0)
        layer.state.store(PS_STOPPED);
    layer.fade.fading = 0;
    layer.fade.stepsLeft = -1;
    layer.fade.step = 1.0;
}

void VLPolyPatch::clearLayerBuffers(std::int32_t layer)
{
    if (!isLayer(layer))
        return;
    Layer& state = layers[layer];
    if (state.fade.fading != 0)
        endFade(state);
    state.fade.stepsLeft = -1;
    if (state.block != nullptr)
        std::fill(state.block, state.block + state.blockSize, 0.0);
}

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
            if (input == 0 || (input >= 1 && (input - 1) % 3 == 0))
                fed = true;
        }
        const std::int32_t count = getNodeCount(layer);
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
    setPartActive(layer, true);
    if (built)
    {
        prepareLayer(layer);
        if (assign)
            assignLayerParameters(layer);
    }
    return built;
}

void VLPolyPatch::assignLayerParameters(std::int32_t layer)
{
    const VLSmartPtr<VLNetworkInfo> list = getExecutionList(layer);
    if (list.isNull())
    {
        setPartActive(layer, true);
        return;
    }
    if (isActive())
        setPartActive(layer, true);
    std::int32_t next = 0;
    const std::int32_t available = parameterCount();
    for (std::int32_t n = list->getDescriptorCount() - 1; n >= 0; --n)
    {
        const VLNodeExecDesc* descriptor = list->getDescriptor(n);
        if (descriptor == nullptr)
            continue;
        const VLVector<VLNetRoute*> routes = getRoutesInto(layer, descriptor->getNodeIndex());
        for (std::int32_t r = 0; r < routes.size(); ++r)
        {
            const VLNetRoute* route = routes.itemOr(r, nullptr);
            VLNetNode* destination =
                route != nullptr ? getNode(layer, route->getDestinationNode()) : nullptr;
            if (destination == nullptr)
                continue;
            const std::int32_t input = route->getDestinationInput();
            const double scale = destination->getInputScale(input);
            auto* op = dynamic_cast<VLOperator*>(destination);
            if (scale >= kMinimumAssignedScale && op != nullptr && op->getInputFlag(input) &&
                next < available)
            {
                destination->setInputControlMap(input, next);
                ++next;
            }
            else if (scale < kMinimumAssignedScale && input >= 0 && input < inputsOf(*destination))
            {
                destination->setInputControlMap(input, -1);
            }
        }
    }
    // Operators resolve their bound controls when they get the values; let them see the new
    // bindings.
    attachControlValues(layer);
}

VLSmartPtr<VLRiffPacker> VLPolyPatch::saveLayerPatch(std::int32_t layer)
{
    if (getNodeCount(layer) == 0)
        return VLSmartPtr<VLRiffPacker>();
    VLSmartPtr<VLRiffPacker> patch(new VLRiffPacker(kIdPatch));
    patch->addChild(VLVersionRecord().toRiff());

    const LayerTexts empty;
    const LayerTexts& texts = isLayer(layer) ? *layers[layer].texts : empty;
    VLSmartPtr<VLRiffPacker> names(new VLRiffPacker(kIdNames));
    VLSmartPtr<VLRiffPacker> descriptions(new VLRiffPacker(kIdDescriptions));
    for (std::int32_t i = 0; i < kParameterTextCount; ++i)
    {
        names->addChild(texts.names[i].toRiff(kIdName));
        descriptions->addChild(texts.descriptions[i].toRiff(kIdDescription));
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
            storeInt32LE(payload + 8, route->getSourceNode() - i);
            storeInt32LE(payload + 12, route->getSourceOutput());
            storeInt32LE(payload + 16, route->getDestinationInput());
            chunk->addChild(
                VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kIdRoute, payload, kRouteSize)));
        }
        patch->addChild(chunk);
    }
    return patch;
}

bool VLPolyPatch::isLayerLoaded(std::int32_t layer) const
{
    return getNodeCount(layer) > 0;
}

void VLPolyPatch::render(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames)
{
    if (frames <= 0)
        return;
    frames = std::min(frames, kHalfSize);
    outputCount = outputs != nullptr ? std::clamp(outputCount, 0, kMaxOutputChannels) : 0;
    if (inputs == nullptr)
        inputCount = 0;
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        Layer& layer = layers[i];
        if (layer.state.load(std::memory_order_acquire) == PS_RUNNING)
            renderLayer(i, inputCount, inputs, outputCount, outputs, frames);
        if (layer.state.load(std::memory_order_relaxed) == PS_STOPPING)
            layer.state.store(PS_STOPPED);
    }
    bufferHalf ^= 1;
}

void VLPolyPatch::renderLayer(std::int32_t index, std::int32_t inputCount,
                              const double* const* inputs, std::int32_t outputCount,
                              double* const* outputs, std::int32_t frames)
{
    Layer& layer = layers[index];
    LayerFade& fade = layer.fade;
    if (fade.fading != 0 && fade.stepsLeft <= 0)
    {
        endFade(layer);
        return;
    }
    // Run the steps only while they were bound from the list the layer holds now.
    if (!layer.boundList.isNull() && layer.boundList.get() == peekExecutionList(index))
    {
        const std::int32_t half = bufferHalf;
        for (const RenderStep& step : layer.steps)
        {
            VLOpExecDesc* d = step.descriptor;
            if (step.role == kRoleInput)
            {
                step.op->process(inputCount, inputs, d->getOutputCount(), d->getOutputBlocks(half),
                                 frames, d);
            }
            else if (step.role == kRoleOutput && fade.fading != 0)
            {
                mixFade(layer, step, outputCount, outputs, frames);
            }
            else if (step.role == kRoleOutput)
            {
                step.op->process(d->getInputCount(), d->getInputBlocks(half), outputCount, outputs,
                                 frames, d);
            }
            else
            {
                step.op->process(d->getInputCount(), d->getInputBlocks(half), d->getOutputCount(),
                                 d->getOutputBlocks(half), frames, d);
            }
        }
    }
    if (fade.fading != 0 && --fade.stepsLeft <= 0)
        endFade(layer);
}

void VLPolyPatch::mixFade(Layer& layer, const RenderStep& step, std::int32_t outputCount,
                          double* const* outputs, std::int32_t frames)
{
    LayerFade& fade = layer.fade;
    std::int32_t channels = 0;
    while (channels < outputCount && fade.scratch[channels] != nullptr)
        ++channels;
    for (std::int32_t c = 0; c < channels; ++c)
        std::fill(fade.scratch[c], fade.scratch[c] + frames, 0.0);
    VLOpExecDesc* d = step.descriptor;
    step.op->process(d->getInputCount(), d->getInputBlocks(bufferHalf), channels, fade.scratch,
                     frames, d);

    const double from = fade.stepsLeft * fade.step;
    const double to = (fade.stepsLeft - 1) * fade.step;
    for (std::int32_t c = 0; c < channels; ++c)
    {
        double* out = outputs[c];
        const double* in = fade.scratch[c];
        if (out == nullptr)
            continue;
        if (from == to)
        {
            for (std::int32_t i = 0; i < frames; ++i)
                out[i] += from * in[i];
            continue;
        }
        for (std::int32_t i = 0; i < frames; ++i)
            out[i] += (from + static_cast<double>(i) * (to - from) / frames) * in[i];
    }
}

void VLPolyPatch::setMonitoring(bool enabled)
{
    for (std::int32_t layer = 0; layer < layerCount; ++layer)
    {
        for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
        {
            if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
                op->setTapsEnabled(enabled);
        }
    }
}

void VLPolyPatch::noteOn(std::int32_t note, double velocity)
{
    for (std::int32_t layer = 0; layer < layerCount; ++layer)
    {
        if (layers[layer].state.load() != PS_RUNNING)
            continue;
        for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
        {
            if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
                op->noteOn(note, velocity);
        }
    }
}

void VLPolyPatch::setPitchValue(VLControlValue* value)
{
    pitchValue = value;
}

void VLPolyPatch::setLayerFadeValues(VLVector<VLControlValue*>* values)
{
    layerFadeValues = values;
}

void VLPolyPatch::setParameterValues(VLVector<VLControlValue*>* values)
{
    parameterValues = values;
}

std::int32_t VLPolyPatch::parameterCount() const
{
    return parameterValues != nullptr ? parameterValues->size() : 0;
}

bool VLPolyPatch::anyInputUses(std::int32_t layer, std::int32_t parameter) const
{
    if (parameter < 0)
        return false;
    for (std::int32_t n = 0; n < getNodeCount(layer); ++n)
    {
        const VLNetNode* node = getNode(layer, n);
        if (node == nullptr)
            continue;
        for (std::int32_t i = 0; i < inputsOf(*node); ++i)
        {
            if (node->getInputControlMap(i) == parameter)
                return true;
        }
    }
    return false;
}

bool VLPolyPatch::isParameterUsed(std::int32_t parameter) const
{
    // The last slot is the part's spare: a patch loading or fading out there does not count.
    for (std::int32_t layer = 0; layer < layerCount - 1; ++layer)
    {
        if (layers[layer].state.load() != PS_STOPPED && anyInputUses(layer, parameter))
            return true;
    }
    return false;
}

bool VLPolyPatch::layerUsesParameter(std::int32_t layer, std::int32_t parameter) const
{
    return anyInputUses(layer, parameter);
}

void VLPolyPatch::rebindInputs(std::int32_t layer, std::int32_t from, std::int32_t to)
{
    for (std::int32_t n = 0; n < getNodeCount(layer); ++n)
    {
        VLNetNode* node = getNode(layer, n);
        if (node == nullptr)
            continue;
        for (std::int32_t i = 0; i < inputsOf(*node); ++i)
        {
            if (node->getInputControlMap(i) == from)
                node->setInputControlMap(i, to);
        }
    }
}

void VLPolyPatch::renumberLayerParameters(std::int32_t layer)
{
    for (std::int32_t i = 0; i < parameterCount(); ++i)
    {
        if (anyInputUses(layer, i))
            continue;
        std::int32_t smallest = -1;
        for (std::int32_t n = 0; n < getNodeCount(layer); ++n)
        {
            const VLNetNode* node = getNode(layer, n);
            if (node == nullptr)
                continue;
            for (std::int32_t k = 0; k < inputsOf(*node); ++k)
            {
                const std::int32_t map = node->getInputControlMap(k);
                if (map > i && (smallest < 0 || map < smallest))
                    smallest = map;
            }
        }
        if (smallest > i)
            rebindInputs(layer, smallest, i);
    }
}

bool VLPolyPatch::isLayerPlayable(std::int32_t layer, std::int32_t untouchedLayer) const
{
    // A stopped layer may be the one another thread fills or empties: only its state is read.
    return layer != untouchedLayer && layers[layer].state.load() != PS_STOPPED;
}

void VLPolyPatch::releaseNote(std::int32_t untouchedLayer)
{
    for (std::int32_t layer = 0; layer < layerCount; ++layer)
    {
        if (!isLayerPlayable(layer, untouchedLayer))
            continue;
        for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
        {
            if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
                op->releaseNote();
        }
    }
}

bool VLPolyPatch::isFinished(std::int32_t untouchedLayer)
{
    for (std::int32_t layer = 0; layer < layerCount; ++layer)
    {
        if (!isLayerPlayable(layer, untouchedLayer))
            continue;
        const VLSmartPtr<VLNetworkInfo> list = getExecutionList(layer);
        if (list.isNull())
            continue;
        for (std::int32_t n = 0; n < list->getDescriptorCount(); ++n)
        {
            const VLNodeExecDesc* descriptor = list->getDescriptor(n);
            auto* op = descriptor != nullptr
                           ? dynamic_cast<VLOperator*>(getNode(layer, descriptor->getNodeIndex()))
                           : nullptr;
            if (op != nullptr && !op->isFinished())
                return false;
        }
    }
    return true;
}

std::int32_t VLPolyPatch::foldIndex(std::int32_t value, std::int32_t count)
{
    const std::int64_t m = static_cast<std::int64_t>(count) - 1;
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

void VLPolyPatch::loadPatchNodes(const VLRiffPacker& patch, std::int32_t layer)
{
    if (patch.getChunkId() != kIdPatch)
        throw VLException(kErrorMalformed, kMessageMalformed);
    Layer& state = layers[layer];
    readTexts(patch, kIdNames, kIdName, state.texts->names, kMaxParameterNameLength);
    readTexts(patch, kIdDescriptions, kIdDescription, state.texts->descriptions, 0);
    const VLSmartPtr<VLRiffPacker> autoAssign = patch.findChild(kIdAutoAssign);
    if (!autoAssign.isNull() && autoAssign->getPayloadLength() >= 4)
        autoAssignPending = loadInt32LE(autoAssign->getPayload());

    std::vector<VLSmartPtr<VLRiffPacker>> chunks;
    for (std::int32_t c = 0; c < patch.childCount(); ++c)
    {
        VLSmartPtr<VLRiffPacker> chunk = patch.childAt(c);
        if (chunk.isNull() || chunk->getChunkId() != kIdOperator)
            continue;
        if (chunk->findChild(kIdClass).isNull())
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
        for (std::int32_t r = 0; r < chunk.countChildren(kIdRoute); ++r)
        {
            const VLSmartPtr<VLRiffPacker> route = chunk.findChild(kIdRoute, r);
            if (route.isNull() || route->getPayloadLength() < kRouteSize)
                continue;
            const std::uint8_t* bytes = route->getPayload();
            const auto relative = static_cast<std::uint32_t>(loadInt32LE(bytes + 8));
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
    layers[layer].outputIndex = -1;
    try
    {
        if (patch.isNull())
            throw VLException(kErrorMalformed, kMessageMalformed);
        loadPatchNodes(*patch, layer);
        return kResultOk;
    }
    catch (const VLException& error)
    {
        const VLSmartPtr<VLString> message = error.getMessage();
        if (!message.isNull() && message->cStr() != nullptr)
            std::puts(message->cStr());
        clearPart(layer);
        return kResultNotLoaded;
    }
}

void VLPolyPatch::attachControlValues(std::int32_t layer)
{
    for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
    {
        if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
        {
            op->setControlValues(parameterValues);
            op->setPitchBendSource(pitchValue);
        }
    }
}

void VLPolyPatch::resetVoice(std::int32_t untouchedLayer)
{
    // An empty layer stays stopped: a running spare would make every later load wait for a
    // fade that never comes.
    for (std::int32_t i = 0; i < layerCount; ++i)
        if (i != untouchedLayer && !getExecutionList(i).isNull())
            layers[i].state.store(PS_RUNNING);
}

void VLPolyPatch::setLayerRunning(std::int32_t layer, std::int32_t fadeSteps, bool start)
{
    if (!isLayer(layer))
        return;
    Layer& state = layers[layer];
    LayerFade& fade = state.fade;
    if (getExecutionList(layer).isNull())
    {
        state.state.store(PS_STOPPED);
        fade.fading = 0;
        fade.stepsLeft = -1;
        fade.step = 1.0;
        return;
    }
    if (start)
    {
        // A fresh start forgets any earlier fade, so a later fade counts from its own steps.
        state.state.store(PS_RUNNING);
        fade.step = 1.0;
        fade.fading = 0;
        fade.stepsLeft = -1;
        return;
    }
    const bool running = state.state.load() == PS_RUNNING;
    if (fadeSteps > 0 && running)
    {
        fade.fading = 1;
        if (fade.stepsLeft <= 0)
        {
            fade.stepsLeft = fadeSteps;
            fade.step = static_cast<double>(1.0f / static_cast<float>(fadeSteps));
        }
        else
        {
            const std::int32_t count = std::min(fade.stepsLeft, fadeSteps);
            fade.step = fade.stepsLeft * fade.step / count;
            fade.stepsLeft = count;
        }
        return;
    }
    // Stopping at once, or a fade asked of a layer that is not running: it is stopped.
    if (running || fadeSteps > 0)
        state.state.store(PS_STOPPED);
    fade.step = 1.0;
    fade.fading = 0;
    fade.stepsLeft = -1;
}

std::int32_t VLPolyPatch::findOutputOperator(std::int32_t layer) const
{
    return isLayer(layer) ? layers[layer].outputIndex : -1;
}

std::int32_t VLPolyPatch::setOperatorValue(std::int32_t layer, std::int64_t operatorId,
                                           std::int32_t parameter, std::int32_t type,
                                           const void* value, VLSmartPtr<VLDataBlock> data)
{
    auto* op = dynamic_cast<VLOperator*>(getNodeById(layer, operatorId));
    if (op == nullptr)
        return kResultOk;
    if (type < 1 || type > 7 || type == 5)
        return kResultUnknownType;
    if (value == nullptr)
        return kResultBadValue;
    switch (type)
    {
    case 1:
    {
        double x;
        std::memcpy(&x, value, sizeof x);
        return op->setRealValue(parameter, x);
    }
    case 2:
    case 3:
    {
        std::int32_t x;
        std::memcpy(&x, value, sizeof x);
        return type == 2 ? op->setIntValue(parameter, x) : op->setChoiceIndex(parameter, x);
    }
    case 4:
        return op->setBoolValue(parameter, *static_cast<const std::uint8_t*>(value) != 0);
    default:
        break;
    }
    std::int32_t count;
    std::memcpy(&count, value, sizeof count);
    const std::int32_t doublesPerItem = type == 6 ? 1 : 2;
    std::int32_t available = 0;
    const double* items = nullptr;
    if (!data.isNull())
    {
        const std::uint8_t* bytes = data->pointerAt(0, sizeof(double), &available);
        items = reinterpret_cast<const double*>(bytes);
    }
    // The items are read from the block: a count it cannot cover is refused.
    if (count < 0 || static_cast<std::int64_t>(count) * doublesPerItem > available)
        return kResultBadValue;
    if (count == 0)
        items = nullptr;
    return type == 6 ? op->setValueList(parameter, count, items)
                     : op->setBreakpoints(parameter, count, items);
}

VLOpOutput* VLPolyPatch::outputOf(std::int32_t layer) const
{
    if (!isLayer(layer) || layers[layer].state.load() == PS_STOPPED)
        return nullptr;
    return dynamic_cast<VLOpOutput*>(getNode(layer, layers[layer].outputIndex));
}

double VLPolyPatch::getPreCompressionVolume() const
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (const VLOpOutput* output = outputOf(i))
            return output->getPreCompressionVolume();
    }
    return 0.0;
}

double VLPolyPatch::getCompressorRollOff() const
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (const VLOpOutput* output = outputOf(i))
            return output->getCompressorRollOff();
    }
    return 0.0;
}

double VLPolyPatch::getCompressorThreshold() const
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (const VLOpOutput* output = outputOf(i))
            return output->getCompressorThreshold();
    }
    return 0.0;
}

void VLPolyPatch::setPreCompressionVolume(double value)
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (VLOpOutput* output = outputOf(i))
            output->setPreCompressionVolume(value);
    }
}

void VLPolyPatch::setCompressorRollOff(double value)
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (VLOpOutput* output = outputOf(i))
            output->setCompressorRollOff(value);
    }
}

void VLPolyPatch::setCompressorThreshold(double value)
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (VLOpOutput* output = outputOf(i))
            output->setCompressorThreshold(value);
    }
}

void VLPolyPatch::clearLayer(std::int32_t layer)
{
    clearPart(layer);
}

VLSmartPtr<VLString> VLPolyPatch::getParameterName(std::int32_t layer, std::int32_t parameter) const
{
    if (!isLayer(layer) || parameter < 0 || parameter >= kParameterTextCount)
        return VLSmartPtr<VLString>();
    return VLSmartPtr<VLString>(new VLString(layers[layer].texts->names[parameter]));
}

VLSmartPtr<VLString> VLPolyPatch::getParameterDescription(std::int32_t layer,
                                                          std::int32_t parameter) const
{
    if (!isLayer(layer) || parameter < 0 || parameter >= kParameterTextCount)
        return VLSmartPtr<VLString>();
    return VLSmartPtr<VLString>(new VLString(layers[layer].texts->descriptions[parameter]));
}

PATCH_STATE_t VLPolyPatch::getLayerState(std::int32_t layer) const
{
    return isLayer(layer) ? layers[layer].state.load() : PS_STOPPED;
}

VLPolyPatch::LayerFade VLPolyPatch::getLayerFade(std::int32_t layer) const
{
    return isLayer(layer) ? layers[layer].fade : LayerFade();
}

const double* VLPolyPatch::getLayerBlock(std::int32_t layer) const
{
    return isLayer(layer) ? layers[layer].block : nullptr;
}

std::int32_t VLPolyPatch::getLayerBlockSize(std::int32_t layer) const
{
    return isLayer(layer) ? layers[layer].blockSize : 0;
}

} // namespace velmora
