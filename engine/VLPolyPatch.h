#pragma once

#include "dsp/VLDcFilter.h"
#include "engine/VLResultCodes.h"
#include "foundation/VLObject.h"
#include "foundation/VLObjectIdentity.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"
#include "network/VLNetwork.h"
#include "network/VLOpExecDesc.h"
#include "network/operators/VLToneChain.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{

class VLControlValue;
class VLDataBlock;
class VLOpExecDesc;
class VLOperator;
class VLOpBiquad;
class VLOpOutput;
class VLRenderEngineAttributes;

/** The state of one layer of a voice. */
enum PATCH_STATE_t : std::int32_t
{
    /** Rendered; a fading layer is still running. */
    PS_RUNNING = 0,
    /** Not rendered; the next render turns it into PS_STOPPED. */
    PS_STOPPING = 1,
    /** Not rendered. */
    PS_STOPPED = 2,
};

/** A voice: one playing instance of a patch inside a part.

    The voice is a network whose parts are its layers (as many as the attributes' layer slot
    count, the last one being the spare the part loads into). Each layer holds one patch read
    from a "ptch" chunk tree. The voice keeps each layer's state and fade record, owns the
    buffers between the layer's operators, renders the running layers into the part's output
    blocks, fades a stopping layer out with a linear ramp, hands note events to the operators
    and keeps each loaded patch's 16 parameter names and descriptions.

    Operator outputs are double-buffered: buffer id b of a layer's execution list owns 512
    doubles of the layer block, half 0 the first 256 and half 1 the last 256; each block
    writes the half bufferHalf, and a route flagged as feedback reads the other half, which
    its source wrote in the previous block. Both pointer sets of every descriptor are bound
    once when the layer is enabled, so render only flips bufferHalf.

    Limits: an operator has at most 16 inputs and 16 outputs (a "ptch" holding a larger one
    is refused), and the voice serves at most kMaxOutputChannels output channels (an Output
    operator and a fade never see more, whatever the caller passes). Layer indices outside
    0 .. layer slot count - 1 are ignored by every operation (reads answer the defaults).

    Result codes: 1 success; 14 a patch that could not be loaded (the layer is then empty);
    17 a bad parameter or value; 31 an unknown value type.

    Threads. The voice has no lock of its own; the callers' locks guard it:
    - render, noteOn, releaseNote, isFinished and reset run on the audio thread under the
      engine lock (which the audio thread holds for the whole host block).
    - The layer state is atomic, so it can be read on any thread (isParameterUsed, the
      parts' running queries); it and the fade records are changed by render and, from the
      event thread, by setLayerRunning, resetVoice, swapParts and setActive, which must be
      called under the engine lock so that a render never sees half a change.
    - Loading, clearing, prepareLayer, buildLayerExecution and assignLayerParameters run on
      the event thread under the part's voice-list lock while the audio thread may render;
      they must only touch a layer that is PS_STOPPED (the spare), which render does not
      read beyond its state.
    - setPreCompressionVolume and the other Output working values may be called from any
      thread (the Output keeps them atomic).
    Render allocates nothing: layer blocks are allocated when a layer is enabled and the
    fade scratch blocks when the voice is activated. */
class VLPolyPatch final : public VLObjectIdentity<VLPolyPatch, VLNetwork>, public VLResultCodes
{
public:
    static constexpr const char* kClassName = "VLPolyPatch";

    /** Most output channels a voice renders (the fade scratch blocks per layer). */
    static constexpr std::int32_t kMaxOutputChannels = 8;
    /** Parameter names and descriptions kept per layer. */
    static constexpr std::int32_t kParameterTextCount = 16;
    /** Names longer than this are cut when a patch is loaded. */
    static constexpr std::int32_t kMaxParameterNameLength = 18;
    /** Doubles of one buffer id in a layer block: two halves of one internal block. */
    static constexpr std::int32_t kBufferPairSize = 512;
    /** Doubles of one half. */
    static constexpr std::int32_t kHalfSize = 256;

    /** The code of the loader's own errors, kept in its messages' exception. */
    static constexpr std::int32_t kErrorMalformed = 9;

