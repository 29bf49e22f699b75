#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace velmora
{

class VLRenderEngine;
struct VLPatchAccessorProxy;

/** The accessor of the patch that plays, and the accessor lock that guards it.

    The engine's event thread swaps it when the part's patch changes; host threads read the
    parameters' names and texts from it; the message thread reads key input and descriptions
    after a patch change and the labels when it paints. Each call takes the accessor lock and
    reads the accessor only once the lock is held: the event thread closes and deletes the one
    a reader saw before it had to wait.

    Lock order: the instance lock (when held) before this one, the engine's locks after. */
class QuorvaneOpenPatch
{
public:
    /** Closes the open accessor and opens the one of proxyId (none for 0). Event thread. */
    void swap(VLRenderEngine& engine, std::int64_t proxyId);
    /** Closes the open accessor. Once the engine's event thread has stopped (release). */
    void close(VLRenderEngine& engine);

    /** Any thread; each takes the accessor lock. */
    bool isOpen() const;
    /** Name and description of patch parameter i: empty for i < 0 or while no accessor is
        open, "-----" for an empty text. */
    juce::String parameterName(int i) const;
    juce::String parameterDescription(int i) const;
    /** Whether the open patch takes MIDI keys (an operator of the key-input kind). */
    bool hasKeyInput() const;
    /** The label the window draws at patch parameter i's knob: the voice's own name as it
        gave it, empty when it gave none or while no accessor is open. */
    juce::String labelName(int i) const;

    /** The accessor lock, and the open accessor (or null) under it: for tests. */
    juce::CriticalSection& lock() const noexcept { return accessorLock; }
    VLPatchAccessorProxy* accessor() const noexcept { return open; }

private:
    mutable juce::CriticalSection accessorLock;
    VLPatchAccessorProxy* open = nullptr;
};

} // namespace velmora
