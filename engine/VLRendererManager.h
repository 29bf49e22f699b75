#pragma once

#include "foundation/VLEventHandler.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLControlManager;
class VLPatchRenderer;
class VLRenderEngineAttributes;

/** Called when the part list changed: (context, 0, 0, 0). */
using VLPartListListener = void (*)(void* context, long, long, long);

/** The parts of an engine and their mix.

    Keeps up to 16 part slots (a part keeps its slot while it exists; a removed part frees
    its slot for the next one), renders every active and enabled part for each internal
    block of the engine and adds it into the engine's output blocks with a linear gain ramp
    from the gain of the previous block to the part's "Volume" control value. Per-part
    requests from the engine's services are forwarded by part id (the part's object id); an
    id that is in no slot makes them do nothing and answer 0, false, an empty chunk or 12.

    Gain: a part is mixed at the current value of the control value it holds as its volume
    (read through the part's own pointer, never by taking and dropping a use of the value
    on the audio thread, which could reset the slot when the part had let go of it), 1.0
    while it holds none. A new or reset part fades in from silence over its first block.

    Threads and locks:
    - render: audio thread, engine lock held, allocation-free.
    - createPart, removePart, removeAllParts, removeAllPartsUnlocked and setActive change
      the slots that render walks: the caller holds the engine lock (removeAllParts and the
      engine-level services take it themselves where the engine says so).
    - Note and voice requests change voice records the render walks: the audio thread
      (category-4 events) or the engine lock.
    - The per-part queries read values that change only under the engine lock. */
class VLRendererManager : public VLEventHandler
{
public:
    static constexpr std::int32_t kMaxParts = 16;
    static constexpr std::int32_t kMaxOutputChannels = 8;
    static constexpr std::int32_t kMaxInputChannels = 4;

    static constexpr std::int32_t kResultDone = 1;
    static constexpr std::int32_t kResultAbsentPart = 12;
    static constexpr std::int32_t kResultPartEnabled = 19;

    /** An empty manager, registered as a child of the parent handler. Attributes and control
        manager are not owned. */
    VLRendererManager(VLEventHandler* parent, VLRenderEngineAttributes* attributes,
                      VLControlManager* controls);
    /** Makes itself and every part inactive, deletes the parts, frees the scratch. */
    ~VLRendererManager() override;

    VLRendererManager(const VLRendererManager&) = delete;
    VLRendererManager& operator=(const VLRendererManager&) = delete;

    /** Never cloned: null. */
    VLObject* clone() const override { return nullptr; }
    /** "VLRendererManager". */
    const char* getClassName() const override;

    /** Every part, last slot first, is reset; every last gain 0; the mixer scratch zeroed. */
    void reset() override;
    /** Frees the scratch (switching the parts' voices off), then every part, last slot
        first, takes the state; every last gain 0. Engine lock held. */
    void setActive(bool active) override;
    /** Part events are handled in a later layer; here everything goes to the default
        handling (every part, which ignores engine events). */
    std::int32_t handleEvent(VLEvent* event) override;
    /** Message 0 calls the part-list listeners. */
    void handleThreadMessage(std::int32_t messageId) override;

    /** Frees the mixer scratch and the pointer tables; when on, allocates one block of 256
        doubles per output channel and points the scratch, discard and silent tables. Then
        every part, last slot first, switches its voices on or off; every last gain 0.
        Engine lock held (the engine does this when it starts or stops running). */
    virtual void setupScratchBuffers(bool on);

    /** A new part (maximum polyphony; saved in full presets when included; given id: its
        object id unless 0), in the first free slot, active; with notify the part-list
        listeners are called. Returns the part's id. Does not check the maximum of 16 (the
        engine does). Engine lock held. */
    virtual std::int64_t createPart(std::int32_t maxPolyphony, bool includedInPreset,
                                    std::int64_t givenId, bool notify);
    /** Removes and deletes the part (inactive first); its slot and last gain are freed. An
        absent id does nothing. Engine lock held. */
    virtual void removePart(std::int64_t partId, bool notify);
    /** Every part, with notification. Takes the engine lock. */
    virtual void removeAllParts();
    /** Every part, last slot first; the caller holds the engine lock. */
    virtual void removeAllPartsUnlocked(bool notify);

    virtual std::int32_t getPartCount() const;
    virtual std::int32_t getMaxPartCount() const { return kMaxParts; }
    /** Id of the n-th occupied slot, 0 when there is none. */
    virtual std::int64_t getPartIdAt(std::int32_t n) const;
    virtual bool hasPart(std::int64_t partId) const;
    /** Slot index of the part, -1 when absent. */
    virtual std::int32_t indexOfPart(std::int64_t partId) const;
    /** The part in slot i, or null. */
    VLPatchRenderer* getPartInSlot(std::int32_t slot) const;
    /** The part with the id, or null. */
    VLPatchRenderer* findPart(std::int64_t partId) const;