    /** The fade record of one layer slot. */
    struct LayerFade
    {
        /** 1 while the layer fades out. */
        std::int32_t fading = 0;
        /** Blocks left in the fade; -1 when idle. */
        std::int32_t stepsLeft = -1;
        /** Gain lost per block during a fade. */
        double step = 0.0;
        /** One block of 256 doubles per output channel while the voice is active; a fading
            layer's Output renders into them. Owned. */
        double* scratch[kMaxOutputChannels] = {};
    };

    /** A voice of the engine whose attributes are given (not owned, must outlive the voice):
        every layer PS_STOPPED and empty, idle fades, empty names. */
    explicit VLPolyPatch(VLRenderEngineAttributes* attributes);
    /** A copy of every layer (nodes, routes, execution lists, states, fades, names), with
        layer and scratch blocks of its own holding the same samples; inactive like every
        network copy. */
    VLPolyPatch(const VLPolyPatch& other);
    VLPolyPatch& operator=(const VLPolyPatch&) = delete;
    /** Disables every layer, deactivates the network and frees the scratch blocks. */
    ~VLPolyPatch() override;

    // VLObject

    /** Resets every node and route, clears every layer's buffers and ends any fade (a fading
        layer stops), bufferHalf := 0. Audio thread or engine lock. */
    void reset() override;
    /** reset, but the given layer (one that a load is filling on another thread; -1 for
        none) is left untouched: its nodes, buffers and fade. Audio thread or engine lock. */
    void resetExcept(std::int32_t untouchedLayer);
    /** The network's setActive, then saveLayerStates (active). Engine lock. */
    void setActive(bool active) override;

    // VLNetwork

    /** Frees the layer block and unbinds the descriptors; when enabling a layer that has an
        execution list, allocates a zeroed block for it and binds every descriptor's inputs
        and outputs; then activates or deactivates the layer's nodes and routes. */
    void setPartActive(std::int32_t layer, bool enable) override;
    /** Deletes the layer's nodes and routes, forgets its Output, idles its fade, empties its
        names and descriptions and disables it. */
    void clearPart(std::int32_t layer) override;
    /** A new VLPolyPatchInfo. */
    VLSmartPtr<VLNetworkInfo> createNetworkInfo() override;
    /** Exchanges everything of the two layers: nodes, routes, execution lists, states,
        blocks, Output indices, names, descriptions and fade records. Engine lock. */
    void swapParts(std::int32_t a, std::int32_t b) override;

    // The voice's own operations

