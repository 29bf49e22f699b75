#include "engine/VLPatchRenderer.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLDcFilter.h"
#include "dsp/VLPcmAnalyzer.h"
#include "engine/VLControlManager.h"
#include "network/VLControlValue.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatch_proxy.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

/** A fresh "Pitch" value reads 0.0, which the key input takes as a full bend down: the part
    stores the centre instead. */
constexpr double kPitchCentre = 0.5;

/** Holds the engine lock for a scope. */
class EngineLock
{
public:
    explicit EngineLock(VLRenderEngineAttributes* attributes)
        : lock(attributes != nullptr ? &attributes->getEngineLock() : nullptr)
    {
        if (lock != nullptr)
            lock->lock();
    }
    ~EngineLock()
    {
        if (lock != nullptr)
            lock->unlock();
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    VLLocker* lock;
};

/** Tries a VLLocker for a scope; owns it only when it was taken. */
class TryLock
{
public:
    explicit TryLock(VLLocker& locker) : lock(locker), taken(locker.tryLock()) {}
    ~TryLock()
    {
        if (taken)
            lock.unlock();
    }
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    bool owns() const { return taken; }

private:
    VLLocker& lock;
    bool taken;
};

} // namespace

VLPatchRenderer::VLPatchRenderer(VLEventHandler* parent, VLRenderEngineAttributes* engine,
                                 VLControlManager* controls, std::int32_t polyphony)
    : VLEventHandler(parent), controlManager(controls), maxPolyphony(std::max(polyphony, 1)),
      attributes(engine)
{
    const std::int32_t slots = attributes != nullptr ? attributes->getLayerSlotCount() : 4;
    spareLayer = std::max(slots - 1, 0);
    parameterCount = attributes != nullptr ? attributes->getPatchParameterCount() : 16;

    layerFadeIds.setSize(slots);
    layerFadeValues.setSize(slots);
    parameterIds.setSize(parameterCount);
    parameterValues.setSize(parameterCount);
    parameterUsed.reset(
        new std::atomic<std::uint8_t>[static_cast<std::size_t>(std::max(parameterCount, 1))]);
    for (std::int32_t i = 0; i < std::max(parameterCount, 1); ++i)
        parameterUsed[i].store(0);

    voices.reserve(maxPolyphony);
    recordPool.reserve(maxPolyphony);
    freeVoices.reserve(maxPolyphony);
    voiceRecords.reserve(maxPolyphony);
    for (std::int32_t i = 0; i < maxPolyphony; ++i)
    {
        voices.append(new VLPolyPatch(attributes));
        recordPool.append(VLSmartPtr<VLRendererPartDesc>(new VLRendererPartDesc(0, 0.0, i)));
        freeVoices.append(i);
    }
    for (std::int32_t c = 0; c < kMaxTapChannels; ++c)
    {
        reportedPeaks[c].store(0.0);
        accumulatedPeaks[c].store(0.0);
        freshFlags[c].store(0);
    }
    if (parent != nullptr)
        registerWithParent();
}

VLPatchRenderer::~VLPatchRenderer()
{
    abandonLoad();
    releaseAllControlValues();
    {
        std::lock_guard<std::mutex> guard(proxyLock);
        for (ProxyEntry& entry : proxies)
            delete entry.proxy;
        proxies.clear();
    }
    voiceRecords.clear();
    for (std::int32_t i = voices.size() - 1; i >= 0; --i)
        delete voices.itemAt(i);
    voices.clear();
    for (VLDcFilter* filter : dcFilters)
        delete filter;
    dcFilters.clear();
}

VLObject* VLPatchRenderer::clone() const
{
    return nullptr;
}

const char* VLPatchRenderer::getClassName() const
{
    return "VLPatchRenderer";
}

void VLPatchRenderer::reset()
{
    // The loading thread marks the load before it waits for the engine lock and fills the
    // spare layer, and the caller holds that lock: a load not seen here has not begun to
    // fill, and a load seen here keeps its layer to itself until it ends.
    const std::int32_t untouched = loadingLayer();
    for (VLPolyPatch* voice : voices)
        voice->resetExcept(untouched);
}

std::int32_t VLPatchRenderer::loadingLayer() const
{
    return loadTarget.load(std::memory_order_acquire) >= 0 ? spareLayer : -1;
}

std::int32_t VLPatchRenderer::handleEvent(VLEvent*)
{
    return kResultNotHandled;
}

void VLPatchRenderer::handleThreadMessage(std::int32_t) {}

// ---------------------------------------------------------------------------------------------
// Control bindings

std::uint16_t VLPatchRenderer::takeControlValue(const char* name, VLControlValue** value)
{
    *value = nullptr;
    if (controlManager == nullptr)
        return 0;
    const std::uint16_t id = controlManager->findFreeControlValue();
    if (id == 0)
        return 0;
    *value = controlManager->acquireControlValue(id);
    if (*value == nullptr)
        return 0;
    (*value)->setName(VLString(name));
    return id;
}

void VLPatchRenderer::releaseAllControlValues()
{
    auto release = [this](std::uint16_t& id, VLControlValue*& value) { rebind(id, value, 0); };
    release(activatorId, activatorValue);
    release(volumeId, volumeValue);
    release(pitchId, pitchValue);
    for (std::int32_t i = 0; i < parameterIds.size(); ++i)
    {
        release(*parameterIds.itemPointer(i), *parameterValues.itemPointer(i));
        if (i < parameterCount)
            parameterUsed[i].store(0);
    }
    for (std::int32_t i = 0; i < layerFadeIds.size(); ++i)
        release(*layerFadeIds.itemPointer(i), *layerFadeValues.itemPointer(i));
}

