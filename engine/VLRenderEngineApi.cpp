/*
 * Answers single requests on an engine or an open patch accessor and turns the outcome into a
 * service code. Accessor calls need a record with a view and read through it; engine calls pick
 * the control, MIDI, renderer or parameter manager and forward to it. Nothing is kept between
 * calls. The engine pointer is used without a null test, so callers must pass a live engine.
 * Several calls write their outputs only on success, so test the code before reading them.
 */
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

// A record whose proxy is null counts as having no view, just like a null record, so the functions
// below may use the accessor without another test.
bool hasView(const VLPatchAccessorProxy* accessor)
{
    return accessor != nullptr && accessor->proxy != nullptr;
}

template <class Read>
std::int32_t readText(const VLPatchAccessorProxy* accessor, const char** text, std::int32_t* length,
                      Read read)
{
    // A null length is refused before the view is tested, so a call that fails on both counts
    // answers 11, not 19.
    if (length == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    if (!hasView(accessor))
        return VLRenderEngine::kServiceNoView;
    // The reader fills length itself and returns the text, so a caller passing a null text still
    // learns the length.
    const char* found = read(length);
    if (text != nullptr)
        *text = found;
    return VLRenderEngine::kServiceDone;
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
        return VLRenderEngine::kServiceNoView;
    const std::int32_t typeId = accessor->getOperatorTypeId(operatorId);
    if (ordinal != nullptr)
        *ordinal = operatorKindOrdinal(typeId);
    return typeId == VLPatchAccessorProxy::kNoOperatorType ? VLRenderEngine::kServiceAbsent
                                                           : VLRenderEngine::kServiceDone;
}

std::int32_t accessorGetOperatorId(const VLPatchAccessorProxy* accessor, std::int32_t index,
                                   std::int64_t* operatorId)
{
    if (!hasView(accessor))
        return VLRenderEngine::kServiceNoView;
    const std::int64_t id = accessor->getOperatorId(index);
    // Id 0 marks an index without an operator; the caller's variable is then left as it was.
    if (id == 0)
        return VLRenderEngine::kServiceAbsent;
    if (operatorId != nullptr)
        *operatorId = id;
    return VLRenderEngine::kServiceDone;
}

std::int32_t accessorGetOperatorCount(const VLPatchAccessorProxy* accessor)
{
    // This is a count, not a service code, so 0 can mean an empty layer as well as an accessor
    // without a view.
    return hasView(accessor) ? accessor->getOperatorCount() : 0;
}

std::int32_t engineGetControlValue(VLRenderEngine* engine, std::uint16_t id, double* value)
{
    if (value == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    VLControlManager* controls = engine->getControlManager();
    // Asking first tells a free id apart from a value that happens to be 0.0.
    if (!controls->isControlValueInUse(id))
        return VLRenderEngine::kServiceAbsent;
    *value = controls->getControlValue(id);
    return VLRenderEngine::kServiceDone;
}

std::int32_t engineFindMidiMapping(VLRenderEngine* engine, std::uint16_t id, std::int32_t* channel,
                                   std::int32_t* controller)
{
    if (controller == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    // The search writes into local copies, so the caller's variables change only when a mapping
    // was found.
    std::int32_t c = -1, n = -1;
    if (!engine->getMidiManager()->findMappingForValueId(id, c, n))
        return VLRenderEngine::kServiceAbsent;
    if (channel != nullptr)
        *channel = c;
    *controller = n;
    return VLRenderEngine::kServiceDone;
}

std::int32_t engineSetMidiControlToValue(VLRenderEngine* engine, std::uint16_t id,
                                         std::int32_t channel, std::int32_t controller)
{
    VLMidiManager* midi = engine->getMidiManager();
    // Starts as the range failure and is replaced only when both numbers pass; the single exit
    // lets the held-key reset below run for refused calls too.
    std::int32_t result = VLRenderEngine::kServiceOutOfRange;
    if (VLMidiManager::isChannelInRange(channel) && VLMidiManager::isControllerInRange(controller))
        result = midi->setMidiControlToValueId(channel, controller, id)
                     ? VLRenderEngine::kServiceDone
                     : VLRenderEngine::kServiceNotDone;
    midi->resetHeldKeys();
    return result;
}

std::int32_t engineGetPartParameterInfo(VLRenderEngine* engine, std::int64_t partId,
                                        std::int32_t parameter, std::uint16_t* id, bool* used)
{
    if (used == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    // Held over both queries, so that the id and the used flag describe the same state of the
    // part.
    VLScopedLock guard(engine->getAttributes().getEngineLock());
    VLRendererManager* parts = engine->getRendererManager();
    const std::uint16_t valueId = parts->getPartParameterValueId(partId, parameter);
    if (id != nullptr)
        *id = valueId;
    // With id 0 the used flag keeps the caller's old value, while id, if given, has already
    // received the 0.
    if (valueId == 0)
        return VLRenderEngine::kServiceNotDone;
    *used = parts->isPartParameterUsed(partId, parameter);
    return VLRenderEngine::kServiceDone;
}

// A zero id is still answered with 1 here, unlike in engineGetPartParameterInfo, so callers must
// test the id itself.
std::int32_t engineGetPartVolumeValueId(VLRenderEngine* engine, std::int64_t partId,
                                        std::uint16_t* id)
{
    if (id == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    *id = engine->getRendererManager()->getPartVolumeValueId(partId);
    return VLRenderEngine::kServiceDone;
}

std::int32_t engineGetControlValueId(VLRenderEngine* engine, std::int32_t* id)
{
    if (id == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    *id = engine->getEngineControlValueId();
    return VLRenderEngine::kServiceIdReported;
}

std::int32_t engineSetHostParameter(VLRenderEngine* engine, std::int32_t index, double value)
{
    if (!VLParameterManager::isSlotInRange(index))
        return VLRenderEngine::kServiceOutOfRange;
    return engine->getParameterManager()->setParameter(index, value);
}

std::int32_t engineGetHostParameter(VLRenderEngine* engine, std::int32_t index, double* value)
{
    // The index is tested before the pointer, so index 32 with a null value answers 13, not 11.
    if (!VLParameterManager::isSlotInRange(index))
        return VLRenderEngine::kServiceOutOfRange;
    if (value == nullptr)
        return VLRenderEngine::kServiceNullOutput;
    return engine->getParameterManager()->getParameter(index, *value);
}

} // namespace velmora
