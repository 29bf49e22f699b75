#include "engine/VLRenderEngineApi.h"

#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"
#include "network/VLOperatorKinds.h"

namespace velmora
{

namespace
{

bool hasView(const VLPatchAccessorProxy* accessor)
{
    return accessor != nullptr && accessor->proxy != nullptr;
}

template <class Read>
std::int32_t readText(const VLPatchAccessorProxy* accessor, const char** text, std::int32_t* length,
                      Read read)
{
    if (length == nullptr)
        return kServiceNullOutput;
    if (!hasView(accessor))
        return kServiceNoView;
    const char* found = read(length);
    if (text != nullptr)
        *text = found;
    return kServiceDone;
}

} // namespace

std::int32_t accessorGetParameterDescription(const VLPatchAccessorProxy* accessor,
                                             std::int32_t parameter, const char** text,
                                             std::int32_t* length)
{
    return readText(accessor, text, length,
                    [&](std::int32_t* n)
                    { return accessor->getParameterDescription(parameter, n); });
}

std::int32_t accessorGetParameterName(const VLPatchAccessorProxy* accessor, std::int32_t parameter,
                                      const char** text, std::int32_t* length)
{
    return readText(accessor, text, length,
                    [&](std::int32_t* n) { return accessor->getParameterName(parameter, n); });
}

std::int32_t accessorGetOperatorKind(const VLPatchAccessorProxy* accessor, std::int64_t operatorId,
                                     std::int32_t* ordinal)
{
    if (!hasView(accessor))
        return kServiceNoView;
    const std::int32_t typeId = accessor->getOperatorTypeId(operatorId);
    if (ordinal != nullptr)
        *ordinal = operatorKindOrdinal(typeId);
    return typeId == VLPatchAccessorProxy::kNoOperatorType ? kServiceAbsent : kServiceDone;
}

std::int32_t accessorGetOperatorId(const VLPatchAccessorProxy* accessor, std::int32_t index,
                                   std::int64_t* operatorId)
{
    if (!hasView(accessor))
        return kServiceNoView;
    const std::int64_t id = accessor->getOperatorId(index);
    if (id == 0)
        return kServiceAbsent;
    if (operatorId != nullptr)
        *operatorId = id;
    return kServiceDone;
}

std::int32_t accessorGetOperatorCount(const VLPatchAccessorProxy* accessor)
{
    return hasView(accessor) ? accessor->getOperatorCount() : 0;
}

std::int32_t engineGetControlValue(VLRenderEngine* engine, std::uint16_t id, double* value)
{
    if (value == nullptr)
        return kServiceNullOutput;
    VLControlManager* controls = engine->getControlManager();
    if (!controls->isControlValueInUse(id))
        return kServiceAbsent;
    *value = controls->getControlValue(id);
    return kServiceDone;
}

std::int32_t engineFindMidiMapping(VLRenderEngine* engine, std::uint16_t id, std::int32_t* channel,
                                   std::int32_t* controller)
{
    if (controller == nullptr)
        return kServiceNullOutput;
    std::int32_t c = -1, n = -1;
    if (!engine->getMidiManager()->findMappingForValueId(id, c, n))
        return kServiceAbsent;
    if (channel != nullptr)
        *channel = c;
    *controller = n;
    return kServiceDone;
}

std::int32_t engineSetMidiControlToValue(VLRenderEngine* engine, std::uint16_t id,
                                         std::int32_t channel, std::int32_t controller)
{
    VLMidiManager* midi = engine->getMidiManager();
    std::int32_t result = kServiceOutOfRange;
    if (VLMidiManager::isChannelInRange(channel) && VLMidiManager::isControllerInRange(controller))
        result =
            midi->setMidiControlToValueId(channel, controller, id) ? kServiceDone : kServiceNotDone;
    midi->resetHeldKeys();
    return result;
}

std::int32_t engineGetPartParameterInfo(VLRenderEngine* engine, std::int64_t partId,
                                        std::int32_t parameter, std::uint16_t* id, bool* used)
{
    if (used == nullptr)
        return kServiceNullOutput;
    VLScopedLock guard(engine->getAttributes().getEngineLock());
    VLRendererManager* parts = engine->getRendererManager();
    const std::uint16_t valueId = parts->getPartParameterValueId(partId, parameter);
    if (id != nullptr)
        *id = valueId;
    if (valueId == 0)
        return kServiceNotDone;
    *used = parts->isPartParameterUsed(partId, parameter);
    return kServiceDone;
}

std::int32_t engineGetPartVolumeValueId(VLRenderEngine* engine, std::int64_t partId,
                                        std::uint16_t* id)
{
    if (id == nullptr)
        return kServiceNullOutput;
    *id = engine->getRendererManager()->getPartVolumeValueId(partId);
    return kServiceDone;
}

std::int32_t engineGetControlValueId(VLRenderEngine* engine, std::int32_t* id)
{
    if (id == nullptr)
        return kServiceNullOutput;
    *id = engine->getEngineControlValueId();
    return kServiceIdReported;
}

std::int32_t engineSetHostParameter(VLRenderEngine* engine, std::int32_t index, double value)
{
    if (!VLParameterManager::isSlotInRange(index))
        return kServiceOutOfRange;
    return engine->getParameterManager()->setParameter(index, value);
}

std::int32_t engineGetHostParameter(VLRenderEngine* engine, std::int32_t index, double* value)
{
    if (!VLParameterManager::isSlotInRange(index))
        return kServiceOutOfRange;
    if (value == nullptr)
        return kServiceNullOutput;
    return engine->getParameterManager()->getParameter(index, *value);
}

} // namespace velmora
