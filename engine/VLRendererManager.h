#pragma once

#include "engine/VLResultCodes.h"
#include "engine/VLPatchRenderer.h"
#include "foundation/VLEventHandler.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora
{

class VLControlManager;
class VLDataBlock;
class VLEvent;
class VLPolyPatch_proxy;
class VLRenderEngineAttributes;

/** Called when the part list changed: (context, 0, 0, 0). */
using VLPartListListener = void (*)(void* context, long, long, long);

/** Called by removePart just before a part is deleted (engine lock held), so that whoever
    holds views into the part (the engine's patch accessors) can take them over. */
using VLPartRemovalListener = void (*)(void* context, VLPatchRenderer* part);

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
    while it holds none. A part's first block after it was created or the engine started
    running is mixed at its volume, with nothing to ramp from (an effect passes its input at
    full level from the first block); a part reset while it runs fades in from silence over
    its next block, as its voices start again from cleared state.

    Events (handleEvent): the part events 5 to 19 of the engine, decoded by type; an answer 3
    sends the event back to its queue for another pass. 5 loads a layer patch (payload: the
    "ptch" bytes or chunk; none clears the layer) and turns into 18, which finishes the switch
    pass by pass; 6 clears a layer; 7 loads a full preset ("rndm" chunk payload; a chunk with
    another root belongs to the other managers and is left alone); 8 to 17 forward to the
    part operations of their name; 19 sets an operator value on a part's first voice. A load
    or clear that finds the part busy (3, or 20: another load still switching) is retried,
    so loads posted back to back run in the order posted. The completion record of 5, 6, 7
    and 18 is called once, with the final answer, when the event ends.

    Full presets: saveFullPresetRiff writes the "rndm" form of the parts included in presets;
    loadFullPresetRiff recreates parts from one (see there).

    Threads and locks:
    - render: audio thread, engine lock held, allocation-free.
    - createPart, removePart, removeAllParts, removeAllPartsUnlocked and setActive change
      the slots that render walks: the caller holds the engine lock (removeAllParts and the
      engine-level services take it themselves where the engine says so).
    - Note and voice requests change voice records the render walks: the audio thread
      (category-4 events) or the engine lock.
    - The per-part queries read values that change only under the engine lock. */
class VLRendererManager final : public VLEventHandler, public VLResultCodes
{
public:
    static constexpr std::int32_t kMaxParts = 16;
    /** The last gain of a slot whose part has not been mixed since it was placed or since
        the engine started running (and of a free slot). */
    static constexpr double kUnmixedGain = -1.0;
    static constexpr std::int32_t kMaxOutputChannels = 8;
    static constexpr std::int32_t kMaxInputChannels = 4;

    /** Message ids of the part events the manager serves (see the class comment); the engine's
        services post them. */
    enum EventMessage : std::int32_t
    {
        kEventLoadLayer = 5,
        kEventClearLayer,
        kEventFullPreset,
        kEventTrigger,
        kEventStopVoices,
        kEventNoteOn,
        kEventNoteOff,
        kEventStopVoicesToo,
        kEventRemovePart,
        kEventStopAll,
        kEventResetPart,
        kEventResetAll,
        kEventSetMode,
        kEventFinishSwitch,
        kEventOperatorValue,
    };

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
        first, takes the state; every part unmixed. Engine lock held. */
    void setActive(bool active) override;
    /** The part events 5 to 19 (see the class comment); any other id goes to the default
        handling (every part, which ignores engine events). Category-4 events run on the audio
        thread under the engine lock; category-5 events on the event thread without it (types
        7 and 13 take it around the change of the part list). */
    std::int32_t handleEvent(VLEvent* event) override;
    /** Message 0 calls the part-list listeners. */
    void handleThreadMessage(std::int32_t messageId) override;

    /** Frees the mixer scratch and the pointer tables; when on, allocates one block of 256
        doubles per output channel and points the scratch, discard and silent tables. Then
        every part, last slot first, switches its voices on or off; every part unmixed.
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
    /** Every part, last slot first, and every last gain 0 (a part not yet mixed stays
        unmixed). Audio thread, engine lock. */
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
    /** 12 absent part; 8 for a layer past the count; else the part's load result. */
    virtual std::int32_t loadPartLayer(std::int64_t partId, std::int32_t layer,
                                       VLSmartPtr<VLObject> chunk);
    /** 12 absent part; 8 for a layer past the count; else the part's clear (with notify). */
    virtual std::int32_t clearPartLayer(std::int64_t partId, std::int32_t layer);

    // ---- Full-preset form ----

    /** The "rndm" form: a version record and one "rndr" per part included in presets, in
        slot order. Reads the layers under the parts' voice-list locks: event or message
        thread, never with the engine lock held, and not while parts are being removed. */
    virtual VLSmartPtr<VLRiffPacker> saveFullPresetRiff();
    /** Recreates parts from an "rndm" form (the caller has removed every part and holds the
        engine lock). Each "rndr" makes a part (polyphony 1 to kMaxPresetPolyphony, included in
        presets, no notification) with the stored id unless that id is 0 or taken, binds the
        stored control-value ids when the version record is present and not newer than 1.4.0,
        sets the mode (1 when none is stored) and loads the stored layers. 1 done (also for no
        "rndr"); 14 for a root other than "rndm", a missing or empty "subc" or "maxp", or a
        polyphony outside the range; 22 for more than 16 parts; else the failing layer load's
        code. A failure leaves none of the new parts. Finally thread message 0 is posted to
        category 5, so the part-list listeners hear of it on the event thread. */
    virtual std::int32_t loadFullPresetRiff(const VLSmartPtr<VLRiffPacker>& form);
    /** Largest polyphony a stored part may ask for. */
    static constexpr std::int32_t kMaxPresetPolyphony = 256;

    /** Internal blocks of 256 frames that cover a fade of the given seconds at the rate,
        rounded up (0 for no, negative or unusable times). */
    static std::int32_t fadeBlocksFor(double seconds, double sampleRate);

    // ---- Per-part services for the engine (12 for an absent part) ----

    /** The part's getSignalLevel: 1; 13 bad channel; 19 meters off. Any thread. */
    std::int32_t getPartSignalLevel(std::int64_t partId, std::int32_t channel, double* level);
    std::int32_t setPartMetering(std::int64_t partId, bool on);
    /** The part's data taps on its output: its result. Not the audio thread. */
    std::int32_t addDataTap(std::int64_t partId, VLPartDataTapFunction function, void* context);
    std::int32_t removeDataTap(std::int64_t partId, VLPartDataTapFunction function, void* context);
    /** The part's addPatchChangeListener (null clears): 1. Any thread. */
    std::int32_t addPatchChangeListener(std::int64_t partId, VLPatchChangeFunction function,
                                        void* context);
    /** The part's Output settings; the part takes its voice-list lock and then the engine
        lock, so the caller holds neither. */
    std::int32_t getPartPreCompressionVolume(std::int64_t partId, double* value);
    std::int32_t setPartPreCompressionVolume(std::int64_t partId, double value);
    std::int32_t getPartCompressorRollOff(std::int64_t partId, double* value);
    std::int32_t setPartCompressorRollOff(std::int64_t partId, double value);
    std::int32_t getPartCompressorThreshold(std::int64_t partId, double* value);
    std::int32_t setPartCompressorThreshold(std::int64_t partId, double value);
    /** The part's setOperatorValue on its first voice. Voice-list lock. */
    std::int32_t setPartOperatorValue(std::int64_t partId, std::int64_t operatorId,
                                      std::int32_t layer, std::int32_t parameter, std::int32_t type,
                                      const void* value, VLSmartPtr<VLDataBlock> data);
    /** The proxy that a part, asked in slot order, published under the id, marked in use;
        null when none. partIdOut (may be null) gets the owning part's id. */
    VLPolyPatch_proxy* acquirePatchProxy(std::int64_t proxyId, std::int64_t* partIdOut = nullptr);
    /** One use of the proxy dropped by the first part, in slot order, that knows it; false
        when none does. */
    bool releasePatchProxy(std::int64_t proxyId);

    /** The one removal listener (null: none). */
    void setPartRemovalListener(VLPartRemovalListener function, void* context);

    /** Frames the running patches of the enabled parts delay their input by (the largest). */
    std::int32_t getLatencyFrames() const;
    /** True when an active, enabled part plays a patch (VLPatchRenderer::isPlayingPatch).
        Audio thread or engine lock. */
    bool isAnyPartPlaying() const;

    /** The part-list listeners: kept and called in order with (context, 0, 0, 0). */
    void addPartListListener(VLPartListListener function, void* context);
    void notifyPartListListeners();

    /** A serial for a load about to be posted (event 5, long 1), larger than every earlier
        one. A load that must wait and meets a queued load of the same part and layer with a
        larger serial is superseded: it ends with 9 (its completion called) and loads nothing, so the last
        load posted wins and those of one part run in the order posted. A load without a
        serial (0) is never superseded, and one that can begin at once is not either; a load
        older than one already begun is. Any thread, lock-free. */
    std::int64_t nextLoadSerial() { return postedLoads.fetch_add(1) + 1; }
    /** Waits until the event thread has taken up the load of that serial: begun (the new
        patch plays from the next block on), refused, or given way to a newer load. True when
        it has, false once `milliseconds` have passed. Any thread but the event thread. */
    bool waitForLoadTakenUp(std::int64_t serial, std::int32_t milliseconds);

    /** The gain slot i was mixed at last, kUnmixedGain before its part's first block. */
    double getLastGain(std::int32_t slot) const { return lastGains.itemAt(slot); }
    VLControlManager* getControlManager() const { return controls; }
    VLRenderEngineAttributes* getAttributes() const { return attributes; }

private:
    VLPatchRenderer* partForQuery(std::int64_t partId) const;
    std::int32_t firstFreeSlot() const;
    void removeSlot(std::int32_t slot, bool notify);
    std::int32_t handleLoadLayer(VLEvent* event);
    /** Records that the event thread is done waiting on the load of that serial, and wakes
        whoever waits for it. Event thread. */
    void markLoadTakenUp(std::int64_t serial);
    bool isLoadSuperseded(const VLEvent& event) const;
    std::int32_t handleClearLayer(VLEvent* event);
    std::int32_t handleFullPreset(VLEvent* event);
    std::int32_t handleFinishSwitch(VLEvent* event);
    std::int32_t handleOperatorValue(VLEvent* event);
    std::int32_t handleRemovePart(VLEvent* event);
    /** Places a part in the first free slot, not mixed yet. Engine lock. */
    void placePart(VLPatchRenderer* part);
    /** Makes the parts of an "rndm" form, active but in no slot, into built: 1, or the
        failure code of loadFullPresetRiff with nothing built. No lock needed: no other
        thread sees a part before it is placed. */
    std::int32_t buildPresetParts(const VLSmartPtr<VLRiffPacker>& form,
                                  std::vector<VLPatchRenderer*>& built);
    std::int32_t loadPresetPart(const VLRiffPacker& rndr, bool applyIds,
                                std::vector<VLPatchRenderer*>& built);

    VLVector<VLPatchRenderer*> slots;
    VLVector<double> lastGains;
    VLControlManager* controls;
    VLVector<VLPartListListener> listenerFunctions;
    VLVector<void*> listenerContexts;
    VLPartRemovalListener removalListener = nullptr;
    void* removalContext = nullptr;
    std::unique_ptr<double[]> mixerScratch;
    std::int32_t mixerScratchSize = 0;
    double* scratchOutputs[kMaxOutputChannels] = {};
    const double* silentInputs[kMaxInputChannels] = {};
    double* discardOutputs[kMaxOutputChannels] = {};
    VLRenderEngineAttributes* attributes;
    std::atomic<std::int64_t> postedLoads{0};
    /** The serial of the newest load begun on each (part, layer). Event thread only. */
    std::map<std::pair<std::int64_t, std::int32_t>, std::int64_t> startedLoads;
    /** The largest serial taken up (markLoadTakenUp), under its own lock. */
    std::mutex takenUpLock;
    std::condition_variable takenUpChanged;
    std::int64_t takenUpLoads = 0;
};

} // namespace velmora