    /** bufferHalf := 0; when deactivating, keeps the states; frees the scratch blocks; when
        activating, allocates them again and re-enables and restarts every layer that was
        running when the voice was deactivated. Engine lock. */
    virtual void saveLayerStates(bool active);
    /** Idles the layer's fade (a fading layer stops) and zeroes its block. */
    virtual void clearLayerBuffers(std::int32_t layer);
    /** Loads a patch into the layer from a VLDataBlock holding a serialised chunk file or
        from a VLRiffPacker tree: 1, or 14 when there is no object, it is of another type,
        its bytes are no valid chunk tree (bytes written with their checksum must match it)
        or loadPatchRiff fails (the layer is then empty). */
    virtual std::int32_t loadLayer(VLSmartPtr<VLObject> object, std::int32_t layer);
    /** After the layer's execution list is in place: enables the layer (when the voice is
        active, or always when it has no list) and makes a pending parameter assignment. */
    virtual void prepareLayer(std::int32_t layer);
    /** Makes sure the Output is fed (routing a candidate into it when nothing is), builds the
        execution list with at least `minimum` nodes from `start`, enables and prepares the
        layer and, with assign, assigns the parameters. True when the list was built. */
    virtual bool buildLayerExecution(std::int32_t layer, std::int32_t start, std::int32_t minimum,
                                     bool assign);
    /** Binds the patch parameters 0, 1, 2, ... to the flagged inputs of scale 0.05 or more,
        last descriptor first; unbinds inputs of a smaller scale. */
    virtual void assignLayerParameters(std::int32_t layer);
    /** The layer as a "ptch" tree; null when the layer has no nodes. */
    virtual VLSmartPtr<VLRiffPacker> saveLayerPatch(std::int32_t layer);
    /** True when the layer has at least one node. */
    virtual bool isLayerLoaded(std::int32_t layer) const;
    /** Renders one block of at most 256 frames: every running layer's operators in list
        order, Input operators reading the given input blocks, Output operators adding into
        the given output blocks (through the fade ramp while fading); then flips bufferHalf.
        With unwritten null, the output blocks are never cleared here. With *unwritten true,
        the blocks hold nothing yet (not even zeros): the first Output writes them as if they
        had been cleared, and *unwritten turns false once any layer has written them. Audio
        thread, engine lock; allocates nothing. */
    virtual void render(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        bool* unwritten = nullptr);
    /** How renderStreaming went. */
    enum class Streamed
    {
        /** Nothing rendered: the layers do not allow it. */
        kNothing,
        /** The block rendered; the filters are the caller's to run. */
        kWithoutFilters,
        /** The block rendered and filtered into the sums. */
        kWithFilters
    };
    /** render into blocks that hold nothing yet (*unwritten true), with the part's twin DC
        filters (VLMonoTail::twins) run over the two blocks and mixed into the two `sums`
        (written as cleared blocks at the steady `sumGain`): the bits of render followed by the
        filters' pair run (VLDcFilter::processPairWith, mixing each frame), computed faster
        where the block allows. When exactly one layer runs, not fading, and
        its Output mixes only the mono input that a biquad writes just before it (alone, or at
        the end of a tone chain), the Output's way out and the filters ride in the biquad's
        loop (VLMonoTail): the filters' recursion runs beside the biquad's. kNothing, having
        rendered nothing, when the layers do not allow it (frames not a whole number of
        limiter blocks, another layer running, another kind of operator before the Output):
        the caller then renders as usual. kWithoutFilters when the block had to take the usual
        way after all (a panned group adds something, the channels are limited apart): the
        caller runs the filters. blocksRead: whether anything reads `outputs` once the voice
        has run (a meter, a tap); where nothing does, the way out in the biquad's loop writes
        only the sums. Audio thread, engine lock; allocates nothing. */
    /** Whether some bound layer may stream (has a biquad feeding its Output alone): when
        none has, renderStreaming never streams. Audio thread. */
    bool hasStreamingLayer() const { return streamingLayers.load(std::memory_order_relaxed) > 0; }
    Streamed renderStreaming(std::int32_t inputCount, const double* const* inputs,
                             std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                             bool* unwritten, VLDcFilter& leftFilter, VLDcFilter& rightFilter,
                             double* const* sums, double sumGain, bool blocksRead);
    /** setTapsEnabled on every operator of every layer. */
    virtual void setMonitoring(bool enabled);
    /** noteOn on every operator of every running layer. Audio thread. */
    virtual void noteOn(std::int32_t note, double velocity);
    /** The part's "Pitch" value (not owned). */
    virtual void setPitchValue(VLControlValue* value);
    /** The part's layer-fade values (not owned); kept for the part. */
    virtual void setLayerFadeValues(VLVector<VLControlValue*>* values);
    /** The part's parameter values (not owned); their count is the number of patch
        parameters the voice works with. */
    virtual void setParameterValues(VLVector<VLControlValue*>* values);
    /** True when an operator input of a layer that is not stopped, the last layer slot left
        out, is bound to the parameter. */
    virtual bool isParameterUsed(std::int32_t parameter) const;
    /** True when an operator input of the layer is bound to the parameter. */
    virtual bool layerUsesParameter(std::int32_t layer, std::int32_t parameter) const;
    /** Renumbers the layer's parameter bindings to 0, 1, 2, ... in their former order. */
    virtual void renumberLayerParameters(std::int32_t layer);
    /** releaseNote on every operator of every layer that is not stopped, but the given one
        (a layer a load is filling on another thread; -1 for none). Audio thread. */
    virtual void releaseNote(std::int32_t untouchedLayer = -1);
    /** False when an operator of a layer that is not stopped (nor the given one) and has an
        execution list is not finished. Audio thread. */
    virtual bool isFinished(std::int32_t untouchedLayer = -1);
    /** Loads a "ptch" tree into the layer: 1, or 14 (the layer left empty, the error message
        written to standard output). */
    virtual std::int32_t loadPatchRiff(VLSmartPtr<VLRiffPacker> patch, std::int32_t layer);

    // Not virtual

