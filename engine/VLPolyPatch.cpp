/*
 * Renders one voice, whose layers each hold an operator network, a play state and a fade.
 * Activating a layer allocates its sample block and turns the execution list into bound steps, and
 * rendering then walks those steps without looking anything up. Each buffer has two halves that
 * swap roles after every rendered block, so an operator can read what another wrote one block
 * earlier. Common shapes take shorter ways: tone chains are joined into one step, and a lone layer
 * ending in a filter can be streamed straight through the output stage. Stopping may be spread
 * over several blocks as a falling gain.
 */
#include "engine/VLPolyPatch.h"

#include "dsp/VLMonoTail.h"
#include "engine/VLPolyPatchInfo.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpOutput.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace velmora
{

namespace
{

/** Role of an operator in a layer's render order. */
constexpr std::int32_t kRolePlain = 0;
constexpr std::int32_t kRoleInput = 1;
constexpr std::int32_t kRoleOutput = 2;
// Stands in the filter's place and runs the joined oscillator, optional scale and filter together.
constexpr std::int32_t kRoleToneChain = 3;

/** The operator when it is of exactly this kind (a derived kind may render otherwise). */
template <class Kind> Kind* exactly(VLOperator* op)
{
    return op != nullptr && typeid(*op) == typeid(Kind) ? static_cast<Kind*>(op) : nullptr;
}

} // namespace

// The number of layers comes from the engine, or is 4 without one. Layers begin stopped, in the
// saved states too, so the first activation starts none of them.
VLPolyPatch::VLPolyPatch(VLRenderEngineAttributes* engineAttributes)
    : VLObjectIdentity(engineAttributes != nullptr ? engineAttributes->getLayerSlotCount() : 4),
      attributes(engineAttributes)
{
    layerCount = getPartCount();
    layers = std::make_unique<Layer[]>(static_cast<std::size_t>(layerCount));
    states = std::make_unique<std::atomic<PATCH_STATE_t>[]>(static_cast<std::size_t>(layerCount));
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        layers[i].texts = std::make_unique<LayerTexts>();
        states[i].store(PS_STOPPED);
    }
    savedStates.assign(static_cast<std::size_t>(layerCount), PS_STOPPED);
}

// Makes a voice with the same patch and fade position but with scratch and sample blocks of its
// own, because each voice deletes its blocks itself.
VLPolyPatch::VLPolyPatch(const VLPolyPatch& other)
    : VLObjectIdentity(other), attributes(other.attributes), layerCount(other.layerCount),
      savedStates(other.savedStates), pitchValue(other.pitchValue),
      layerFadeValues(other.layerFadeValues), parameterValues(other.parameterValues),
      autoAssignPending(other.autoAssignPending), bufferHalf(other.bufferHalf)
{
    layers = std::make_unique<Layer[]>(static_cast<std::size_t>(layerCount));
    states = std::make_unique<std::atomic<PATCH_STATE_t>[]>(static_cast<std::size_t>(layerCount));
    const std::int32_t scratchChannels = other.scratchChannelCount();
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        Layer& mine = layers[i];
        const Layer& theirs = other.layers[i];
        states[i].store(other.states[i].load());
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
            // Sizes can differ if the other voice bound its block from another list; then the new
            // block stays zeroed.
            if (mine.block != nullptr && mine.blockSize == theirs.blockSize)
                std::copy(theirs.block, theirs.block + theirs.blockSize, mine.block);
        }
    }
}

VLPolyPatch::~VLPolyPatch()
{
    // The layers are taken down first: this unbinds the descriptors from the blocks before the
    // blocks are deleted.
    for (std::int32_t i = 0; i < layerCount; ++i)
        setPartActive(i, false);
    VLNetwork::setActive(false);
    freeScratch();
}

void VLPolyPatch::reset()
{
    resetExcept(-1);
}

// Brings the voice back to its start but leaves one layer alone, such as one being edited
// elsewhere; -1 spares none.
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