void VLPatchRenderer::handValuesToVoices()
{
    for (VLPolyPatch* voice : voices)
    {
        voice->setPitchValue(pitchValue);
        voice->setLayerFadeValues(&layerFadeValues);
        voice->setParameterValues(&parameterValues);
    }
}

void VLPatchRenderer::setActive(bool active)
{
    EngineLock engine(attributes);
    if (!active)
        abandonLoad();
    const std::int32_t channels = attributes != nullptr ? attributes->getOutputChannelCount() : 0;
    while (dcFilters.size() < channels)
        dcFilters.append(new VLDcFilter());
    for (VLDcFilter* filter : dcFilters)
        filter->setActive(active);
    for (VLPolyPatch* voice : voices)
        voice->setActive(active);

    releaseAllControlValues();
    if (active)
    {
        char name[32];
        activatorId = takeControlValue("Patch Activator", &activatorValue);
        volumeId = takeControlValue("Volume", &volumeValue);
        pitchId = takeControlValue("Pitch", &pitchValue);
        if (pitchId != 0)
            controlManager->setControlValue(pitchId, kPitchCentre);
        for (std::int32_t i = 0; i < parameterIds.size(); ++i)
        {
            std::snprintf(name, sizeof(name), "Parameter %d", i);
            *parameterIds.itemPointer(i) = takeControlValue(name, parameterValues.itemPointer(i));
            if (i < parameterCount)
                parameterUsed[i].store(0);
        }
        for (std::int32_t i = 0; i < layerFadeIds.size(); ++i)
        {
            std::snprintf(name, sizeof(name), "Layer Fade %d", i);
            *layerFadeIds.itemPointer(i) = takeControlValue(name, layerFadeValues.itemPointer(i));
        }
    }
    // Deactivated, the voices get a null pitch and the now empty vectors.
    handValuesToVoices();
    VLObject::setActive(active);
}

void VLPatchRenderer::rebind(std::uint16_t& bound, VLControlValue*& value, std::uint16_t id)
{
    if (bound != 0 && controlManager != nullptr)
        controlManager->releaseControlValue(bound);
    bound = 0;
    value = nullptr;
    if (id != 0 && controlManager != nullptr)
    {
        bound = id;
        value = controlManager->acquireControlValue(id);
    }
}

void VLPatchRenderer::bindParameterValue(std::int32_t index, std::uint16_t id)
{
    if (index < 0 || index >= parameterIds.size() || parameterIds.itemAt(index) == id)
        return;
    rebind(*parameterIds.itemPointer(index), *parameterValues.itemPointer(index), id);
    for (VLPolyPatch* voice : voices)
        voice->setParameterValues(&parameterValues);
}

void VLPatchRenderer::bindLayerFadeValue(std::int32_t index, std::uint16_t id)
{
    if (index < 0)
        return;
    if (index >= layerFadeIds.size())
    {
        layerFadeIds.setSize(index + 1);
        layerFadeValues.setSize(index + 1);
    }
    // Binding the bound id again releases it first: a slot this part alone used is reset.
    rebind(*layerFadeIds.itemPointer(index), *layerFadeValues.itemPointer(index), id);
    for (VLPolyPatch* voice : voices)
        voice->setLayerFadeValues(&layerFadeValues);
}

VLControlValue* VLPatchRenderer::bindVolumeValue(std::uint16_t id)
{
    rebind(volumeId, volumeValue, id);
    return volumeValue;
}

bool VLPatchRenderer::isParameterUsed(std::int32_t index) const
{
    return index >= 0 && index < parameterCount &&
           parameterUsed[index].load(std::memory_order_acquire) != 0;
}

void VLPatchRenderer::refreshParameterUsedFlags()
{
    VLScopedLock list(voiceListLock);
    VLPolyPatch* first = getVoice(0);
    for (std::int32_t i = 0; i < parameterCount; ++i)
        parameterUsed[i].store(first != nullptr && first->isParameterUsed(i) ? 1 : 0,
                               std::memory_order_release);
}

std::uint16_t VLPatchRenderer::getActivatorValueId() const
{
    return activatorId;
}

std::uint16_t VLPatchRenderer::getLayerFadeValueId(std::int32_t index) const
{
    return index >= 0 && index < layerFadeIds.size() ? layerFadeIds.itemAt(index) : 0;
}

std::int32_t VLPatchRenderer::getParameterCount() const
{
    return parameterIds.size();
}

std::uint16_t VLPatchRenderer::getVolumeValueId() const
{
    return volumeId;
}

std::uint16_t VLPatchRenderer::getParameterValueId(std::int32_t index) const
{
    return index >= 0 && index < parameterIds.size() ? parameterIds.itemAt(index) : 0;
}

// ---------------------------------------------------------------------------------------------
// Voices, notes and rendering

VLPolyPatch* VLPatchRenderer::getVoice(std::int32_t index) const
{
    return index >= 0 && index < voices.size() ? voices.itemAt(index) : nullptr;
}