    /** Every layer slot that holds an execution list goes back to PS_RUNNING (a recycled
        voice), but the given layer (one that a load is filling; -1 for none); empty layers
        stay stopped. Engine lock. */
    void resetVoice(std::int32_t untouchedLayer = -1);
    /** resetLevel on every operator of the layer: its output stage plays at full level from
        the next block instead of rising from silence, as after the start of a note. Engine
        lock. */
    void resetLayerLevel(std::int32_t layer);
    /** Starts the layer at full level, or fades it out over fadeSteps blocks, or stops it at
        once (fadeSteps 0 or negative). A second fade shortens the first and carries its gain
        on; a fade asked of a layer that is not running only marks it stopped; a layer
        without execution list only becomes PS_STOPPED. Engine lock. */
    void setLayerRunning(std::int32_t layer, std::int32_t fadeSteps, bool start);
    /** The layer's Output node index, -1 when none. */
    std::int32_t findOutputOperator(std::int32_t layer) const;
    /** Sets a parameter of the layer's operator with that object id: type 1 real (a double at
        value), 2 integer and 3 choice (an int32), 4 bool (a byte), 6 value list and 7
        breakpoints (the count an int32 at value, the items the data block's doubles). The
        operator's answer; 1 when no operator has the id; 31 for another type; 17 for a null
        value or a data block too short for the count. */
    std::int32_t setOperatorValue(std::int32_t layer, std::int64_t operatorId,
                                  std::int32_t parameter, std::int32_t type, const void* value,
                                  VLSmartPtr<VLDataBlock> data);
    /** The Output working values of the first layer that is not stopped and has an Output;
        0.0 when none has. */
    double getPreCompressionVolume() const;
    double getCompressorRollOff() const;
    double getCompressorThreshold() const;
    /** Set on the Output of every layer that is not stopped. */
    void setPreCompressionVolume(double value);
    void setCompressorRollOff(double value);
    void setCompressorThreshold(double value);
    /** clearPart (layer). */
    void clearLayer(std::int32_t layer);
    /** A new copy of the layer's name or description of the parameter; null for an index
        not below 16 or a layer outside the slots. */
    VLSmartPtr<VLString> getParameterName(std::int32_t layer, std::int32_t parameter) const;
    VLSmartPtr<VLString> getParameterDescription(std::int32_t layer, std::int32_t parameter) const;

    /** The layer's state; PS_STOPPED outside the slots. Any thread. */
    PATCH_STATE_t getLayerState(std::int32_t layer) const;
    /** A copy of the layer's fade record (idle outside the slots). Engine lock. */
    LayerFade getLayerFade(std::int32_t layer) const;
    /** The half the next block writes (0 or 1). */
    std::int32_t getBufferHalf() const { return bufferHalf; }
    /** The layer block (null while disabled) and its size in doubles. */
    const double* getLayerBlock(std::int32_t layer) const;
    std::int32_t getLayerBlockSize(std::int32_t layer) const;
    /** The pending parameter assignment flag read from a patch. */
    std::int32_t getAutoAssignPending() const { return autoAssignPending; }
    VLRenderEngineAttributes* getAttributes() const { return attributes; }
    std::int32_t getLayerSlotCount() const { return layerCount; }

    /** Folds a stored index into 0 .. count - 1 the way the patch form does: past the top it
        wraps to the bottom, below the bottom to the top, the most negative int32 counts as
        0; with count 1 the answer is 0 (with count 0 it lies in -1 .. 0). */
    static std::int32_t foldIndex(std::int32_t value, std::int32_t count);

private:
    /** One operator of a layer's render order, resolved when the layer is enabled. */
    struct RenderStep
    {
        VLOpExecDesc* descriptor = nullptr;
        VLOperator* op = nullptr;
        /** The operator as an Output, for Output steps that are one. */
        VLOpOutput* output = nullptr;
        /** 0 plain, 1 Input, 2 Output, 3 the end of a tone chain. */
        std::int32_t role = 0;
        /** The chain, for a chain's step. */
        VLToneChain* chain = nullptr;
    };

    struct LayerTexts
    {
        VLString names[kParameterTextCount];
        VLString descriptions[kParameterTextCount];
    };