// Builds or takes down the sample block and bindings of a layer. It tears down first in both
// cases, so enabling an active layer rebuilds it from the list it holds now.
void VLPolyPatch::setPartActive(std::int32_t layer, bool enable)
{
    if (!isLayer(layer))
    {
        VLNetwork::setPartActive(layer, enable);
        return;
    }
    Layer& state = layers[layer];
    // Must come before the delete, since descriptors and steps point into the block.
    connectLayerBuffers(layer, false);
    delete[] state.block;
    state.block = nullptr;
    state.blockSize = 0;
    state.fade.stepsLeft = -1;
    if (enable && !getExecutionList(layer).isNull())
    {
        // Counted in 64 bits so that the product cannot overflow before it is checked. If it does
        // not fit, there is no block, and connecting gives the operators silence to read and a
        // discard block to write.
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

// Points the descriptors of a layer's list at its sample block and derives the render steps, or
// undoes both. Connecting expects the block to be allocated already and the previous bindings to
// be undone, as setPartActive does.
void VLPolyPatch::connectLayerBuffers(std::int32_t layer, bool connect)
{
    Layer& state = layers[layer];
    const VLSmartPtr<VLNetworkInfo> list = getExecutionList(layer);
    if (!connect)
    {
        // The list may have been replaced since it was bound, so both the bound and the current
        // one are released.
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
        state.chains.clear();
        // streamingLayers counts the layers that have a stream filter, so it is lowered before the
        // pointer is dropped.
        streamingLayers -= state.streamFilter != nullptr ? 1 : 0;
        state.streamFilter = nullptr;
        state.boundList = VLSmartPtr<VLNetworkInfo>();
        state.fills.clear();
        return;
    }
    if (list.isNull())
        return;

    double* zeros = attributes->getZeroBlock();
    double* discard = attributes->getDiscardBlock();
    const std::int32_t bufferCount = state.blockSize / kBufferPairSize;
    // Buffers lie one after another, each with its two halves together: buffer 3, half 1 begins at
    // 3 * kBufferPairSize + kHalfSize.
    auto half = [&state](std::int32_t bufferId, std::int32_t which) {
        return state.block + static_cast<std::size_t>(bufferId) * kBufferPairSize +
               which * kHalfSize;
    };

    // A fill record tells the truth only while one port alone writes its block: a buffer id
    // that two ports write (which no walk gives, but a list set from outside might) has none.
    std::vector<std::int32_t> writers(static_cast<std::size_t>(bufferCount), 0);
    for (std::int32_t n = 0; n < list->getDescriptorCount(); ++n)
    {
        const VLNodeExecDesc* descriptor = list->getDescriptor(n);
        const std::int32_t outputs =
            descriptor != nullptr
                ? std::min(descriptor->getOutputBufferCount(), VLOpExecDesc::kMaxPorts)
                : 0;
        for (std::int32_t k = 0; k < outputs; ++k)
        {
            const std::int32_t id = descriptor->getOutputBufferId(k);
            if (id >= 0 && id < bufferCount)
                ++writers[static_cast<std::size_t>(id)];
        }
    }
    // Two records for each buffer, one per half: buffer 3, half 1 has record 7. The vector must
    // not grow after this, because the bindings keep pointers into it.
    state.fills.assign(static_cast<std::size_t>(bufferCount) * 2, VLBlockFill());
    auto fill = [&state, &writers](std::int32_t bufferId, std::int32_t which) -> VLBlockFill*
    {
        if (writers[static_cast<std::size_t>(bufferId)] != 1)
            return nullptr;
        return &state.fills[static_cast<std::size_t>(bufferId) * 2 +
                            static_cast<std::size_t>(which)];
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
                descriptor->bindOutput(k, half(id, 0), half(id, 1), fill(id, 0), fill(id, 1));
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
                descriptor->bindInput(i, half(id, 1), half(id, 0), fill(id, 1), fill(id, 0));
            else
                descriptor->bindInput(i, half(id, 0), half(id, 1), fill(id, 0), fill(id, 1));
        }
        // The descriptor stays bound, but without an operator there is nothing to run.
        if (op == nullptr)
            continue;
        const std::int32_t kind = op->getTypeId();
        state.steps.push_back({descriptor, op, dynamic_cast<VLOpOutput*>(op),
                               kind == kOpTypeInput    ? kRoleInput
                               : kind == kOpTypeOutput ? kRoleOutput
                                                       : kRolePlain});
    }
    // The order matters: the chains are found on bound descriptors, and the search for the stream
    // filter looks at the roles that joining has just set.
    joinToneChains(state);
    streamingLayers -= state.streamFilter != nullptr ? 1 : 0;
    state.streamFilter = findStreamFilter(state);
    streamingLayers += state.streamFilter != nullptr ? 1 : 0;
    // renderLayer compares this with the current list and runs the steps only when they match.
    state.boundList = list;
}

// Finds the filter whose output goes straight into the Output as the last two steps, or returns
// null. renderStreaming relies on this shape when it takes those two steps by position.
VLOpBiquad* VLPolyPatch::findStreamFilter(const Layer& state)
{
    if (state.steps.size() < 2)
        return nullptr;
    const RenderStep& sink = state.steps.back();
    const RenderStep& source = state.steps[state.steps.size() - 2];
    VLOpBiquad* filter = source.role == kRoleToneChain ? source.chain->getFilter()
                         : source.role == kRolePlain   ? exactly<VLOpBiquad>(source.op)
                                                       : nullptr;
    VLOpExecDesc* const out = sink.descriptor;
    VLOpExecDesc* const in = source.descriptor;
    if (filter == nullptr || sink.role != kRoleOutput || sink.output == nullptr ||
        in->getOutputCount() < 1 || out->getInputCount() < 1)
        return nullptr;
    // Both halves are checked because successive blocks alternate between them, and the answer
    // must hold for either.
    for (std::int32_t half = 0; half < 2; ++half)
    {
        if (in->getOutputBlocks(half)[0] != out->getInputBlocks(half)[0] ||
            !sink.output->mixesOnlyMono(out->getInputCount(), out->getInputBlocks(half)))
            return nullptr;
    }
    return filter;
}

// Replaces the steps of an oscillator, an optional scale and a filter by one chain step. With
// steps oscillator, scale, filter, Output and a link 0, 1, 2, the steps left are the chain and the
// Output.
void VLPolyPatch::joinToneChains(Layer& state)
{
    std::vector<VLOpExecDesc*> order;
    order.reserve(state.steps.size());
    for (const RenderStep& step : state.steps)
        order.push_back(step.descriptor);
    const std::vector<VLToneChain::Link> links = VLToneChain::find(order);
    state.chains.clear();
    // The steps keep pointers to the chains, so the vector must have its full capacity before the
    // first one is added.
    state.chains.reserve(links.size());
    std::vector<bool> absorbed(state.steps.size(), false);
    for (const VLToneChain::Link& link : links)
    {
        const bool scaled = link.scale != VLToneChain::kNone;
        state.chains.emplace_back(order[link.oscillator], scaled ? order[link.scale] : nullptr,
                                  order[link.filter]);
        // The chain runs where the filter stood, so the steps after it still find its output
        // ready.
        RenderStep& end = state.steps[link.filter];
        end.role = kRoleToneChain;
        end.chain = &state.chains.back();
        absorbed[link.oscillator] = true;
        if (scaled)
            absorbed[link.scale] = true;
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < state.steps.size(); ++k)
    {
        // kept never passes k, so a step is not overwritten before it has been moved.
        if (!absorbed[k])
            state.steps[kept++] = state.steps[k];
    }
    state.steps.resize(kept);
}

void VLPolyPatch::clearPart(std::int32_t layer)
{
    VLNetwork::clearPart(layer);
    if (!isLayer(layer))
        return;
    Layer& state = layers[layer];
    state.outputIndex = -1;
    // Stops the layer if it was fading; in a layer that was not fading the play state is left as
    // it is.
    endFade(state);
    *state.texts = LayerTexts();
    // Comes last and frees the block. boundList still holds the bound descriptors here, even if
    // the network has let go of the list.
    setPartActive(layer, false);
}

VLSmartPtr<VLNetworkInfo> VLPolyPatch::createNetworkInfo()
{
    return VLSmartPtr<VLNetworkInfo>(new VLPolyPatchInfo());
}

// Exchanges two layers without rebinding. Blocks, fill records and chains keep their addresses
// when their owners are swapped, so pointers held by descriptors and steps stay valid. They have
// to move together; leaving one behind would let a layer render into the other's memory.
void VLPolyPatch::swapParts(std::int32_t a, std::int32_t b)
{
    if (a == b || !isLayer(a) || !isLayer(b))
        return;
    VLNetwork::swapParts(a, b);
    Layer& x = layers[a];
    Layer& y = layers[b];
    // The two stores are separate, so the caller must keep the audio thread out, as the renderer
    // does with the engine lock.
    const PATCH_STATE_t stateOfA = states[a].load();
    states[a].store(states[b].load());
    states[b].store(stateOfA);
    std::swap(x.fade, y.fade);
    std::swap(x.block, y.block);
    std::swap(x.blockSize, y.blockSize);
    std::swap(x.fills, y.fills);
    std::swap(x.outputIndex, y.outputIndex);
    std::swap(x.texts, y.texts);
    std::swap(x.boundList, y.boundList);
    std::swap(x.steps, y.steps);
    std::swap(x.chains, y.chains);
    // Both layers stay in the voice, so streamingLayers does not change.
    std::swap(x.streamFilter, y.streamFilter);
}

std::int32_t VLPolyPatch::scratchChannelCount() const
{
    const std::int32_t channels = attributes != nullptr ? attributes->getOutputChannelCount() : 0;
    // Without engine attributes there are no channels and therefore no scratch blocks; a larger
    // count is cut to what the fade can hold.
    return std::clamp(channels, 0, kMaxOutputChannels);
}

void VLPolyPatch::freeScratch()
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        for (double*& block : layers[i].fade.scratch)
        {
            delete[] block;
            // Nulled because mixFade counts the non-null blocks and a later call deletes them
            // again.
            block = nullptr;
        }
    }
}