    /** Mixes one block: zeroes the outputs, then for each slot from the last to the first
        renders the active, enabled part into the mixer scratch (the discard blocks when the
        part's alternate output is on; silent inputs when its inputs are silenced) and adds
        the scratch with a ramp from the slot's last gain to the part's volume. frames is at
        most 256; channel counts are cut to 4 inputs and 8 outputs. Audio thread. */
    virtual void render(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        void* flag);
    /** Renders a part that is not enabled on its own into the given blocks: 12 absent, 19
        enabled (render mixes it), else 1. */
    virtual std::int32_t renderPart(std::int64_t partId, std::int32_t inputCount,
                                    const double* const* inputs, std::int32_t outputCount,
                                    double* const* outputs, std::int32_t frames, void* flag);

    virtual std::uint16_t getPartActivatorValueId(std::int64_t partId) const;
    virtual std::uint16_t getPartVolumeValueId(std::int64_t partId) const;
    virtual std::uint16_t getPartLayerFadeValueId(std::int64_t partId, std::int32_t layer) const;
    virtual std::int32_t getPartParameterCount(std::int64_t partId) const;
    virtual std::uint16_t getPartParameterValueId(std::int64_t partId, std::int32_t i) const;
    virtual bool isPartParameterUsed(std::int64_t partId, std::int32_t i) const;
    virtual void renumberPartSpareLayerParameters(std::int64_t partId);
    virtual void unmapPartSpareLayerControl(std::int64_t partId, std::int32_t controlIndex);
    /** Every part, last slot first, drops its voices. */
    virtual void stopAllVoices();
    virtual bool isPartLayerLoaded(std::int64_t partId, std::int32_t layer) const;
    virtual void noteOn(std::int64_t partId, std::int32_t note, double velocity);
    virtual void noteOff(std::int64_t partId, std::int32_t note, double velocity);
    virtual void triggerPart(std::int64_t partId);
    virtual void stopPartVoices(std::int64_t partId);
    /** Every part, first slot first. */
    virtual void noteOnAll(std::int32_t note, double velocity);
    /** Every part, first slot first, velocity 0. */
    virtual void noteOffAll(std::int32_t note);
    virtual void setPartMonitoring(std::int64_t partId, bool on);
    virtual void resetPart(std::int64_t partId);
    /** Every part, last slot first, and every last gain 0. */
    virtual void resetAllParts();
    virtual std::int32_t getPartMaxPolyphony(std::int64_t partId) const;
    virtual void setPartMode(std::int64_t partId, std::int32_t mode);
    virtual std::int32_t getPartMode(std::int64_t partId) const;
    virtual std::int32_t getActiveVoiceCount(std::int64_t partId) const;
    /** False when the part is absent, the layer is empty or has no name. */
    virtual bool getPartLayerInfo(std::int64_t partId, std::int32_t layer, VLString& name,
                                  std::int32_t& operatorCount) const;
    /** The layer's "ptch" chunk; empty for id 0, a negative layer, an absent part or a layer
        past the part's layer count. */
    virtual VLSmartPtr<VLRiffPacker> savePartLayer(std::int64_t partId, std::int32_t layer);
    /** 12 absent part; 1 for a layer past the count; else the part's load result. */
    virtual std::int32_t loadPartLayer(std::int64_t partId, std::int32_t layer,
                                       VLSmartPtr<VLObject> chunk);
    /** 12 absent part; 1 for a layer past the count; else the part's clear (with notify). */
    virtual std::int32_t clearPartLayer(std::int64_t partId, std::int32_t layer);

    /** Frames the running patches of the enabled parts delay their input by (the largest). */
    std::int32_t getLatencyFrames() const;

    /** The part-list listeners: kept and called in order with (context, 0, 0, 0). */
    void addPartListListener(VLPartListListener function, void* context);
    void notifyPartListListeners();

    /** The gain slot i was mixed at last (0.0 for a free slot). */
    double getLastGain(std::int32_t slot) const { return lastGains.itemAt(slot); }
    VLControlManager* getControlManager() const { return controls; }
    VLRenderEngineAttributes* getAttributes() const { return attributes; }

private:
    VLPatchRenderer* partForQuery(std::int64_t partId) const;
    std::int32_t firstFreeSlot() const;

    VLVector<VLPatchRenderer*> slots;
    VLVector<double> lastGains;
    VLControlManager* controls;
    VLVector<VLPartListListener> listenerFunctions;
    VLVector<void*> listenerContexts;
    std::unique_ptr<double[]> mixerScratch;
    std::int32_t mixerScratchSize = 0;
    double* scratchOutputs[kMaxOutputChannels] = {};
    const double* silentInputs[kMaxInputChannels] = {};
    double* discardOutputs[kMaxOutputChannels] = {};
    VLRenderEngineAttributes* attributes;
};

} // namespace velmora
