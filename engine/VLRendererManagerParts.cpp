/*
 * Passes calls addressed by part id on to the VLPatchRenderer found for that id. The calls from
 * getPartSignalLevel to setPartOperatorValue look the part up with findPart, the other calls with
 * an id use partForQuery. In most of them the part, or null, then goes to one of three helpers,
 * which settle what a missing part answers: an empty value or a result code. Calls for all parts
 * walk the slots instead and skip the empty ones, as do the proxy calls, which are given a proxy
 * id and must ask the parts in turn.
 */
#include "engine/VLRendererManager.h"

#include "engine/VLPatchRenderer.h"
#include "foundation/VLDataBlock.h"

#include <utility>

namespace velmora
{

namespace
{

/** The part's answer to method(args); with no part, nothing is called and the answer is 0,
    false or nothing. */
template <class Method, class... Args>
auto forwardToPart(VLPatchRenderer* part, Method method, Args&&... args)
{
    using Result = decltype((part->*method)(std::forward<Args>(args)...));
    // Result() is the value-initialised result: 0 for a count or an id, false for a bool. For a
    // method that returns nothing it is void(), which a void function may return, so one template
    // serves both kinds. A method returning a reference would not compile here, as a reference has
    // no empty value.
    if (part == nullptr)
        return Result();
    return (part->*method)(std::forward<Args>(args)...);
}

/** The part's result code for method(args), or "absent part" when there is no part. */
template <class Method, class... Args>
std::int32_t forwardOrAbsent(VLPatchRenderer* part, Method method, Args&&... args)
{
    // The part is tested here although forwardToPart tests it too: that helper would turn a
    // missing part into 0, and the caller could not tell this from a code the part itself gave.
    return part != nullptr ? forwardToPart(part, method, std::forward<Args>(args)...)
                           : VLRendererManager::kResultAbsentPart;
}

/** As forwardOrAbsent, with a layer beyond the part's layers refused first. */
template <class Method, class... Args>
std::int32_t forwardToLayer(VLPatchRenderer* part, std::int32_t layer, Method method,
                            Args&&... args)
{
    // Layers count from 0, so with 4 layers, layer 3 is passed on and layer 4 gets
    // kResultBadLayer. A missing part skips this test and falls through to kResultAbsentPart,
    // whatever the layer. The layer is used for the test alone; a method that needs it must get it
    // again among args.
    if (part != nullptr && layer >= part->getLayerCount())
        return VLPatchRenderer::kResultBadLayer;
    return forwardOrAbsent(part, method, std::forward<Args>(args)...);
}

} // namespace

std::uint16_t VLRendererManager::getPartActivatorValueId(std::int64_t partId) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getActivatorValueId);
}

std::uint16_t VLRendererManager::getPartVolumeValueId(std::int64_t partId) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getVolumeValueId);
}

std::uint16_t VLRendererManager::getPartLayerFadeValueId(std::int64_t partId,
                                                         std::int32_t layer) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getLayerFadeValueId, layer);
}

// A missing part counts 0 parameters, so a loop up to this count does nothing for it.
std::int32_t VLRendererManager::getPartParameterCount(std::int64_t partId) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getParameterCount);
}

std::uint16_t VLRendererManager::getPartParameterValueId(std::int64_t partId, std::int32_t i) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getParameterValueId, i);
}

bool VLRendererManager::isPartParameterUsed(std::int64_t partId, std::int32_t i) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::isParameterUsed, i);
}

void VLRendererManager::renumberPartSpareLayerParameters(std::int64_t partId)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::renumberSpareLayerParameters);
}

void VLRendererManager::unmapPartSpareLayerControl(std::int64_t partId, std::int32_t controlIndex)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::unmapSpareLayerControl, controlIndex);
}

// Goes from the last slot to the first. A slot can be empty, hence the test of each item before
// the call.
void VLRendererManager::stopAllVoices()
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->stopAllVoices();
}

// False can mean an unloaded layer or a missing part; the caller cannot tell which.
bool VLRendererManager::isPartLayerLoaded(std::int64_t partId, std::int32_t layer) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::isLayerLoaded, layer);
}