// Deactivation notes which layers were running and frees the scratch blocks; activation allocates
// new ones and starts those layers again. Without the saved states a voice would come back silent.
void VLPolyPatch::saveLayerStates(bool active)
{
    bufferHalf = 0;
    if (!active)
    {
        for (std::int32_t i = 0; i < layerCount; ++i)
            savedStates[static_cast<std::size_t>(i)] = states[i].load();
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
            // Binds fresh buffers before the layer is started. The step count passed below has no
            // effect on a start.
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
        stateOf(layer).store(PS_STOPPED);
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
    // A running layer that was not fading goes on playing, from silent buffers.
    state.fade.stepsLeft = -1;
    if (state.block != nullptr)
        std::fill(state.block, state.block + state.blockSize, 0.0);
    // The records describe the samples just wiped, so they are returned to their default as well.
    std::fill(state.fills.begin(), state.fills.end(), VLBlockFill());
}

bool VLPolyPatch::isLayerLoaded(std::int32_t layer) const
{
    return getNodeCount(layer) > 0;
}

// Adds the running layers to the output blocks. If unwritten is given, true means the blocks hold
// nothing yet, and it becomes false once an Output has been run. Null means that the blocks may be
// added to as they are.
void VLPolyPatch::render(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                         bool* unwritten)
{
    if (frames <= 0)
        return;
    // One half of a buffer is the most that a block can fill.
    frames = std::min(frames, kHalfSize);
    outputCount = outputs != nullptr ? std::clamp(outputCount, 0, kMaxOutputChannels) : 0;
    if (inputs == nullptr)
        inputCount = 0;
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (states[i].load(std::memory_order_acquire) == PS_RUNNING)
            renderLayer(i, inputCount, inputs, outputCount, outputs, frames, unwritten);
        // Read again after rendering, so a stop requested in the meantime is completed in this
        // block.
        if (states[i].load(std::memory_order_relaxed) == PS_STOPPING)
            states[i].store(PS_STOPPED);
    }
    // Flipped once per block and after the last layer, because the layers share it. A call without
    // frames returns earlier and leaves the halves as they were.
    bufferHalf ^= 1;
}