VLSmartPtr<VLRendererPartDesc> VLPatchRenderer::getVoiceRecord(std::int32_t index) const
{
    if (index < 0 || index >= voiceRecords.size())
        return VLSmartPtr<VLRendererPartDesc>();
    return voiceRecords.itemAt(index);
}

void VLPatchRenderer::setVoicesActive(bool active)
{
    EngineLock engine(attributes);
    if (!active)
        abandonLoad();
    for (VLPolyPatch* voice : voices)
        voice->saveLayerStates(active);
}

std::int32_t VLPatchRenderer::outputChannelLimit(std::int32_t requested) const
{
    std::int32_t n = std::min(requested, VLPolyPatch::kMaxOutputChannels);
    if (attributes != nullptr)
        n = std::min(n, attributes->getOutputChannelCount());
    return std::max(n, 0);
}

void VLPatchRenderer::removeRecord(std::int32_t index)
{
    voiceRecords.removeAt(index);
    recordCount.store(voiceRecords.size(), std::memory_order_release);
}

void VLPatchRenderer::render(std::int32_t inputChannelCount, const double* const* inputs,
                             std::int32_t outputChannelCount, double* const* outputs,
                             std::int32_t frames, void*)
{
    const std::int32_t channels = outputs != nullptr ? outputChannelLimit(outputChannelCount) : 0;
    frames = std::clamp(frames, 0, kInternalBlockFrames);
    for (std::int32_t c = 0; c < channels; ++c)
        if (outputs[c] != nullptr)
            vecFill(frames, outputs[c], 0.0);

    bool voiced = false;
    for (std::int32_t i = voiceRecords.size() - 1; i >= 0; --i)
    {
        VLRendererPartDesc* record = voiceRecords.itemPointer(i)->get();
        const std::int32_t voiceIndex = record->getVoiceIndex();
        VLPolyPatch* voice = voices.itemAt(voiceIndex);
        switch (record->getState())
        {
        case 0:
        case 3:
            voice->resetVoice(loadingLayer());
            freeVoices.append(voiceIndex);
            removeRecord(i);
            break;
        case 1:
        case 2:
        case 4:
            voice->render(inputChannelCount, inputs, channels, outputs, frames);
            voiced = true;
            if (record->getState() == VLRendererPartDesc::kStateReleased)
            {
                voice->releaseNote(loadingLayer());
                if (voice->isFinished(loadingLayer()))
                    record->markFinished();
            }
            else if (mode == kModeOneBlock)
            {
                voice->releaseNote(loadingLayer());
                record->markReleased();
            }
            break;
        default:
            break;
        }
    }

    // Two channels at a time: the filter is bound by its recursion's latency, which a second
    // recursion in the same loop hides.
    const std::int32_t filtered = std::min(channels, dcFilters.size());
    for (std::int32_t c = 0; c < filtered; ++c)
    {
        double* block = outputs[c];
        if (block == nullptr)
            continue;
        // Without a voice the block still holds the +0 written above, which a filter with a
        // cleared state passes unchanged: an idle part need not look at it.
        if (!voiced && dcFilters.itemAt(c)->hasClearedState())
            continue;
        if (c + 1 < filtered && outputs[c + 1] != nullptr)
        {
            dcFilters.itemAt(c)->processPair(block, *dcFilters.itemAt(c + 1), outputs[c + 1],
                                             frames);
            ++c;
        }
        else
            dcFilters.itemAt(c)->process(block, frames);
    }
    const bool monitoring = listenersEnabled.load(std::memory_order_acquire);
    for (std::int32_t c = 0; c < channels; ++c)
    {
        double* block = outputs[c];
        if (block == nullptr)
            continue;
        updateMeter(c, block, frames);
        if (monitoring && c < kMaxTapChannels && !dataTaps[c].isEmpty())
            dispatchDataTaps(c, block, frames);
    }
}

void VLPatchRenderer::startVoice(std::int32_t note, double velocity)
{
    const std::int32_t last = freeVoices.size() - 1;
    const std::int32_t voiceIndex = freeVoices.itemAt(last);
    freeVoices.removeAt(last);
    VLSmartPtr<VLRendererPartDesc> record = recordPool.itemAt(voiceIndex);
    record->restart(note, velocity);
    voiceRecords.append(record);
    recordCount.store(voiceRecords.size(), std::memory_order_release);
}

void VLPatchRenderer::noteOn(std::int32_t note, double velocity)
{
    if (mode == kModeFreeRunning)
    {
        if (voiceRecords.isEmpty())
            return;
        VLRendererPartDesc* record = voiceRecords.itemPointer(0)->get();
        record->setVelocity(velocity);
        record->setNote(note);
        voices.itemAt(record->getVoiceIndex())->noteOn(note, velocity);
        return;
    }
    // The caller already holds the engine lock (or is the audio thread).
    if (voiceRecords.isEmpty())
        for (VLDcFilter* filter : dcFilters)
            filter->reset();
    // No voice stealing: a note without a free voice is dropped.
    if (freeVoices.isEmpty())
        return;
    const std::int32_t voiceIndex = freeVoices.itemAt(freeVoices.size() - 1);
    startVoice(note, velocity);
    voices.itemAt(voiceIndex)->noteOn(note, velocity);
}