// A note for a missing part is dropped without any sign to the caller.
void VLRendererManager::noteOn(std::int64_t partId, std::int32_t note, double velocity)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::noteOn, note, velocity);
}

void VLRendererManager::noteOff(std::int64_t partId, std::int32_t note, double velocity)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::noteOff, note, velocity);
}

void VLRendererManager::triggerPart(std::int64_t partId)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::triggerVoice);
}

void VLRendererManager::stopPartVoices(std::int64_t partId)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::stopAllVoices);
}

void VLRendererManager::noteOnAll(std::int32_t note, double velocity)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->noteOn(note, velocity);
}

// No release velocity is given to this call, so each part gets 0.0, unlike noteOff, which passes
// on the caller's.
void VLRendererManager::noteOffAll(std::int32_t note)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->noteOff(note, 0.0);
}

void VLRendererManager::setPartMonitoring(std::int64_t partId, bool on)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::setMonitoring, on);
}

void VLRendererManager::resetPart(std::int64_t partId)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::reset);
}

// Resets the parts first, then their remembered gains. The second loop runs over lastGains itself,
// so entries of empty slots are cleared as well. Gains of 0.8, kUnmixedGain and 0.5 become 0.0,
// kUnmixedGain and 0.0; overwriting the marker too would make a part not yet mixed start from
// silence instead of at its volume.
void VLRendererManager::resetAllParts()
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->reset();
    // The parts start again from silence, but for one not mixed since it was placed or the
    // engine started: no earlier block of it was heard, and its first starts at its volume.
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        if (lastGains.itemAt(i) != kUnmixedGain)
            lastGains.setItem(i, 0.0);
}

std::int32_t VLRendererManager::getPartMaxPolyphony(std::int64_t partId) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getMaxPolyphony);
}

void VLRendererManager::setPartMode(std::int64_t partId, std::int32_t mode)
{
    forwardToPart(partForQuery(partId), &VLPatchRenderer::setMode, mode);
}

std::int32_t VLRendererManager::getPartMode(std::int64_t partId) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getMode);
}

// Answers 0 for a missing part, the same as for a part with no voice sounding.
std::int32_t VLRendererManager::getActiveVoiceCount(std::int64_t partId) const
{
    return forwardToPart(partForQuery(partId), &VLPatchRenderer::getActiveVoiceCount);
}

// Both outputs are written together and only when the answer is true. On false they keep what the
// caller had in them, so they must not be read as results.
bool VLRendererManager::getPartLayerInfo(std::int64_t partId, std::int32_t layer, VLString& name,
                                         std::int32_t& operatorCount) const
{
    VLPatchRenderer* part = partForQuery(partId);
    // The layer is checked before its name or operator count is asked for, so those two calls are
    // made for loaded layers alone.
    if (part == nullptr || !part->isLayerLoaded(layer))
        return false;
    VLSmartPtr<VLString> text = part->getLayerName(layer);
    // A loaded layer without a name, or with an empty one, is answered like an unloaded one, even
    // if it has operators.
    if (text.isNull() || text->length() == 0)
        return false;
    name = *text;
    operatorCount = part->getLayerOperatorCount(layer);
    return true;
}

// Answers a null pointer for every refusal, where loadPartLayer and clearPartLayer give a result
// code. The caller must test the pointer; saveFullPresetRiff does not come through here but asks
// its parts directly.
VLSmartPtr<VLRiffPacker> VLRendererManager::savePartLayer(std::int64_t partId, std::int32_t layer)
{
    // Id 0 and negative layers are refused before the lookup, so what partForQuery would answer
    // for 0 plays no role. The upper end of the layers needs the part and is tested after it is
    // found.
    VLPatchRenderer* part = partId != 0 && layer >= 0 ? partForQuery(partId) : nullptr;
    if (part == nullptr || layer >= part->getLayerCount())
        return VLSmartPtr<VLRiffPacker>();
    return part->saveLayerPatch(layer);
}