// Renders one block of a running layer and counts its fade down by one step.
void VLPolyPatch::renderLayer(std::int32_t index, std::int32_t inputCount,
                              const double* const* inputs, std::int32_t outputCount,
                              double* const* outputs, std::int32_t frames, bool* unwritten)
{
    Layer& layer = layers[index];
    LayerFade& fade = layer.fade;
    // A fade without steps left has nothing more to play; the layer is stopped without sounding.
    if (fade.fading != 0 && fade.stepsLeft <= 0)
    {
        endFade(layer);
        return;
    }
    // Run the steps only while they were bound from the list the layer holds now.
    if (!layer.boundList.isNull() && layer.boundList.get() == peekExecutionList(index))
    {
        for (const RenderStep& step : layer.steps)
            runStep(layer, step, inputCount, inputs, outputCount, outputs, frames, unwritten);
    }
    // Counted per block, even when the steps were skipped because the list changed, so a fade ends
    // in any case.
    if (fade.fading != 0 && --fade.stepsLeft <= 0)
        endFade(layer);
}

// Runs one step on the current half. Input operators read the voice's input blocks and Output
// operators write the voice's output blocks; the others stay within the layer's own buffers.
inline void VLPolyPatch::runStep(Layer& layer, const RenderStep& step, std::int32_t inputCount,
                                 const double* const* inputs, std::int32_t outputCount,
                                 double* const* outputs, std::int32_t frames, bool* unwritten)
{
    const std::int32_t half = bufferHalf;
    VLOpExecDesc* d = step.descriptor;
    if (step.role == kRoleInput)
    {
        step.op->process(inputCount, inputs, d->getOutputCount(), d->getOutputBlocks(half), frames,
                         d);
    }
    else if (step.role == kRoleOutput)
    {
        // The first Output to reach blocks that hold nothing yet writes them instead of adding
        // to them; every other way in adds, so the blocks are cleared first.
        const bool first = unwritten != nullptr && *unwritten;
        // A fading layer cannot take this way, because its signal has to pass through the fade
        // gain first. The operator may also decline, and then the blocks are zeroed and added to.
        const bool replaced =
            first && layer.fade.fading == 0 && step.output != nullptr &&
            step.output->processReplacing(d->getInputCount(), d->getInputBlocks(half), outputCount,
                                          outputs, frames, d);
        if (first && !replaced)
            zeroOutputs(outputCount, outputs, frames);
        if (unwritten != nullptr)
            *unwritten = false;
        if (replaced)
            return;
        if (layer.fade.fading != 0)
            mixFade(layer, step, outputCount, outputs, frames);
        else
            step.op->process(d->getInputCount(), d->getInputBlocks(half), outputCount, outputs,
                             frames, d);
    }
    else if (step.role == kRoleToneChain)
    {
        step.chain->process(half, frames);
    }
    else
    {
        step.op->process(d->getInputCount(), d->getInputBlocks(half), d->getOutputCount(),
                         d->getOutputBlocks(half), frames, d);
    }
}