void VLPatchRenderer::noteOff(std::int32_t note, double velocity)
{
    if (mode == kModeFreeRunning)
    {
        if (voiceRecords.isEmpty())
            return;
        VLRendererPartDesc* record = voiceRecords.itemPointer(0)->get();
        if (record->getNote() != note)
            return;
        record->setVelocity(0.0);
        record->setNote(0);
        voices.itemAt(record->getVoiceIndex())->noteOn(0, velocity);
        return;
    }
    for (std::int32_t i = voiceRecords.size() - 1; i >= 0; --i)
    {
        VLRendererPartDesc* record = voiceRecords.itemPointer(i)->get();
        if (record->getNote() == note)
        {
            record->markReleased();
            return;
        }
    }
}

void VLPatchRenderer::triggerVoice()
{
    if (mode != kModeFreeRunning || !voiceRecords.isEmpty() || freeVoices.isEmpty())
        return;
    const std::int32_t voiceIndex = freeVoices.itemAt(freeVoices.size() - 1);
    startVoice(0, 0.0);
    voices.itemAt(voiceIndex)->noteOn(0, 1.0);
}

void VLPatchRenderer::stopAllVoices()
{
    for (std::int32_t i = voiceRecords.size() - 1; i >= 0; --i)
    {
        freeVoices.append(voiceRecords.itemPointer(i)->get()->getVoiceIndex());
        removeRecord(i);
    }
}

void VLPatchRenderer::setMode(std::int32_t newMode)
{
    mode = newMode;
    stopAllVoices();
}

std::int32_t VLPatchRenderer::getMode() const
{
    return mode;
}

std::int32_t VLPatchRenderer::getActiveVoiceCount() const
{
    return recordCount.load(std::memory_order_acquire);
}

std::int32_t VLPatchRenderer::getMonoNote(std::int32_t index, std::int32_t* note, double* velocity)
{
    if (index == 0 && mode == kModeFreeRunning && !voiceRecords.isEmpty())
    {
        const VLRendererPartDesc* record = voiceRecords.itemPointer(0)->get();
        if (note != nullptr)
            *note = record->getNote();
        if (velocity != nullptr)
            *velocity = record->getVelocity();
    }
    return kResultDone;
}

void VLPatchRenderer::setInputsSilenced(bool silenced)
{
    inputsSilenced.store(silenced);
}

void VLPatchRenderer::setAlternateOutput(bool alternate)
{
    alternateOutput.store(alternate);
}

bool VLPatchRenderer::areInputsSilenced() const
{
    return inputsSilenced.load();
}

bool VLPatchRenderer::usesAlternateOutput() const
{
    return alternateOutput.load();
}

std::int32_t VLPatchRenderer::getLayerCount() const
{
    return spareLayer;
}

std::int32_t VLPatchRenderer::getMaxPolyphony() const
{
    return maxPolyphony;
}

void VLPatchRenderer::setEnabled(bool flag)
{
    enabled.store(flag);
}

bool VLPatchRenderer::isEnabled() const
{
    return enabled.load();
}

void VLPatchRenderer::setIncludedInPreset(bool included)
{
    includedInPreset.store(included);
}

bool VLPatchRenderer::isIncludedInPreset() const
{
    return includedInPreset.load();
}

void VLPatchRenderer::resetDcFilters()
{
    EngineLock engine(attributes);
    for (VLDcFilter* filter : dcFilters)
        filter->reset();
}

// ---------------------------------------------------------------------------------------------
// Meters and data taps

void VLPatchRenderer::updateMeter(std::int32_t channel, const double* block, std::int32_t frames)
{
    if (channel >= kMaxTapChannels || !metering.load(std::memory_order_acquire))
        return;
    const double peak = VLPcmAnalyzer::peakLevel(block, frames);
    std::atomic<double>& accumulated = accumulatedPeaks[channel];
    double held = accumulated.load(std::memory_order_acquire);
    // The reader may roll the peak back to 0 meanwhile; only a larger peak is written over it.
    while (peak > held && !accumulated.compare_exchange_weak(held, peak, std::memory_order_acq_rel))
    {
    }
    freshFlags[channel].store(1, std::memory_order_release);
}

std::int32_t VLPatchRenderer::setMetering(bool on)
{
    if (on)
    {
        for (std::int32_t c = 0; c < kMaxTapChannels; ++c)
        {
            reportedPeaks[c].store(0.0);
            accumulatedPeaks[c].store(0.0);
            freshFlags[c].store(1);
        }
    }
    metering.store(on, std::memory_order_release);
    return kResultDone;
}

std::int32_t VLPatchRenderer::getSignalLevel(std::int32_t channel, double* level)
{
    if (!metering.load(std::memory_order_acquire))
        return kResultNotRunning;
    if (channel < 0 || channel >= outputChannelLimit(kMaxTapChannels))
        return kResultBadChannel;
    if (level != nullptr)
        *level = reportedPeaks[channel].load(std::memory_order_acquire);
    if (freshFlags[channel].exchange(0, std::memory_order_acq_rel) != 0)
        reportedPeaks[channel].store(accumulatedPeaks[channel].exchange(0.0),
                                     std::memory_order_release);
    return kResultDone;
}

std::int32_t VLPatchRenderer::addDataTap(VLPartDataTapFunction function, void* context)
{
    VLSpinLockGuard guard(tapGuard);
    for (const TapList::Node* node = dataTaps[0].firstNode(); node != nullptr; node = node->next)
        if (node->value.function == function && node->value.context == context)
            return kResultDone;
    VLCallbackInfo<VLPartDataTapFunction> entry;
    entry.function = function;
    entry.context = context;
    dataTaps[0].prepend(entry);
    return kResultDone;
}

