/*
 * Binds a patch renderer's activator, volume, pitch, parameter and layer fade slots to numbered
 * control values, and forwards compressor and operator settings to its voices. Activation takes
 * free values from the control manager and hands them to the voices; the bind methods can later
 * swap single slots for other ids. An id of 0 means unbound throughout, and its value pointer is
 * then null. Releases go through rebind, so each slot's id and pointer change together. The
 * settings at the end bypass control values: they reach the voices directly, under the voice-list
 * lock and then the engine lock.
 */
#include "engine/VLPatchRenderer.h"

#include "dsp/VLDcFilter.h"
#include "engine/VLControlManager.h"
#include "engine/VLEngineForms.h"
#include "engine/VLPolyPatch.h"
#include "foundation/VLDataBlock.h"
#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"

#include <cstdio>

namespace velmora
{

namespace
{

/** A fresh "Pitch" value reads 0.0, which the key input takes as a full bend down: the part
    stores the centre instead. */
constexpr double kPitchCentre = 0.5;

} // namespace

// ---------------------------------------------------------------------------------------------
// Control bindings

std::uint16_t VLPatchRenderer::takeControlValue(const char* name, VLControlValue** value)
{
    *value = nullptr;
    // Each early exit returns 0 with *value already null, so a caller can store both results
    // without checking them.
    if (controlManager == nullptr)
        return 0;
    const std::uint16_t id = controlManager->findFreeControlValue();
    if (id == 0)
        return 0;
    *value = controlManager->acquireControlValue(id);
    if (*value == nullptr)
        return 0;
    (*value)->setName(VLString(name));
    // The value is still acquired here: the caller must keep the id, because rebind needs it to
    // release the value later.
    return id;
}

// Rebinding to id 0 releases the old value and acquires nothing. The vectors keep their length, so
// the slots can be filled again; their entries become 0 and null.
void VLPatchRenderer::releaseAllControlValues()
{
    auto release = [this](std::uint16_t& id, VLControlValue*& value) { rebind(id, value, 0); };
    release(activatorId, activatorValue);
    release(volumeId, volumeValue);
    release(pitchId, pitchValue);
    for (std::int32_t i = 0; i < parameterIds.size(); ++i)
    {
        // The used flags cover only parameterCount entries, while the id vector sets its own
        // length, hence the separate bound on the flag below.
        release(*parameterIds.itemPointer(i), *parameterValues.itemPointer(i));
        if (i < parameterCount)
            parameterUsed[i].store(0);
    }
    for (std::int32_t i = 0; i < layerFadeIds.size(); ++i)
        release(*layerFadeIds.itemPointer(i), *layerFadeValues.itemPointer(i));
}

// Has to run after pitchValue is replaced, since the voices receive that pointer itself and would
// otherwise go on with a released value. The two lists are passed by address.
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
    // Held for the whole switch, so the voices' old pointers are released and replaced within one
    // engine lock scope.
    VLEngineLockScope engine(attributes);
    if (!active)
        abandonLoad();
    // Filters are only added, never removed: with 2 present and 6 channels, 4 are appended; if the
    // count falls back to 2, all 6 stay and are still switched below. Without attributes the count
    // is 0 and none are added.
    const std::int32_t channels = attributes != nullptr ? attributes->getOutputChannelCount() : 0;
    while (dcFilters.size() < channels)
        dcFilters.append(new VLDcFilter());
    for (VLDcFilter* filter : dcFilters)
        filter->setActive(active);
    for (VLPolyPatch* voice : voices)
        voice->setActive(active);

    // Runs on activation too, so activating twice gives back the first set of values before taking
    // new ones.
    releaseAllControlValues();
    if (active)
    {
        char name[32];
        activatorId = takeControlValue("Patch Activator", &activatorValue);
        volumeId = takeControlValue("Volume", &volumeValue);
        pitchId = takeControlValue("Pitch", &pitchValue);
        // A non-zero id also proves that controlManager is not null, because takeControlValue
        // returns 0 without one.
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
            // The longest name, "Layer Fade 2147483647", needs 22 bytes with its terminator, so 32
            // are enough.
            std::snprintf(name, sizeof(name), "Layer Fade %d", i);
            *layerFadeIds.itemPointer(i) = takeControlValue(name, layerFadeValues.itemPointer(i));
        }
    }
    // Deactivated, the voices get a null pitch and the now empty vectors.
    handValuesToVoices();
    VLObject::setActive(active);
}

// Both references are the renderer's own slot, updated in place. The old value is released before
// the new one is acquired, and the slot is cleared in between, so id 0 or a missing manager leaves
// it unbound.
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
    // Binding the same id again is a no-op here, so the value is not released and acquired anew.
    // Indexes beyond the existing slots are ignored, unlike in bindLayerFadeValue.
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
    // Layer fade slots grow on demand: index 5 with 4 slots extends both vectors to 6. They must
    // be resized together, because one index addresses the id and its value.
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

// Id 0 unbinds the volume and returns null. The voices are not told, as handValuesToVoices does
// not pass them the volume.
VLControlValue* VLPatchRenderer::bindVolumeValue(std::uint16_t id)
{
    rebind(volumeId, volumeValue, id);
    return volumeValue;
}

bool VLPatchRenderer::isParameterUsed(std::int32_t index) const
{
    // The acquire load pairs with the release store in refreshParameterUsedFlags, so the flag can
    // be read without taking the voice-list lock.
    return index >= 0 && index < parameterCount &&
           parameterUsed[index].load(std::memory_order_acquire) != 0;
}

// The first voice answers for the whole part. With no voices, every flag becomes 0.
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
    // Counts the slots, which is not necessarily parameterCount: isParameterUsed reports false for
    // a slot beyond that limit.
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
// Output settings

namespace
{

// The Output operators' working values are read by the audio thread while it renders: the
// voice-list lock keeps the layers in place, the engine lock keeps the block out.
template <class Read>
std::int32_t readFirstVoice(VLLocker& lock, VLRenderEngineAttributes* attributes,
                            const VLVector<VLPolyPatch*>& voices, double* value, Read read)
{
    // The list lock is taken before the engine lock, as in writeEveryVoice and setOperatorValue.
    // Reversing the order in one of them could deadlock two threads that each hold one lock.
    VLScopedLock list(lock);
    VLEngineLockScope engine(attributes);
    // With no voices, *value is left untouched and the result is still kResultDone, so callers
    // should initialise it beforehand.
    if (!voices.isEmpty() && value != nullptr)
        *value = read(*voices.itemAt(0));
    return VLPatchRenderer::kResultDone;
}

template <class Write>
std::int32_t writeEveryVoice(VLLocker& lock, VLRenderEngineAttributes* attributes,
                             const VLVector<VLPolyPatch*>& voices, Write write)
{
    VLScopedLock list(lock);
    VLEngineLockScope engine(attributes);
    // All voices get the same setting, which is what lets readFirstVoice answer from the first one
    // alone. With no voices the value is not kept anywhere here.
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
    VLEngineLockScope engine(attributes);
    // The first voice's own result is passed back, so unlike the compressor setters this can
    // return something other than kResultDone.
    return voices.itemAt(0)->setOperatorValue(layer, operatorId, parameter, type, value, data);
}

} // namespace velmora