// Does the work of render for a voice with one suitable layer, and sends the samples through the
// DC filters into sums in the same pass. kNothing means no step has run and the caller can render
// the block the normal way. kWithoutFilters means the output blocks are written but the caller
// still has to filter them; kWithFilters means that is done too.
VLPolyPatch::Streamed VLPolyPatch::renderStreaming(std::int32_t inputCount,
                                                   const double* const* inputs,
                                                   std::int32_t outputCount, double* const* outputs,
                                                   std::int32_t frames, bool* unwritten,
                                                   VLDcFilter& leftFilter, VLDcFilter& rightFilter,
                                                   double* const* sums, double sumGain,
                                                   bool blocksRead)
{
    if (frames <= 0 || frames > kHalfSize || frames % VLMonoTail::kPiece != 0 ||
        outputs == nullptr || unwritten == nullptr || !*unwritten)
        return Streamed::kNothing;
    outputCount = std::clamp(outputCount, 0, kMaxOutputChannels);
    if (inputs == nullptr)
        inputCount = 0;
    std::int32_t sounding = -1;
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (states[i].load(std::memory_order_acquire) != PS_RUNNING)
            continue;
        // A second running layer would have to be mixed in before the filters, which a single pass
        // cannot do.
        if (sounding >= 0)
            return Streamed::kNothing;
        sounding = i;
    }
    if (sounding < 0)
        return Streamed::kNothing;
    Layer& layer = layers[sounding];
    VLOpBiquad* const filter = layer.streamFilter;
    // The same staleness test as in renderLayer. A fade needs the scratch blocks and is left to
    // render.
    if (filter == nullptr || layer.fade.fading != 0 ||
        layer.boundList.get() != peekExecutionList(sounding))
        return Streamed::kNothing;
    const std::int32_t half = bufferHalf;
    const RenderStep& sink = layer.steps.back();
    const RenderStep& source = layer.steps[layer.steps.size() - 2];
    VLOpExecDesc* const out = sink.descriptor;
    VLOpExecDesc* const in = source.descriptor;
    // An Output's taps see the blocks as it leaves them, before the filters: no streaming then.
    if (!sink.output->isActive() || sink.op->hasTapsListening())
        return Streamed::kNothing;

    // The layer's steps up to the filter as render runs them.
    for (std::size_t k = 0; k + 2 < layer.steps.size(); ++k)
        runStep(layer, layer.steps[k], inputCount, inputs, outputCount, outputs, frames, unwritten);

    VLOpOutput& output = *sink.output;
    VLOpOutput::MixPlan plan = output.beginMix(
        true, out->getInputCount(), out->getInputBlocks(half), outputCount, outputs, frames);
    Streamed done = Streamed::kWithFilters;
    // Streaming needs one shared mono signal on two channels, with nothing else to mix in, that
    // comes from the filter's own block.
    if (plan.mixCount > 0 || !plan.shared || plan.channels != 2 || plan.first != outputs[0] ||
        outputs[1] == nullptr || plan.mono != in->getOutputBlocks(half)[0])
    {
        // A panned group adds something, or the channels are limited apart: the block goes
        // the usual way, and the filters are the caller's.
        runStep(layer, source, inputCount, inputs, outputCount, outputs, frames, unwritten);
        output.mixWhole(plan, outputs);
        done = Streamed::kWithoutFilters;
    }
    else
    {
        // The way out rides in the filter's loop, one limiter block behind it (VLMonoTail).
        // Blocks nobody reads are not written: two stores a frame fewer.
        VLMonoTail tail(plan.mono, plan.buffers[0], plan.rampFrom, plan.rampTo, frames,
                        *plan.limiter, blocksRead ? outputs[0] : nullptr,
                        blocksRead ? outputs[1] : nullptr, leftFilter, rightFilter, sums[0],
                        sums[1], sumGain);
        VLToneChain::Pieces chain;
        VLOpBiquad::Pieces plain;
        bool filtering = true;
        if (source.role == kRoleToneChain)
            source.chain->beginPieces(half, frames, chain);
        else
            filtering =
                filter->beginPieces(in->getInputCount(), in->getInputBlocks(half),
                                    in->getOutputCount(), in->getOutputBlocks(half), frames, plain);
        VLBlockSource block{
            inputOrZeros(in->getInputCount(), in->getInputBlocks(half), VLOpBiquad::kSignalInput)};
        if (source.role == kRoleToneChain)
        {
            source.chain->runPieces(chain, tail);
            // The chain's block (the tone's end, the three operators' taps) is closed before
            // the last piece goes out: the two touch nothing in common, and sending the piece
            // waits on the DC filter's recursion and fills the processor's window, holding
            // back what comes after it; issued first, the closing work runs beside it.
            source.chain->finishPieces(chain);
            tail.flush();
            tail.finish();
        }
        else
        {
            if (filtering)
                filter->runPieces(plain, block, tail);
            else
                tail.runPieces();
            // The tail runs one piece behind the filter, so the last piece is still held when the
            // loop ends.
            tail.flush();
            tail.finish();
            if (filtering)
                filter->finishPieces(plain);
            // The qualified call runs just the base class part of process; the filter's samples
            // have already been made above.
            filter->VLOperator::process(in->getInputCount(), in->getInputBlocks(half),
                                        in->getOutputCount(), in->getOutputBlocks(half), frames,
                                        in);
        }
    }
    // Closes the plan opened by beginMix, on both ways.
    output.finishMix(plan, out->getInputCount(), out->getInputBlocks(half), outputCount, outputs,
                     out);
    *unwritten = false;

    // From here on the same closing work as in render, which is not called for this block.
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (states[i].load(std::memory_order_relaxed) == PS_STOPPING)
            states[i].store(PS_STOPPED);
    }
    bufferHalf ^= 1;
    return done;
}

