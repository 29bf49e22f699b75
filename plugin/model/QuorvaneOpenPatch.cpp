/*
 * Holds the accessor of the patch that plays and answers questions about it under one lock. swap
 * and close replace or drop the pointer while holding that lock, and readers fetch it only after
 * taking it, so none works on an accessor already closed. Texts become juce::String objects before
 * the lock is released, so callers keep nothing that points into the patch.
 */
#include "plugin/model/QuorvaneOpenPatch.h"

#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLPolyPatch_proxy.h"
#include "engine/VLRenderEngine.h"
#include "plugin/model/QuorvanePatchBytes.h"

namespace velmora
{

namespace
{
constexpr std::int32_t resultDone = 1;
constexpr std::int32_t midiKeyInputTypeId = 0xB70004;

// A text of the open patch accessor.
using AccessorText = const char* (VLPatchAccessorProxy::*)(std::int32_t, std::int32_t*) const;

// The pointer comes by reference so that it is read after the lock is taken; passed by value, it
// could be one that swap closed while this call waited.
juce::String parameterText(const juce::CriticalSection& accessorLock,
                           VLPatchAccessorProxy* const& openAccessor, int index, AccessorText read)
{
    if (index < 0)
        return {};
    const juce::ScopedLock lock(accessorLock);
    const VLPatchAccessorProxy* accessor = openAccessor;
    if (accessor == nullptr)
        return {};
    std::int32_t length = 0;
    const char* bytes = (accessor->*read)(index, &length);
    const juce::String text = textFromPatchBytes(bytes, length);
    return text.isEmpty() ? juce::String("-----") : text;
}
} // namespace

void QuorvaneOpenPatch::swap(VLRenderEngine& engine, std::int64_t proxyId)
{
    const juce::ScopedLock lock(accessorLock);
    if (open != nullptr)
        engine.closePatchAccessor(open->proxyId);
    // Cleared before the new open, so that a proxyId of 0 or a failed open leaves no accessor
    // instead of the closed one.
    open = nullptr;
    VLPatchAccessorProxy* opened = nullptr;
    if (proxyId != 0 && engine.openPatchAccessor(proxyId, &opened) == resultDone)
        open = opened;
}

void QuorvaneOpenPatch::close(VLRenderEngine& engine)
{
    const juce::ScopedLock lock(accessorLock);
    if (open != nullptr)
        engine.closePatchAccessor(open->proxyId);
    open = nullptr;
}

bool QuorvaneOpenPatch::isOpen() const
{
    const juce::ScopedLock lock(accessorLock);
    return open != nullptr;
}

juce::String QuorvaneOpenPatch::parameterName(int i) const
{
    return parameterText(accessorLock, open, i, &VLPatchAccessorProxy::getParameterName);
}

juce::String QuorvaneOpenPatch::parameterDescription(int i) const
{
    return parameterText(accessorLock, open, i, &VLPatchAccessorProxy::getParameterDescription);
}

// Unlike parameterName, an empty label stays empty here, with no dashes put in its place.
juce::String QuorvaneOpenPatch::labelName(int i) const
{
    const juce::ScopedLock lock(accessorLock);
    if (open == nullptr || open->proxy == nullptr)
        return {};
    const VLSmartPtr<VLString> text = open->proxy->getParameterName(i);
    if (!text || text->cStr() == nullptr)
        return {};
    return juce::String::fromUTF8(text->cStr(), text->length());
}

bool QuorvaneOpenPatch::hasKeyInput() const
{
    const juce::ScopedLock lock(accessorLock);
    if (open == nullptr)
        return false;
    // The first key-input operator settles the answer; an id of 0 is passed over without asking
    // its type.
    for (std::int32_t i = 0; i < open->getOperatorCount(); ++i)
    {
        const std::int64_t id = open->getOperatorId(i);
        if (id != 0 && open->getOperatorTypeId(id) == midiKeyInputTypeId)
            return true;
    }
    return false;
}

} // namespace velmora