std::int32_t VLPatchRenderer::removeDataTap(VLPartDataTapFunction function, void* context)
{
    // Entering waits for a dispatch in progress to leave, so the caller may delete the
    // context once this returns.
    VLSpinLockGuard guard(tapGuard);
    std::int32_t index = 0;
    for (const TapList::Node* node = dataTaps[0].firstNode(); node != nullptr;
         node = node->next, ++index)
    {
        if (node->value.function == function && node->value.context == context)
        {
            dataTaps[0].removeAt(index);
            return kResultDone;
        }
    }
    return kResultNoTap;
}

void VLPatchRenderer::dispatchDataTaps(std::int32_t channel, const double* samples,
                                       std::int32_t frames)
{
    if (channel < 0 || channel >= kMaxTapChannels || !listenersEnabled.load())
        return;
    if (!tryEnterSpinLock(tapGuard))
        return;
    const std::int64_t id = getId();
    const std::int32_t byteCount = std::max(frames, 0) * 8;
    const TapList& list = dataTaps[channel];
    // Walked by count: nodes that an edit has recycled are never reached.
    const std::int32_t n = list.size();
    const TapList::Node* node = list.firstNode();
    for (std::int32_t k = 0; k < n && node != nullptr; ++k, node = node->next)
        if (node->value.function != nullptr)
            node->value.function(node->value.context, id, nullptr, nullptr, samples, byteCount);
    releaseSpinLock(&tapGuard);
}

// ---------------------------------------------------------------------------------------------
// Layers

bool VLPatchRenderer::isLayerRunning(std::int32_t layer) const
{
    if (!isLayerSlot(layer))
        return false;
    for (const VLPolyPatch* voice : voices)
        if (voice->getLayerState(layer) != PS_STOPPED)
            return true;
    return false;
}

bool VLPatchRenderer::isLayerLoaded(std::int32_t layer)
{
    if (!isLayerSlot(layer))
        return false;
    VLScopedLock list(voiceListLock);
    for (const VLPolyPatch* voice : voices)
        if (!voice->isLayerLoaded(layer))
            return false;
    return true;
}

std::int32_t VLPatchRenderer::getLayerOperatorCount(std::int32_t layer)
{
    if (!isLayerSlot(layer))
        return 0;
    VLScopedLock list(voiceListLock);
    return voices.itemAt(0)->getNodeCount(layer);
}

std::int32_t VLPatchRenderer::getLoadedLayerCount()
{
    VLScopedLock list(voiceListLock);
    std::int32_t count = 0;
    for (std::int32_t layer = 0; layer < spareLayer; ++layer)
        if (voices.itemAt(0)->getNodeCount(layer) > 0)
            ++count;
    return count;
}

VLSmartPtr<VLString> VLPatchRenderer::getLayerName(std::int32_t layer)
{
    if (voices.isEmpty())
        return VLSmartPtr<VLString>();
    char text[64];
    std::snprintf(text, sizeof(text), "Sub patch %d - Layer %d",
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(getId() & 0xFFFFFFFF)),
                  layer);
    return VLSmartPtr<VLString>(new VLString(text));
}

VLSmartPtr<VLRiffPacker> VLPatchRenderer::saveLayerPatch(std::int32_t layer)
{
    if (!isLayerSlot(layer))
        return VLSmartPtr<VLRiffPacker>();
    VLScopedLock list(voiceListLock);
    return voices.itemAt(0)->saveLayerPatch(layer);
}

void VLPatchRenderer::setLayerRunningFromEvent(std::int32_t layer, std::int32_t fadeBlocks,
                                               bool running)
{
    setLayerRunning(layer, fadeBlocks, running);
}

void VLPatchRenderer::setLayerRunning(std::int32_t layer, std::int32_t fadeBlocks, bool running)
{
    if (layer > spareLayer)
        return;
    const std::int32_t first = layer < 0 ? 0 : layer;
    const std::int32_t last = layer < 0 ? spareLayer - 1 : layer;
    EngineLock engine(attributes);
    for (std::int32_t v = 0; v < voices.size(); ++v)
    {
        VLPolyPatch* voice = voices.itemAt(v);
        // Only a sounding voice is rendered, so only it can play a fade to its end; an idle
        // one stops at once instead of holding the layer "running" for ever.
        const std::int32_t fade = isVoiceSounding(v) ? fadeBlocks : 0;
        for (std::int32_t l = first; l <= last; ++l)
            if ((voice->getLayerState(l) != PS_STOPPED) != running)
                voice->setLayerRunning(l, fade, running);
    }
}

bool VLPatchRenderer::isVoiceSounding(std::int32_t voiceIndex) const
{
    for (std::int32_t i = 0; i < voiceRecords.size(); ++i)
        if (voiceRecords.itemPointer(i)->get()->getVoiceIndex() == voiceIndex)
            return true;
    return false;
}

void VLPatchRenderer::setMonitoring(bool flag)
{
    listenersEnabled.store(flag, std::memory_order_release);
    VLScopedLock list(voiceListLock);
    for (VLPolyPatch* voice : voices)
        voice->setMonitoring(flag);
}