// Renders the Output into scratch blocks and adds them with a falling gain, because the shared
// output blocks may already hold other layers.
void VLPolyPatch::mixFade(Layer& layer, const RenderStep& step, std::int32_t outputCount,
                          double* const* outputs, std::int32_t frames)
{
    LayerFade& fade = layer.fade;
    std::int32_t channels = 0;
    // Channels without a scratch block are not faded into; the operator is told the smaller count.
    while (channels < outputCount && fade.scratch[channels] != nullptr)
        ++channels;
    for (std::int32_t c = 0; c < channels; ++c)
        std::fill(fade.scratch[c], fade.scratch[c] + frames, 0.0);
    VLOpExecDesc* d = step.descriptor;
    step.op->process(d->getInputCount(), d->getInputBlocks(bufferHalf), channels, fade.scratch,
                     frames, d);

    // The gain falls by one step per block: with 4 steps left and a step of 0.25 it goes from 1.0
    // to 0.75, and in the last block from 0.25 to 0. renderLayer lowers stepsLeft afterwards.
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
    // Reaches stopped layers too, so a layer started later already has the setting.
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
        // Layers that are not running miss the note. A fading layer is still PS_RUNNING and
        // receives it.
        if (states[layer].load() != PS_RUNNING)
            continue;
        for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
        {
            if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
                op->noteOn(note, velocity);
        }
    }
}