    struct Layer
    {
        /** Engine lock or render. */
        LayerFade fade;
        double* block = nullptr;
        std::int32_t blockSize = 0;
        /** The fill record of each half of the block, two per buffer id (null for a buffer id
            more than one port writes); forgotten whenever the block is cleared or bound. */
        std::vector<VLBlockFill> fills;
        std::int32_t outputIndex = -1;
        std::unique_ptr<LayerTexts> texts;
        /** The execution list the steps were bound from; render runs the steps only while it
            is still the layer's list. */
        VLSmartPtr<VLNetworkInfo> boundList;
        std::vector<RenderStep> steps;
        /** The tone chains of the steps (VLToneChain), bound with them. */
        std::vector<VLToneChain> chains;
        /** The biquad that feeds the Output at the end of the steps, alone or at the end of a
            tone chain, when the Output hears nothing else: its loop may carry the Output's
            way out (renderStreaming). Found when the steps are bound; null otherwise. */
        VLOpBiquad* streamFilter = nullptr;
    };

    bool isLayer(std::int32_t layer) const { return layer >= 0 && layer < layerCount; }
    /** Whether the audio thread may look past the layer's state: not stopped and not the
        layer another thread is loading. */
    bool isLayerPlayable(std::int32_t layer, std::int32_t untouchedLayer) const;
    void connectLayerBuffers(std::int32_t layer, bool connect);
    /** Runs each tone chain of the layer's steps as one step, in its biquad's place. */
    static void joinToneChains(Layer& state);
    /** The layer's streamFilter, from its bound steps. */
    static VLOpBiquad* findStreamFilter(const Layer& state);
    void attachControlValues(std::int32_t layer);
    void endFade(Layer& layer);
    /** The state of that layer. */
    std::atomic<PATCH_STATE_t>& stateOf(const Layer& layer) const
    {
        return states[&layer - layers.get()];
    }
    void renderLayer(std::int32_t index, std::int32_t inputCount, const double* const* inputs,
                     std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                     bool* unwritten);
    /** One step of a layer's render order, as render runs it. */
    void runStep(Layer& layer, const RenderStep& step, std::int32_t inputCount,
                 const double* const* inputs, std::int32_t outputCount, double* const* outputs,
                 std::int32_t frames, bool* unwritten);
    void mixFade(Layer& layer, const RenderStep& step, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames);
    void loadPatchNodes(const VLRiffPacker& patch, std::int32_t layer);
    void readTexts(const VLRiffPacker& patch, std::int32_t listId, std::int32_t itemId,
                   VLString* texts, std::int32_t maxLength);
    bool anyInputUses(std::int32_t layer, std::int32_t parameter) const;
    void rebindInputs(std::int32_t layer, std::int32_t from, std::int32_t to);
    VLOpOutput* outputOf(std::int32_t layer) const;
    /** The working value of the first layer's Output (0.0 when none), and a setter called on
        every layer's Output. */
    double readFirstOutput(double (VLOpOutput::*get)() const) const;
    void writeEveryOutput(void (VLOpOutput::*set)(double), double value);
    std::int32_t parameterCount() const;
    /** Scratch blocks per layer: the engine's output channels, at most kMaxOutputChannels. */
    std::int32_t scratchChannelCount() const;
    void freeScratch();
    /** Inputs and outputs of one node, for the bounds of the patch form and the bindings. */
    static std::int32_t inputsOf(const VLNetNode& node)
    {
        return node.getPortCount(VLNetNode::kInputPort);
    }
    static std::int32_t outputsOf(const VLNetNode& node)
    {
        return node.getPortCount(VLNetNode::kOutputPort);
    }

    VLRenderEngineAttributes* attributes = nullptr;
    /** Bound layers whose streamFilter is set. The event thread binds the spare layer while
        the audio thread reads the count: a hint that the audio thread checks against the
        layers it renders, so the count alone needs to be whole. */
    std::atomic<std::int32_t> streamingLayers{0};
    std::int32_t layerCount = 0;
    std::unique_ptr<Layer[]> layers;
    /** The state of each layer (PS_STOPPED at first). Read on any thread; written under the
        engine lock or by render. Kept apart from the layers, side by side: a block reads
        every layer's state, and one cache line then holds them all. */
    std::unique_ptr<std::atomic<PATCH_STATE_t>[]> states;
    std::vector<PATCH_STATE_t> savedStates;
    VLControlValue* pitchValue = nullptr;
    VLVector<VLControlValue*>* layerFadeValues = nullptr;
    VLVector<VLControlValue*>* parameterValues = nullptr;
    std::int32_t autoAssignPending = 0;
    std::int32_t bufferHalf = 0;
};

} // namespace velmora
