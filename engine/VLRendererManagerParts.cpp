#include "engine/VLRendererManager.h"

#include "engine/VLPatchRenderer.h"
#include "foundation/VLDataBlock.h"

namespace velmora
{

std::uint16_t VLRendererManager::getPartActivatorValueId(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getActivatorValueId() : 0;
}

std::uint16_t VLRendererManager::getPartVolumeValueId(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getVolumeValueId() : 0;
}

std::uint16_t VLRendererManager::getPartLayerFadeValueId(std::int64_t partId,
                                                         std::int32_t layer) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getLayerFadeValueId(layer) : 0;
}

std::int32_t VLRendererManager::getPartParameterCount(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getParameterCount() : 0;
}

std::uint16_t VLRendererManager::getPartParameterValueId(std::int64_t partId, std::int32_t i) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getParameterValueId(i) : 0;
}

bool VLRendererManager::isPartParameterUsed(std::int64_t partId, std::int32_t i) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr && part->isParameterUsed(i);
}

void VLRendererManager::renumberPartSpareLayerParameters(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->renumberSpareLayerParameters();
}

void VLRendererManager::unmapPartSpareLayerControl(std::int64_t partId, std::int32_t controlIndex)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->unmapSpareLayerControl(controlIndex);
}

void VLRendererManager::stopAllVoices()
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->stopAllVoices();
}

bool VLRendererManager::isPartLayerLoaded(std::int64_t partId, std::int32_t layer) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr && part->isLayerLoaded(layer);
}

void VLRendererManager::noteOn(std::int64_t partId, std::int32_t note, double velocity)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->noteOn(note, velocity);
}

void VLRendererManager::noteOff(std::int64_t partId, std::int32_t note, double velocity)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->noteOff(note, velocity);
}

void VLRendererManager::triggerPart(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->triggerVoice();
}

void VLRendererManager::stopPartVoices(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->stopAllVoices();
}

void VLRendererManager::noteOnAll(std::int32_t note, double velocity)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->noteOn(note, velocity);
}

void VLRendererManager::noteOffAll(std::int32_t note)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->noteOff(note, 0.0);
}

void VLRendererManager::setPartMonitoring(std::int64_t partId, bool on)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->setMonitoring(on);
}

void VLRendererManager::resetPart(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->reset();
}

void VLRendererManager::resetAllParts()
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->reset();
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        lastGains.setItem(i, 0.0);
}

std::int32_t VLRendererManager::getPartMaxPolyphony(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getMaxPolyphony() : 0;
}

void VLRendererManager::setPartMode(std::int64_t partId, std::int32_t mode)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->setMode(mode);
}

std::int32_t VLRendererManager::getPartMode(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getMode() : 0;
}

std::int32_t VLRendererManager::getActiveVoiceCount(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getActiveVoiceCount() : 0;
}

bool VLRendererManager::getPartLayerInfo(std::int64_t partId, std::int32_t layer, VLString& name,
                                         std::int32_t& operatorCount) const
{
    VLPatchRenderer* part = partForQuery(partId);
    if (part == nullptr || !part->isLayerLoaded(layer))
        return false;
    VLSmartPtr<VLString> text = part->getLayerName(layer);
    if (text.isNull() || text->length() == 0)
        return false;
    name = *text;
    operatorCount = part->getLayerOperatorCount(layer);
    return true;
}

VLSmartPtr<VLRiffPacker> VLRendererManager::savePartLayer(std::int64_t partId, std::int32_t layer)
{
    VLPatchRenderer* part = partId != 0 && layer >= 0 ? partForQuery(partId) : nullptr;
    if (part == nullptr || layer >= part->getLayerCount())
        return VLSmartPtr<VLRiffPacker>();
    return part->saveLayerPatch(layer);
}

std::int32_t VLRendererManager::loadPartLayer(std::int64_t partId, std::int32_t layer,
                                              VLSmartPtr<VLObject> chunk)
{
    VLPatchRenderer* part = partForQuery(partId);
    if (part == nullptr)
        return kResultAbsentPart;
    if (layer >= part->getLayerCount())
        return VLPatchRenderer::kResultBadLayer;
    return part->loadPatch(layer, chunk);
}

std::int32_t VLRendererManager::clearPartLayer(std::int64_t partId, std::int32_t layer)
{
    VLPatchRenderer* part = partForQuery(partId);
    if (part == nullptr)
        return kResultAbsentPart;
    if (layer >= part->getLayerCount())
        return VLPatchRenderer::kResultBadLayer;
    return part->clearLayer(layer, true);
}

std::int32_t VLRendererManager::getPartSignalLevel(std::int64_t partId, std::int32_t channel,
                                                   double* level)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getSignalLevel(channel, level) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartMetering(std::int64_t partId, bool on)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setMetering(on) : kResultAbsentPart;
}

std::int32_t VLRendererManager::addDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                           void* context)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->addDataTap(function, context) : kResultAbsentPart;
}

std::int32_t VLRendererManager::removeDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                              void* context)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->removeDataTap(function, context) : kResultAbsentPart;
}

std::int32_t VLRendererManager::addPatchChangeListener(std::int64_t partId,
                                                       VLPatchChangeFunction function,
                                                       void* context)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->addPatchChangeListener(function, context) : kResultAbsentPart;
}

std::int32_t VLRendererManager::getPartPreCompressionVolume(std::int64_t partId, double* value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getPreCompressionVolume(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartPreCompressionVolume(std::int64_t partId, double value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setPreCompressionVolume(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::getPartCompressorRollOff(std::int64_t partId, double* value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getCompressorRollOff(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartCompressorRollOff(std::int64_t partId, double value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setCompressorRollOff(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::getPartCompressorThreshold(std::int64_t partId, double* value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getCompressorThreshold(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartCompressorThreshold(std::int64_t partId, double value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setCompressorThreshold(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartOperatorValue(std::int64_t partId, std::int64_t operatorId,
                                                     std::int32_t layer, std::int32_t parameter,
                                                     std::int32_t type, const void* value,
                                                     VLSmartPtr<VLDataBlock> data)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setOperatorValue(layer, operatorId, parameter, type, value, data)
                           : kResultAbsentPart;
}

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
            if (partIdOut != nullptr)
                *partIdOut = part->getId();
            return proxy;
        }
    }
    return nullptr;
}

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