void VLPolyPatch::resetLayerLevel(std::int32_t layer)
{
    if (!isLayer(layer))
        return;
    for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
        if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
            op->resetLevel();
}

bool VLPolyPatch::isLayerPlayable(std::int32_t layer, std::int32_t untouchedLayer) const
{
    // A stopped layer may be the one another thread fills or empties: only its state is read.
    return layer != untouchedLayer && states[layer].load() != PS_STOPPED;
}

void VLPolyPatch::releaseNote(std::int32_t untouchedLayer)
{
    for (std::int32_t layer = 0; layer < layerCount; ++layer)
    {
        // Unlike noteOn this also reaches a layer in PS_STOPPING, which has not gone silent yet.
        if (!isLayerPlayable(layer, untouchedLayer))
            continue;
        for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
        {
            if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
                op->releaseNote();
        }
    }
}

// The voice has finished when no operator in the execution lists of its playable layers is still
// busy. With no playable layer the answer is true.
bool VLPolyPatch::isFinished(std::int32_t untouchedLayer)
{
    for (std::int32_t layer = 0; layer < layerCount; ++layer)
    {
        if (!isLayerPlayable(layer, untouchedLayer))
            continue;
        const VLSmartPtr<VLNetworkInfo> list = getExecutionList(layer);
        if (list.isNull())
            continue;
        // Goes by the list, not by the nodes: an operator outside it is not rendered and must not
        // hold the voice.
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

void VLPolyPatch::resetVoice(std::int32_t untouchedLayer)
{
    // An empty layer stays stopped: a running spare would make every later load wait for a
    // fade that never comes.
    for (std::int32_t i = 0; i < layerCount; ++i)
        if (i != untouchedLayer && !getExecutionList(i).isNull())
            states[i].store(PS_RUNNING);
}

// Starts a layer, stops it at once, or begins a fade of fadeSteps blocks. During the fade the
// state remains PS_RUNNING, so the layer goes on being rendered until endFade stops it.
void VLPolyPatch::setLayerRunning(std::int32_t layer, std::int32_t fadeSteps, bool start)
{
    if (!isLayer(layer))
        return;
    Layer& state = layers[layer];
    LayerFade& fade = state.fade;
    // A layer without an execution list has nothing to render and no fade could run in it, so it
    // ends up stopped even when a start was asked.
    if (getExecutionList(layer).isNull())
    {
        states[layer].store(PS_STOPPED);
        fade.fading = 0;
        fade.stepsLeft = -1;
        fade.step = 1.0;
        return;
    }
    if (start)
    {
        // A fresh start forgets any earlier fade, so a later fade counts from its own steps.
        states[layer].store(PS_RUNNING);
        fade.step = 1.0;
        fade.fading = 0;
        fade.stepsLeft = -1;
        return;
    }
    const bool running = states[layer].load() == PS_RUNNING;
    if (fadeSteps > 0 && running)
    {
        fade.fading = 1;
        if (fade.stepsLeft <= 0)
        {
            fade.stepsLeft = fadeSteps;
            // Each block lowers the gain by this amount: 4 steps give 0.25.
            fade.step = static_cast<double>(1.0f / static_cast<float>(fadeSteps));
        }
        else
        {
            const std::int32_t count = std::min(fade.stepsLeft, fadeSteps);
            // Keeps the present level and spreads it over fewer blocks. With 4 steps left at 0.25
            // and a request for 2, the step becomes 1.0 / 2 = 0.5. A longer request does not
            // lengthen the fade: 2 steps left and 8 asked stay at 2.
            fade.step = fade.stepsLeft * fade.step / count;
            fade.stepsLeft = count;
        }
        return;
    }
    // Stopping at once, or a fade asked of a layer that is not running: it is stopped.
    if (running || fadeSteps > 0)
        states[layer].store(PS_STOPPED);
    fade.step = 1.0;
    fade.fading = 0;
    fade.stepsLeft = -1;
}

void VLPolyPatch::clearLayer(std::int32_t layer)
{
    clearPart(layer);
}

PATCH_STATE_t VLPolyPatch::getLayerState(std::int32_t layer) const
{
    return isLayer(layer) ? states[layer].load() : PS_STOPPED;
}

VLPolyPatch::LayerFade VLPolyPatch::getLayerFade(std::int32_t layer) const
{
    // A copy of the fade values; the scratch pointers in it still belong to the voice.
    return isLayer(layer) ? layers[layer].fade : LayerFade();
}

const double* VLPolyPatch::getLayerBlock(std::int32_t layer) const
{
    // Borrowed: the block is deleted the next time the layer is activated, deactivated or cleared.
    return isLayer(layer) ? layers[layer].block : nullptr;
}

std::int32_t VLPolyPatch::getLayerBlockSize(std::int32_t layer) const
{
    // Counted in doubles, over both halves of the buffers; 0 while there is no block.
    return isLayer(layer) ? layers[layer].blockSize : 0;
}

} // namespace velmora