std::int32_t VLRendererManager::loadPartLayer(std::int64_t partId, std::int32_t layer,
                                              VLSmartPtr<VLObject> chunk)
{
    // The layer stands twice on purpose: the first is tested against the part's layer count, the
    // second is the argument of loadPatch. They must stay the same value, or the test would cover
    // another layer than the one loaded.
    return forwardToLayer(partForQuery(partId), layer, &VLPatchRenderer::loadPatch, layer, chunk);
}

std::int32_t VLRendererManager::clearPartLayer(std::int64_t partId, std::int32_t layer)
{
    return forwardToLayer(partForQuery(partId), layer, &VLPatchRenderer::clearLayer, layer, true);
}

// With no part nothing is called, so level is left untouched and kResultAbsentPart is the answer.
// Test the code before reading the level.
std::int32_t VLRendererManager::getPartSignalLevel(std::int64_t partId, std::int32_t channel,
                                                   double* level)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::getSignalLevel, channel, level);
}

std::int32_t VLRendererManager::setPartMetering(std::int64_t partId, bool on)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::setMetering, on);
}

std::int32_t VLRendererManager::addDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                           void* context)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::addDataTap, function, context);
}

std::int32_t VLRendererManager::removeDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                              void* context)
{
    // Hands over the same function and context pair that addDataTap takes, so the caller has to
    // keep both for the removal.
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::removeDataTap, function, context);
}

std::int32_t VLRendererManager::addPatchChangeListener(std::int64_t partId,
                                                       VLPatchChangeFunction function,
                                                       void* context)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::addPatchChangeListener, function,
                           context);
}

// The value comes back through the pointer, the return is a result code. As with the other
// compressor getters, a missing part leaves the caller's variable as it was.
std::int32_t VLRendererManager::getPartPreCompressionVolume(std::int64_t partId, double* value)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::getPreCompressionVolume, value);
}

std::int32_t VLRendererManager::setPartPreCompressionVolume(std::int64_t partId, double value)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::setPreCompressionVolume, value);
}

std::int32_t VLRendererManager::getPartCompressorRollOff(std::int64_t partId, double* value)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::getCompressorRollOff, value);
}

std::int32_t VLRendererManager::setPartCompressorRollOff(std::int64_t partId, double value)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::setCompressorRollOff, value);
}

std::int32_t VLRendererManager::getPartCompressorThreshold(std::int64_t partId, double* value)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::getCompressorThreshold, value);
}

std::int32_t VLRendererManager::setPartCompressorThreshold(std::int64_t partId, double value)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::setCompressorThreshold, value);
}

// The part's method takes the layer before the operator id, the reverse of the order here. Both
// are integers, so arguments swapped by mistake could still compile; keep the order of the call
// below when changing either signature.
std::int32_t VLRendererManager::setPartOperatorValue(std::int64_t partId, std::int64_t operatorId,
                                                     std::int32_t layer, std::int32_t parameter,
                                                     std::int32_t type, const void* value,
                                                     VLSmartPtr<VLDataBlock> data)
{
    return forwardOrAbsent(findPart(partId), &VLPatchRenderer::setOperatorValue, layer, operatorId,
                           parameter, type, value, data);
}

// Asks the parts in slot order and stops at the first that gives a proxy, so later parts are not
// asked. A null answer means no part gave one.
VLPolyPatch_proxy* VLRendererManager::acquirePatchProxy(std::int64_t proxyId,
                                                        std::int64_t* partIdOut)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr)
            continue;
        if (VLPolyPatch_proxy* proxy = part->acquireProxy(proxyId))
        {
            // The part id is optional for the caller and is written only when a proxy was found;
            // on a null answer the variable keeps its old value.
            if (partIdOut != nullptr)
                *partIdOut = part->getId();
            return proxy;
        }
    }
    return nullptr;
}

// Needs no part id, since each part is asked until one accepts the release. At most one part
// releases per call, and false means that none did.
bool VLRendererManager::releasePatchProxy(std::int64_t proxyId)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part != nullptr && part->releaseProxy(proxyId))
            return true;
    }
    return false;
}

} // namespace velmora
