#pragma once

#include "engine/VLRendererPartDesc.h"
#include "engine/VLResultCodes.h"
#include "foundation/VLEventHandler.h"
#include "foundation/VLList.h"
#include "foundation/VLLocker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLSpinLock.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"
#include "network/VLOperator.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velmora
{

class VLControlManager;
class VLControlValue;
class VLDataBlock;
class VLDcFilter;
struct VLPartMix;
class VLPolyPatch;
class VLPolyPatch_proxy;
class VLRenderEngineAttributes;
class VLRiffPacker;

/** A part's data tap: (context, part id, null, null, the block's samples, frame count × 8).
    The same form as an operator's data tap, so one display callback serves both. */
using VLPartDataTapFunction = VLDataTapFunction;

/** A patch-change listener: (context, part id, proxy id or 0, 0). Called on the thread that
    finishes a patch switch (the event thread). */
using VLPatchChangeFunction = void (*)(void* context, std::int64_t partId, std::int64_t proxyId,
                                       std::int32_t reserved);

/** One instrument slot of the render engine: a fixed pool of voices that all hold the same
    layer networks, the records of the voices that sound, a DC filter per output channel, the
    part's control values, peak meters, data taps and patch loading with a cross-fade.

    Voices and records. The pool holds `maximum polyphony` voices (at least 1), made at
    construction; each voice has one record (VLRendererPartDesc) made with it, which every
    note of that voice reuses. Idle voices sit on a stack (last in, first out; 0, 1, ... at
    construction, so the first note takes the highest index). The sounding records are kept
    oldest first, in storage reserved for the whole pool, so notes and rendering allocate
    nothing. Modes: 1 (at construction) one free-running voice that triggerVoice starts and
    notes retrigger; 3 polyphonic, each voice released after its first block; any other value
    polyphonic, released by note-off.

    Layers. Each voice has `layer slots` layers (4): 0..2 are usable, 3 is the spare that a
    new patch is loaded into while the old one keeps sounding. A layer runs when its state is
    not PS_STOPPED in at least one voice (a fading layer runs). "All layers" (a negative
    index) means 0..2.

    Patch loading. loadPatch loads a "ptch" payload into the spare layer of every voice,
    swaps it with the target layer, starts the new patch and fades the old one (now in the
    spare) out over one internal block when the part is enabled and sounds, else stops it at
    once. A patch that comes while no layer runs (into a silent part) starts its output stage
    at full level; one that takes over from a running layer lets its output stage rise over
    its rise time, the fade-in half of the cross-fade. switchToLoadedPatch is called again
    (by the renderer manager's events, one pass every 100 ms) until the old patch has
    stopped, then the old patch is deleted and the patch-change listeners are told, once,
    with a fresh proxy of the new layer. Only a rendered block plays a fade: when no block
    has been rendered for kUnrenderedFadeMilliseconds while the old patch fades (a host that
    shows the window but does not play, a suspended instance), a pass stops it at once,
    unheard, and the new patch's output stage stands at full level for the next block, which
    starts a render. Whether a load is in progress is the part's own state (the load target); the
    load lock is held only inside one call, never between passes. Deactivation (setActive(false)),
    setVoicesActive(false) and destruction abandon a load in progress: the old patch is
    stopped at once and removed from the spare layer, the load target is cleared, no listener
    is told, and the next load starts afresh.

    Result codes: 1 done; 2 switching, call switchToLoadedPatch again later; 3 busy (the spare
    layer still sounds, or another thread is inside a load pass), try again later; 4 the layer
    still runs, stop it first; 6 nothing to remove (data taps); 8 not a usable layer; 13 a
    meter channel out of range; 19 no load in progress, or meters off; 20 a load is already in
    progress; 21 events are not handled by a part; 31 an unknown switch state.

    Locks, in the only order in which they nest: the load lock, then the voice-list lock, then
    the engine lock (the attributes'). The patch-change listener of the main window takes its
    accessor lock and then the engine lock while the load lock is held. The proxy list and the
    listener list have small leaf locks of their own that are never held while another lock is
    taken or a listener runs.
    - The load lock (recursive) is held by one load, switch or clear call from start to end,
      and tried by clearLayer and buildProxy.
    - The voice-list lock (recursive) is held while the voices' layer networks are loaded,
      swapped, cleared, edited, read or written as patches; the audio thread never takes it.
      Every operation documented "voice-list lock" waits for it and therefore must not be
      called by a thread that holds the engine lock, unless no other thread can be using the
      part (the full-preset loader's freshly made part).
    - The engine lock is taken briefly around every step that changes what the audio thread
      renders: the layer swap, starting, fading and stopping layers, resetting the DC filters.
      Layer states are read through atomics.

    Threads:
    - render: audio thread, engine lock held; allocates nothing, never waits (taps and
      meters are lock-free).
    - noteOn, noteOff, triggerVoice, stopAllVoices, setMode, reset, setVoicesActive,
      setActive, the bind operations and bindVolumeValue: audio thread or engine lock held.
    - loadPatch, beginLoad, switchToLoadedPatch, clearLayer, setLayerRunning(FromEvent),
      notifyPatchChange, buildProxy, renumberSpareLayerParameters, unmapSpareLayerControl:
      event thread (or any non-audio thread) without the engine lock.
    - acquireProxy, releaseProxy, addPatchChangeListener, addDataTap, removeDataTap,
      getSignalLevel, setMetering, the flag and id getters: any thread.

    A part cannot be copied: clone answers null (it would have to own voices, filters and
    locks of its own, and nothing needs a copy). */
class VLPatchRenderer : public VLEventHandler, public VLResultCodes
{
public:
    /** Most output channels with data-tap lists and meters. */
    static constexpr std::int32_t kMaxTapChannels = 8;

    /** Switch states. */
    static constexpr std::int32_t kSwitchIdle = 0;
    static constexpr std::int32_t kSwitchFading = 1;
    static constexpr std::int32_t kSwitchFinishing = 4;
    /** How long a fading switch waits for a block before it stops the old patch at once:
        longer than any host block lasts. */
    static constexpr int kUnrenderedFadeMilliseconds = 300;

    /** Modes. */
    static constexpr std::int32_t kModeFreeRunning = 1;
    static constexpr std::int32_t kModeOneBlock = 3;

    /** A part of the engine whose attributes and control manager are given (neither owned;
        both outlive the part): maximum polyphony voices (at least 1), all idle, mode 1,
        enabled, listeners enabled, inactive, no DC filters yet, no control values. Joins the
        parent's children when a parent is given. */
    VLPatchRenderer(VLEventHandler* parent, VLRenderEngineAttributes* attributes,
                    VLControlManager* controlManager, std::int32_t maxPolyphony);
    VLPatchRenderer(const VLPatchRenderer&) = delete;
    VLPatchRenderer& operator=(const VLPatchRenderer&) = delete;
    /** Abandons a load in progress, releases the control values as deactivation does, deletes
        the proxies it still owns (the engine detaches those of open accessors first), the
        voices (last to first) and the DC filters. Engine lock held by the caller, as for
        removal from the renderer manager. */
    ~VLPatchRenderer() override;

    // VLObject / VLEventHandler

    /** Null: a part is never copied. */
    VLObject* clone() const override;
    /** "VLPatchRenderer". */
    const char* getClassName() const override;
    /** VLPolyPatch::reset on every voice; while a load is in progress the spare layer, which
        the loading thread may be filling, is left alone. Audio thread or engine lock. */
    void reset() override;
    /** Creates the missing DC filters, (de)activates filters and voices, releases every
        control value and, when activating, takes 23 new ones ("Patch Activator", "Volume",
        "Pitch" stored as 0.5 = no bend, "Parameter 0".."Parameter 15", "Layer Fade 0".."Layer
        Fade 3") and hands them to the voices. Deactivating abandons a load in progress.
        Engine lock held. */
    void setActive(bool active) override;
    /** 21: parts take no engine events. */
    std::int32_t handleEvent(VLEvent* event) override;
    /** Nothing: a part needs no thread message. */
    void handleThreadMessage(std::int32_t messageId) override;

    // Voices, notes and rendering

    /** VLPolyPatch::saveLayerStates (active) on every voice; switching off abandons a load in
        progress first. Engine lock (the renderer manager calls it when the engine starts or
        stops running). */
    virtual void setVoicesActive(bool active);
    /** Renders one internal block: zeroes the outputs, renders the sounding voices (newest
        first) into them, frees finished voices, then per output channel the DC filter, the
        meter and the data taps. Channels beyond the attributes' output count or
        VLPolyPatch::kMaxOutputChannels are neither written nor read. Audio thread, engine lock
        held; allocates nothing. */
    virtual void render(std::int32_t inputChannelCount, const double* const* inputs,
                        std::int32_t outputChannelCount, double* const* outputs,
                        std::int32_t frames, void* reserved);
    /** render, then every channel of mix (the first mix.channels of outputs) mixed into the
        engine's blocks as VLPartMix::mixChannel would; channels the DC filters filter two at
        a time are mixed inside the filters' loop. Audio thread, engine lock held. */
    void renderMixing(std::int32_t inputChannelCount, const double* const* inputs,
                      std::int32_t outputChannelCount, double* const* outputs, std::int32_t frames,
                      const VLPartMix& mix);
    /** Mode 1 only: starts the single voice (note 0, velocity 1.0) unless a record exists or
        no voice is free. */
    virtual void triggerVoice();
    /** Drops every record (last to first), its voice back onto the free stack; the voices
        are not told. */
    virtual void stopAllVoices();
    virtual void setInputsSilenced(bool silenced);
    virtual void setAlternateOutput(bool alternate);
    virtual bool areInputsSilenced() const;
    virtual bool usesAlternateOutput() const;
    /** Layer slots - 1 (3): the spare is not counted. */
    virtual std::int32_t getLayerCount() const;
    virtual std::int32_t getMaxPolyphony() const;
    /** Listeners enabled := flag (gates data taps and patch-change listeners), and operator
        monitoring on every voice. Voice-list lock. */
    virtual void setMonitoring(bool enabled);

    // Patch loading and layers

    /** Layers 0..2 whose operator count in the first voice is above 0. Voice-list lock. */
    virtual std::int32_t getLoadedLayerCount();
    /** Loads a "ptch" payload (a VLDataBlock holding the chunk file, or a VLRiffPacker) into
        the layer: 8 for a layer outside 0..2; 20 while a load is in progress; 3 while the spare
        layer still sounds; otherwise the answer of switchToLoadedPatch (1 switched, 2 fading).
        A payload that a voice cannot load is logged under "LOAD" and leaves the target layer
        empty, switching and notifying as for a good one. Event thread; takes the load lock,
        the voice-list lock and, briefly, the engine lock. */
    virtual std::int32_t loadPatch(std::int32_t layer, VLSmartPtr<VLObject> payload);
    /** Clears the layer (negative: 0..2) in every voice when it no longer runs: 1; 4 when it
        still runs (with voice records; without, it is stopped at once first); 8 for a layer
        above 2; 3 while another thread is inside a load pass. Resets the DC filters when no
        layer holds operators afterwards. With notify the listeners of each cleared layer are
        told. Event thread; load lock, voice-list lock, briefly the engine lock. */
    virtual std::int32_t clearLayer(std::int32_t layer, bool notify);
    /** True when every voice holds a network in the layer. Voice-list lock. */
    virtual bool isLayerLoaded(std::int32_t layer);
    /** The first voice's layer as a "ptch" tree; null when empty or outside the slots.
        Voice-list lock. */
    virtual VLSmartPtr<VLRiffPacker> saveLayerPatch(std::int32_t layer);
    /** True when the layer runs in at least one voice (false outside the slots). Any
        thread, lock-free. */
    virtual bool isLayerRunning(std::int32_t layer) const;
    /** True when a voice that a record holds runs a layer (the spare's fading patch
        included): the part's render plays a patch. Audio thread or engine lock. */
    bool isPlayingPatch() const;
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const;
    virtual void setIncludedInPreset(bool included);
    virtual bool isIncludedInPreset() const;
    /** Audio thread or engine lock. */
    virtual void noteOn(std::int32_t note, double velocity);
    virtual void noteOff(std::int32_t note, double velocity);
    /** Number of voice records. Any thread (a snapshot). */
    virtual std::int32_t getActiveVoiceCount() const;
    /** Blocks so far whose DC filters ran inside the voice's loops (VLPolyPatch::
        renderStreaming) instead of after it. Audio thread or engine lock. */
    std::uint64_t getStreamedBlockCount() const { return streamedBlocks; }
    /** When index is 0, the mode is 1 and a record exists: the first record's note and
        velocity; otherwise the outputs are left alone. Always 1. Audio thread or engine
        lock. */
    virtual std::int32_t getMonoNote(std::int32_t index, std::int32_t* note, double* velocity);

    // Control bindings (audio thread or engine lock unless noted)

    virtual void bindLayerFadeValue(std::int32_t index, std::uint16_t id);
    /** The used flag of the parameter (false outside the entries). Any thread. */
    virtual bool isParameterUsed(std::int32_t index) const;
    /** Renumbers the spare layer's parameter bindings of the first voice to 0, 1, 2, ... and
        refreshes the used flags. Voice-list lock. */
    virtual void renumberSpareLayerParameters();
    /** Unbinds every operator input of the first voice's spare layer bound to the control
        index, then refreshes the used flags. Voice-list lock. */
    virtual void unmapSpareLayerControl(std::int32_t controlIndex);
    virtual void bindParameterValue(std::int32_t index, std::uint16_t id);
    virtual std::uint16_t getActivatorValueId() const;
    virtual std::uint16_t getLayerFadeValueId(std::int32_t index) const;
    virtual std::int32_t getParameterCount() const;
    virtual std::uint16_t getVolumeValueId() const;
    /** Releases the bound volume id, binds id and returns its value; id 0 only unbinds
        (null). */
    virtual VLControlValue* bindVolumeValue(std::uint16_t id);
    virtual std::uint16_t getParameterValueId(std::int32_t index) const;

    /** Stores the mode, then stopAllVoices. Audio thread or engine lock. */
    virtual void setMode(std::int32_t mode);
    virtual std::int32_t getMode() const;

    /** "Sub patch %d - Layer %d" with the low 32 bits of the part id and the layer. */
    virtual VLSmartPtr<VLString> getLayerName(std::int32_t layer);
    /** Node count of the layer in the first voice. Voice-list lock. */
    virtual std::int32_t getLayerOperatorCount(std::int32_t layer);
    /** setLayerRunning, for the renderer manager's events. */
    virtual void setLayerRunningFromEvent(std::int32_t layer, std::int32_t fadeBlocks,
                                          bool running);
    /** In every voice, for the layer (negative: 0..2; the spare is accepted), when its
        running state differs from the wish: starts it at full level, or fades it out over
        fadeBlocks internal blocks (at once for 0, and in a voice that no record holds, since
        only sounding voices are rendered). Takes the engine lock. */
    virtual void setLayerRunning(std::int32_t layer, std::int32_t fadeBlocks, bool running);
    /** Whether a voice record holds the voice. Engine lock or audio thread. */
    bool isVoiceSounding(std::int32_t voiceIndex) const;

    // Not virtual: loading steps, listeners, proxies, taps, meters, compressor

    /** Marks a load of the layer as in progress: 8, 20, 3 as loadPatch, else 1. Takes the
        load lock for the call only. */
    std::int32_t beginLoad(std::int32_t layer);
    /** Moves the load on: 19 without a load in progress; starting: swaps the spare and the
        target layer, starts the new patch and fades the old one over `fadeBlocks` (0 when
        the part has no voice record) and answers 2, or finishes at once for no fade;
        fading: 2 until the old patch has stopped, then finishes (old patch deleted,
        listeners told when notify is set, used flags refreshed, load target cleared) and
        answers 1. Event thread. */
    std::int32_t switchToLoadedPatch(std::int32_t fadeBlocks, bool notify);
    /** The load target (-1 when no load is in progress) and the switch state. Any thread. */
    std::int32_t getLoadTarget() const { return loadTarget.load(std::memory_order_acquire); }
    std::int32_t getSwitchState() const { return switchState.load(std::memory_order_acquire); }
    /** The spare layer's index (layer slots - 1). */
    std::int32_t getSpareLayer() const { return spareLayer; }
    /** The spare layer while a load is in progress, else -1: the layer that the audio thread
        must leave to the loading thread. Any thread. */
    std::int32_t loadingLayer() const;

    /** A null function removes every listener; a pair already present is not added again;
        otherwise it is added at the head, for layer 0, wanting a proxy. 1. Any thread. */
    std::int32_t addPatchChangeListener(VLPatchChangeFunction function, void* context);
    /** Calls the listeners of the layer (negative: 0..2) while listeners are enabled; those
        that want a proxy share one built for the layer. */
    void notifyPatchChange(std::int32_t layer);
    /** A new proxy of the first voice's layer; deletes every proxy nobody uses. Its id (0
        when none was made). Voice-list lock. */
    std::int64_t buildProxy(std::int32_t layer);
    /** Counts one user of the proxy with that id and returns it; null when there is none. The
        proxy stays valid until every user has released it (or the part is destroyed). Any
        thread. */
    VLPolyPatch_proxy* acquireProxy(std::int64_t id);
    /** Removes one user; false when there is no such proxy. Any thread. */
    bool releaseProxy(std::int64_t id);
    /** Gives up the proxy with that id, users or not: the caller owns it from now on (the
        part no longer deletes or hands it out). Null when there is none. Any thread. */
    VLPolyPatch_proxy* detachProxy(std::int64_t id);
    /** Number of proxies the part keeps. Any thread. */
    std::int32_t getProxyCount() const;

    /** The parameter-used flags from the first voice. Voice-list lock. */
    void refreshParameterUsedFlags();

    /** Meters on or off; switching on clears them (reported 0.0, accumulated 0.0, fresh). 1.
        Any thread. */
    std::int32_t setMetering(bool on);
    bool isMetering() const { return metering.load(std::memory_order_acquire); }
    /** The peak gathered up to the previous reading, then rolls the meter: 1; 19 when
        metering is off; 13 for a channel outside 0..output channels - 1. Any thread,
        lock-free. */
    std::int32_t getSignalLevel(std::int32_t channel, double* level);

    /** Adds the tap to output channel 0 (at the head; a pair already there is not added
        again): 1. Any thread but the audio thread; never makes the audio thread wait (a block
        dispatched meanwhile skips its taps). */
    std::int32_t addDataTap(VLPartDataTapFunction function, void* context);
    /** Removes the pair from output channel 0: 1, or 6 when it was not there. Returns only
        when no dispatch still calls it, so its context may be deleted next. Not from a tap. */
    std::int32_t removeDataTap(VLPartDataTapFunction function, void* context);
    /** Calls every tap of the channel, newest first, with the block, while listeners are
        enabled; skips the block when taps are being edited. Audio thread. */
    void dispatchDataTaps(std::int32_t channel, const double* samples, std::int32_t frames);

    /** The first voice's Output settings (the output is left alone without a voice): 1.
        Voice-list lock, then the engine lock (the audio thread reads them): never called
        with the engine lock held. */
    std::int32_t getPreCompressionVolume(double* value);
    std::int32_t getCompressorRollOff(double* value);
    std::int32_t getCompressorThreshold(double* value);
    /** Set on every voice: 1. Voice-list lock, then the engine lock. */
    std::int32_t setPreCompressionVolume(double value);
    std::int32_t setCompressorRollOff(double value);
    std::int32_t setCompressorThreshold(double value);
    /** VLPolyPatch::setOperatorValue on the first voice. Voice-list lock, then the engine
        lock. */
    std::int32_t setOperatorValue(std::int32_t layer, std::int64_t operatorId,
                                  std::int32_t parameter, std::int32_t type, const void* value,
                                  VLSmartPtr<VLDataBlock> data);

    /** The voice of the pool (null outside it), for tests and the engine's diagnostics. */
    VLPolyPatch* getVoice(std::int32_t index) const;
    /** The record of the n-th sounding voice, oldest first (null outside). Audio thread or
        engine lock. */
    VLSmartPtr<VLRendererPartDesc> getVoiceRecord(std::int32_t index) const;
    /** Number of idle voices. */
    std::int32_t getFreeVoiceCount() const { return freeVoices.size(); }
    VLRenderEngineAttributes* getAttributes() const { return attributes; }
    /** The part's value vectors, handed to the voices. */
    VLVector<VLControlValue*>* getParameterValues() { return &parameterValues; }
    VLVector<VLControlValue*>* getLayerFadeValues() { return &layerFadeValues; }
    std::uint16_t getPitchValueId() const { return pitchId; }
    /** The bound values (null when unbound). */
    VLControlValue* getActivatorValue() const { return activatorValue; }
    /** The mixer reads the "Volume" gain through this pointer instead of taking a use of
        the value per block. */
    VLControlValue* getVolumeValue() const { return volumeValue; }
    VLControlValue* getPitchValue() const { return pitchValue; }

private:
    struct ProxyEntry
    {
        VLPolyPatch_proxy* proxy = nullptr;
        std::int64_t id = 0;
        std::int32_t users = 0;
    };
    using TapList = VLList<VLCallbackInfo<VLPartDataTapFunction>>;
    using ListenerList = VLList<VLCallbackInfo<VLPatchChangeFunction>>;

    bool isUsableLayer(std::int32_t layer) const { return layer >= 0 && layer < spareLayer; }
    bool isLayerSlot(std::int32_t layer) const { return layer >= 0 && layer <= spareLayer; }
    std::int32_t outputChannelLimit(std::int32_t requested) const;
    void releaseAllControlValues();
    /** Releases the bound id (when any), then binds id (0: none). */
    void rebind(std::uint16_t& bound, VLControlValue*& value, std::uint16_t id);
    std::uint16_t takeControlValue(const char* name, VLControlValue** value);
    void handValuesToVoices();
    void startVoice(std::int32_t note, double velocity);
    void removeRecord(std::int32_t index);
    void resetDcFilters();
    bool anyLayerHoldsOperators() const;
    /** True when one of the layers 0..2 runs in some voice. */
    bool anyUsableLayerRunning() const;
    void installSpareExecution(std::int32_t layer);
    void clearLayerInVoices(std::int32_t layer);
    /** Takes and drops the engine lock before a stopped layer is edited off the audio
        thread. */
    void synchronizeWithAudioThread();
    void finishSwitch(bool notify);
    /** A pass of a fading switch: stops the old patch (the spare layer) at once, and sets the
        new one's output stage at full level, when no block has been rendered for
        kUnrenderedFadeMilliseconds; whether it has stopped. Load lock held. */
    bool stopFadeThatNoBlockPlays();
    /** clearLayer's work once the load lock is held (also the finish step's clear of the
        spare layer). */
    std::int32_t clearLayerLocked(std::int32_t layer, bool notify);
    /** Stops the spare layer at once and drops the load in progress, now or, when another
        thread is inside a pass, at the end of that pass. Engine lock held. */
    void abandonLoad();
    /** Carries out a requested abandon when the voice-list lock can be had: the spare layer
        stopped and emptied, no load target, switch state 0. Load lock held. */
    void settleAbandonedLoad();
    void updateMeter(std::int32_t channel, const double* block, std::int32_t frames);
    /** render's work; with a mix, also mixes the channels it names (see renderMixing). */
    void renderBlocks(std::int32_t inputChannelCount, const double* const* inputs,
                      std::int32_t outputChannelCount, double* const* outputs, std::int32_t frames,
                      const VLPartMix* mix);
    /** The DC filters over the part's blocks; returns the channels of mix (bit c for channel
        c) it mixed on the way. */
    std::uint32_t filterBlocks(std::int32_t channels, double* const* outputs, std::int32_t frames,
                               bool voiced, const VLPartMix* mix);

    // Patch-change listeners (leaf lock: listenerLock).
    ListenerList patchListeners;
    mutable std::mutex listenerLock;

    VLControlManager* controlManager = nullptr;
    VLLocker voiceListLock;

    // Data taps, one list per output channel; edited and dispatched under tapGuard.
    TapList dataTaps[kMaxTapChannels];
    mutable VLSpinCounter tapGuard{0};

    std::int32_t maxPolyphony = 1;
    VLVector<VLPolyPatch*> voices;

    // Proxies (leaf lock: proxyLock).
    VLVector<ProxyEntry> proxies;
    mutable std::mutex proxyLock;

    std::uint16_t activatorId = 0;
    VLControlValue* activatorValue = nullptr;
    VLVector<VLDcFilter*> dcFilters;
    std::uint16_t volumeId = 0;
    VLControlValue* volumeValue = nullptr;
    std::uint16_t pitchId = 0;
    VLControlValue* pitchValue = nullptr;
    VLVector<std::uint16_t> layerFadeIds;
    VLVector<VLControlValue*> layerFadeValues;
    VLVector<std::uint16_t> parameterIds;
    VLVector<VLControlValue*> parameterValues;
    std::unique_ptr<std::atomic<std::uint8_t>[]> parameterUsed;
    std::int32_t parameterCount = 0;

    VLVector<std::int32_t> freeVoices;
    /** The sounding records, oldest first; capacity for the whole pool. */
    VLVector<VLSmartPtr<VLRendererPartDesc>> voiceRecords;
    /** One record per voice, reused by every note of that voice. */
    VLVector<VLSmartPtr<VLRendererPartDesc>> recordPool;
    /** Mirror of voiceRecords.size() for readers on other threads. */
    std::atomic<std::int32_t> recordCount{0};
    std::int32_t mode = kModeFreeRunning;

    std::atomic<bool> metering{false};
    std::atomic<double> reportedPeaks[kMaxTapChannels];
    std::atomic<double> accumulatedPeaks[kMaxTapChannels];
    std::atomic<std::uint8_t> freshFlags[kMaxTapChannels];

    std::atomic<bool> listenersEnabled{true};
    std::atomic<std::int32_t> loadTarget{-1};
    /** Set when a load was abandoned and its spare layer still has to be emptied. */
    std::atomic<bool> abandonRequested{false};
    std::int32_t spareLayer = 3;
    std::atomic<std::int32_t> switchState{kSwitchIdle};
    /** Blocks rendered so far (the audio thread counts; a fading switch looks). */
    std::atomic<std::uint32_t> renderedBlocks{0};
    std::uint64_t streamedBlocks = 0;
    /** The count a fading switch last saw, and when it last moved (load lock held). */
    std::uint32_t fadeBlocksSeen = 0;
    std::chrono::steady_clock::time_point fadeBlocksMoved{};
    VLLocker loadLock;
    std::atomic<bool> enabled{true};
    VLRenderEngineAttributes* attributes = nullptr;
    std::atomic<bool> includedInPreset{false};
    std::atomic<bool> inputsSilenced{false};
    std::atomic<bool> alternateOutput{false};
};

} // namespace velmora