void VLPatchRenderer::renumberSpareLayerParameters()
{
    {
        VLScopedLock list(voiceListLock);
        voices.itemAt(0)->renumberLayerParameters(spareLayer);
    }
    refreshParameterUsedFlags();
}

void VLPatchRenderer::unmapSpareLayerControl(std::int32_t controlIndex)
{
    {
        VLScopedLock list(voiceListLock);
        voices.itemAt(0)->unmapControl(spareLayer, controlIndex);
    }
    refreshParameterUsedFlags();
}

bool VLPatchRenderer::anyLayerHoldsOperators() const
{
    for (std::int32_t layer = 0; layer < spareLayer; ++layer)
        if (voices.itemAt(0)->getNodeCount(layer) > 0)
            return true;
    return false;
}

void VLPatchRenderer::installSpareExecution(std::int32_t layer)
{
    VLPolyPatch* first = voices.itemAt(0);
    const std::int32_t output = first->findOutputOperator(layer);
    if (output < 0)
    {
        for (VLPolyPatch* voice : voices)
            voice->clearExecutionList(layer);
        return;
    }
    const VLSmartPtr<VLNetworkInfo> list = first->buildExecutionList(layer, output);
    for (std::int32_t v = 1; v < voices.size(); ++v)
        voices.itemAt(v)->setExecutionList(layer, list);
}

void VLPatchRenderer::synchronizeWithAudioThread()
{
    // The block that stopped a layer wrote its fade record under the engine lock; taking the
    // lock once orders those writes before the edits of the stopped layer that follow. A
    // stopped layer is not written by the audio thread again.
    EngineLock engine(attributes);
}

void VLPatchRenderer::clearLayerInVoices(std::int32_t layer)
{
    VLScopedLock list(voiceListLock);
    synchronizeWithAudioThread();
    for (std::int32_t v = voices.size() - 1; v >= 0; --v)
        voices.itemAt(v)->clearLayer(layer);
    installSpareExecution(layer);
}

// ---------------------------------------------------------------------------------------------
// Patch loading

std::int32_t VLPatchRenderer::beginLoad(std::int32_t layer)
{
    if (!isUsableLayer(layer))
        return kResultBadLayer;
    VLScopedLock load(loadLock);
    settleAbandonedLoad();
    if (loadTarget.load(std::memory_order_acquire) >= 0)
        return kResultLoadInProgress;
    if (isLayerRunning(spareLayer))
        return kResultBusy;
    loadTarget.store(layer, std::memory_order_release);
    switchState.store(kSwitchIdle, std::memory_order_release);
    return kResultDone;
}

std::int32_t VLPatchRenderer::loadPatch(std::int32_t layer, VLSmartPtr<VLObject> payload)
{
    if (!isUsableLayer(layer))
        return kResultBadLayer;
    VLScopedLock load(loadLock);
    const std::int32_t begun = beginLoad(layer);
    if (begun != kResultDone)
        return begun;
    {
        VLScopedLock list(voiceListLock);
        synchronizeWithAudioThread();
        std::int32_t failedVoice = -1;
        std::int32_t failure = kResultDone;
        for (std::int32_t v = 0; v < voices.size() && failedVoice < 0; ++v)
        {
            failure = voices.itemAt(v)->loadLayer(payload, spareLayer);
            if (failure != kResultDone)
                failedVoice = v;
        }
        if (failedVoice >= 0)
        {
            logMessage("LOAD", "VLPatchRenderer::loadPatch",
                       "Error:  voice %d could not load the patch for layer %d (result %d); "
                       "the layer is left empty.",
                       failedVoice, layer, failure);
            for (VLPolyPatch* voice : voices)
                voice->clearLayer(spareLayer);
        }
        else
        {
            std::int32_t holding = 0;
            for (std::int32_t l = 0; l < spareLayer; ++l)
                if (voices.itemAt(0)->getNodeCount(l) > 0)
                    ++holding;
            if (holding == 1)
                resetDcFilters();
        }
    }
    const std::int32_t result = switchToLoadedPatch(isEnabled() ? 1 : 0, true);
    settleAbandonedLoad();
    return result;
}

std::int32_t VLPatchRenderer::switchToLoadedPatch(std::int32_t fadeBlocks, bool notify)
{
    VLScopedLock load(loadLock);
    settleAbandonedLoad();
    const std::int32_t target = loadTarget.load(std::memory_order_acquire);
    if (target < 0)
        return kResultNotRunning;
    switch (switchState.load(std::memory_order_acquire))
    {
    case kSwitchIdle:
    {
        const std::int32_t fade = getActiveVoiceCount() > 0 ? fadeBlocks : 0;
        {
            VLScopedLock list(voiceListLock);
            installSpareExecution(spareLayer);
            for (VLPolyPatch* voice : voices)
                voice->prepareLayer(spareLayer);
            // One engine-lock section: no block sees half-swapped voices, or the new patch
            // and the old one both at full level.
            EngineLock engine(attributes);
            for (VLPolyPatch* voice : voices)
                voice->swapParts(target, spareLayer);
            setLayerRunning(target, fade, true);
            setLayerRunning(spareLayer, fade, false);
        }
        refreshParameterUsedFlags();
        if (fade > 0)
        {
            switchState.store(kSwitchFading, std::memory_order_release);
            const std::int32_t result = kResultSwitching;
            settleAbandonedLoad();
            return result;
        }
        finishSwitch(notify);
        return kResultDone;
    }
    case kSwitchFading:
        if (isLayerRunning(spareLayer))
            return kResultSwitching;
        switchState.store(kSwitchFinishing, std::memory_order_release);
        finishSwitch(notify);
        return kResultDone;
    default:
        return kResultBadSwitchState;
    }
}

void VLPatchRenderer::finishSwitch(bool notify)
{
    const std::int32_t target = loadTarget.load(std::memory_order_acquire);
    clearLayerLocked(spareLayer, false);
    if (notify)
        notifyPatchChange(target);
    switchState.store(kSwitchIdle, std::memory_order_release);
    loadTarget.store(-1, std::memory_order_release);
    refreshParameterUsedFlags();
}

std::int32_t VLPatchRenderer::clearLayer(std::int32_t layer, bool notify)
{
    if (layer >= spareLayer)
        return kResultBadLayer;
    TryLock load(loadLock);
    if (!load.owns())
        return kResultBusy;
    settleAbandonedLoad();
    return clearLayerLocked(layer, notify);
}

std::int32_t VLPatchRenderer::clearLayerLocked(std::int32_t layer, bool notify)
{
    if (getActiveVoiceCount() == 0)
        setLayerRunning(layer, 0, false);
    const std::int32_t first = layer < 0 ? 0 : layer;
    const std::int32_t last = layer < 0 ? spareLayer - 1 : layer;
    for (std::int32_t l = first; l <= last; ++l)
    {
        if (isLayerRunning(l))
            return kResultLayerRunning;
        clearLayerInVoices(l);
        if (notify)
            notifyPatchChange(l);
    }
    bool empty;
    {
        VLScopedLock list(voiceListLock);
        empty = !anyLayerHoldsOperators();
    }
    if (empty)
        resetDcFilters();
    return kResultDone;
}

void VLPatchRenderer::abandonLoad()
{
    if (loadTarget.load(std::memory_order_acquire) < 0)
        return;
    // Stopping needs only the engine lock, which the caller holds: the old patch is silent
    // from the next block on, whatever happens to the rest.
    setLayerRunning(spareLayer, 0, false);
    abandonRequested.store(true, std::memory_order_release);
    // The locks are only tried: the caller holds the engine lock, which comes after them.
    // When a pass is running on another thread, it settles the load on its way out.
    TryLock load(loadLock);
    if (load.owns())
        settleAbandonedLoad();
}

void VLPatchRenderer::settleAbandonedLoad()
{
    if (!abandonRequested.load(std::memory_order_acquire))
        return;
    TryLock list(voiceListLock);
    if (!list.owns())
        return;
    abandonRequested.store(false, std::memory_order_release);
    setLayerRunning(spareLayer, 0, false);
    synchronizeWithAudioThread();
    for (std::int32_t v = voices.size() - 1; v >= 0; --v)
        voices.itemAt(v)->clearLayer(spareLayer);
    installSpareExecution(spareLayer);
    switchState.store(kSwitchIdle, std::memory_order_release);
    loadTarget.store(-1, std::memory_order_release);
    VLPolyPatch* first = voices.itemAt(0);
    for (std::int32_t i = 0; i < parameterCount; ++i)
        parameterUsed[i].store(first->isParameterUsed(i) ? 1 : 0, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Listeners and proxies

std::int32_t VLPatchRenderer::addPatchChangeListener(VLPatchChangeFunction function, void* context)
{
    std::lock_guard<std::mutex> guard(listenerLock);
    if (function == nullptr)
    {
        patchListeners.removeAll();
        return kResultDone;
    }
    for (const ListenerList::Node* node = patchListeners.firstNode(); node != nullptr;
         node = node->next)
        if (node->value.function == function && node->value.context == context)
            return kResultDone;
    VLCallbackInfo<VLPatchChangeFunction> entry;
    entry.function = function;
    entry.context = context;
    entry.tag = 0;
    entry.flag = true;
    patchListeners.prepend(entry);
    return kResultDone;
}

void VLPatchRenderer::notifyPatchChange(std::int32_t layer)
{
    if (!listenersEnabled.load(std::memory_order_acquire))
        return;
    // A copy, so that no listener runs under the list's lock.
    std::vector<VLCallbackInfo<VLPatchChangeFunction>> listeners;
    {
        std::lock_guard<std::mutex> guard(listenerLock);
        for (const ListenerList::Node* node = patchListeners.firstNode(); node != nullptr;
             node = node->next)
            listeners.push_back(node->value);
    }
    const std::int32_t first = layer < 0 ? 0 : layer;
    const std::int32_t last = layer < 0 ? spareLayer - 1 : layer;
    for (std::int32_t l = first; l <= last; ++l)
    {
        std::int64_t proxyId = 0;
        bool built = false;
        for (const auto& listener : listeners)
        {
            if (listener.tag != l || listener.function == nullptr)
                continue;
            std::int64_t argument = 0;
            if (listener.flag)
            {
                if (!built)
                {
                    proxyId = buildProxy(l);
                    built = true;
                }
                argument = proxyId;
            }
            listener.function(listener.context, getId(), argument, 0);
        }
    }
}

std::int64_t VLPatchRenderer::buildProxy(std::int32_t layer)
{
    TryLock load(loadLock);
    VLPolyPatch_proxy* proxy = nullptr;
    {
        VLScopedLock list(voiceListLock);
        proxy = new VLPolyPatch_proxy(voices.itemAt(0), layer);
    }
    const std::int64_t id = proxy->getId();
    std::vector<VLPolyPatch_proxy*> unused;
    {
        std::lock_guard<std::mutex> guard(proxyLock);
        for (std::int32_t i = proxies.size() - 1; i >= 0; --i)
        {
            if (proxies.itemPointer(i)->users <= 0)
            {
                unused.push_back(proxies.itemPointer(i)->proxy);
                proxies.removeAt(i);
            }
        }
        ProxyEntry entry;
        entry.proxy = proxy;
        entry.id = id;
        proxies.append(entry);
    }
    for (VLPolyPatch_proxy* old : unused)
        delete old;
    return id;
}

VLPolyPatch_proxy* VLPatchRenderer::acquireProxy(std::int64_t id)
{
    std::lock_guard<std::mutex> guard(proxyLock);
    for (ProxyEntry& entry : proxies)
    {
        if (entry.id == id)
        {
            ++entry.users;
            entry.proxy->setInUse(true);
            return entry.proxy;
        }
    }
    return nullptr;
}

bool VLPatchRenderer::releaseProxy(std::int64_t id)
{
    std::lock_guard<std::mutex> guard(proxyLock);
    for (ProxyEntry& entry : proxies)
    {
        if (entry.id == id)
        {
            if (entry.users > 0)
                --entry.users;
            entry.proxy->setInUse(entry.users > 0);
            return true;
        }
    }
    return false;
}

VLPolyPatch_proxy* VLPatchRenderer::detachProxy(std::int64_t id)
{
    std::lock_guard<std::mutex> guard(proxyLock);
    for (std::int32_t i = 0; i < proxies.size(); ++i)
    {
        if (proxies.itemPointer(i)->id == id)
        {
            VLPolyPatch_proxy* proxy = proxies.itemPointer(i)->proxy;
            proxies.removeAt(i);
            return proxy;
        }
    }
    return nullptr;
}

std::int32_t VLPatchRenderer::getProxyCount() const
{
    std::lock_guard<std::mutex> guard(proxyLock);
    return proxies.size();
}

// ---------------------------------------------------------------------------------------------
// Output settings

namespace
{

// The Output operators' working values are read by the audio thread while it renders: the
// voice-list lock keeps the layers in place, the engine lock keeps the block out.
template <class Read>
std::int32_t readFirstVoice(VLLocker& lock, VLRenderEngineAttributes* attributes,
                            const VLVector<VLPolyPatch*>& voices, double* value, Read read)
{
    VLScopedLock list(lock);
    EngineLock engine(attributes);
    if (!voices.isEmpty() && value != nullptr)
        *value = read(*voices.itemAt(0));
    return VLPatchRenderer::kResultDone;
}

template <class Write>
std::int32_t writeEveryVoice(VLLocker& lock, VLRenderEngineAttributes* attributes,
                             const VLVector<VLPolyPatch*>& voices, Write write)
{
    VLScopedLock list(lock);
    EngineLock engine(attributes);
    for (VLPolyPatch* voice : voices)
        write(*voice);
    return VLPatchRenderer::kResultDone;
}

} // namespace

std::int32_t VLPatchRenderer::getPreCompressionVolume(double* value)
{
    return readFirstVoice(voiceListLock, attributes, voices, value,
                          [](const VLPolyPatch& v) { return v.getPreCompressionVolume(); });
}

std::int32_t VLPatchRenderer::getCompressorRollOff(double* value)
{
    return readFirstVoice(voiceListLock, attributes, voices, value,
                          [](const VLPolyPatch& v) { return v.getCompressorRollOff(); });
}

std::int32_t VLPatchRenderer::getCompressorThreshold(double* value)
{
    return readFirstVoice(voiceListLock, attributes, voices, value,
                          [](const VLPolyPatch& v) { return v.getCompressorThreshold(); });
}

std::int32_t VLPatchRenderer::setPreCompressionVolume(double value)
{
    return writeEveryVoice(voiceListLock, attributes, voices,
                           [value](VLPolyPatch& v) { v.setPreCompressionVolume(value); });
}

std::int32_t VLPatchRenderer::setCompressorRollOff(double value)
{
    return writeEveryVoice(voiceListLock, attributes, voices,
                           [value](VLPolyPatch& v) { v.setCompressorRollOff(value); });
}

std::int32_t VLPatchRenderer::setCompressorThreshold(double value)
{
    return writeEveryVoice(voiceListLock, attributes, voices,
                           [value](VLPolyPatch& v) { v.setCompressorThreshold(value); });
}

std::int32_t VLPatchRenderer::setOperatorValue(std::int32_t layer, std::int64_t operatorId,
                                               std::int32_t parameter, std::int32_t type,
                                               const void* value, VLSmartPtr<VLDataBlock> data)
{
    VLScopedLock list(voiceListLock);
    if (voices.isEmpty())
        return kResultDone;
    // The operator may be in a layer the audio thread renders: a value list or breakpoint
    // table must not change under a block.
    EngineLock engine(attributes);
    return voices.itemAt(0)->setOperatorValue(layer, operatorId, parameter, type, value, data);
}

} // namespace velmora
