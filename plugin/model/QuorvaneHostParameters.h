#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{

class QuorvaneEngineHost;

/** The host's 16 parameter slots: which patch parameter each drives (the host map, and the
    slot map back), their values, names and texts for the host, and the four notifications
    the host wants (gestures, a new value, names that changed).

    Threads and locks:
    - The maps, values and notifications are any thread's, lock-free (hosts ask from their
      audio thread too); a value is read and written through the engine's parameter manager
      and control values, nothing without an engine.
    - Names and texts take the accessor lock (the open patch's).
    - install runs with the instance lock held (a patch change, a restore).
    - The host is never notified with the instance or the accessor lock held: hosts call
      straight back (names, values, state) inside the notification. */
class QuorvaneHostParameters
{
public:
    static constexpr int numHostSlots = 16;

    /** The notifications: each gets back the context it was installed with. */
    using GestureCallback = void (*)(void* context, int hostSlot);
    using SetParameterCallback = void (*)(void* context, int hostSlot, float value);
    using UpdateDisplayCallback = void (*)(void* context);

    /** Every slot drives nothing until a patch's map is installed. */
    explicit QuorvaneHostParameters(QuorvaneEngineHost& host);

    // ---- Any thread, lock-free ----

    /** The patch parameter that host slot i drives, or -1 (also for a slot outside 0..15). */
    int hostMapEntry(int hostSlot) const noexcept;
    /** The host slot that patch parameter i is driven from, or -1. */
    int slotMapEntry(int parameterIndex) const noexcept;
    /** Writes patch parameter j (0..31) through the parameter manager; ignored without an
        engine, out of range, or when it leaves the value as it is in single precision. */
    void setPatchParameter(int index, double value) noexcept;
    /** The value of patch parameter j: the host's last write while the control value still
        holds it, else the control value; 0.0 without an engine or out of range. */
    double getPatchParameter(int index) const noexcept;

    // ---- Any thread; the accessor lock ----

    /** Name and description of the patch parameter that host slot i drives: empty for a slot
        outside 0..15, an unmapped slot or while no patch is open; "-----" for empty text. */
    juce::String parameterName(int hostSlot) const;
    juce::String parameterText(int hostSlot) const;

    // ---- Instance lock held ----

    /** Host map and slot map for a patch using the parameters marked; the number of host
        slots that drive a parameter. */
    int install(const std::array<bool, numHostSlots>& used);

    // ---- The notifications: set once by the processor's constructor; any thread ----

    void setBeginGestureCallback(GestureCallback function, void* context);
    void setEndGestureCallback(GestureCallback function, void* context);
    void setSetParameterCallback(SetParameterCallback function, void* context);
    void setUpdateDisplayCallback(UpdateDisplayCallback function, void* context);
    /** Each calls its callback when installed. Never with a lock of ours held. */
    void notifyBeginGesture(int hostSlot) const;
    void notifyEndGesture(int hostSlot) const;
    void notifySetParameter(int hostSlot, float value) const;
    void notifyUpdateDisplay() const;

    // ---- Message thread: the window's knobs ----

    /** Sets parameter k's control value under the instance lock, then tells the host the
        slot's new value. False, and nothing done, without an engine. */
    bool setFromWindow(int parameterIndex, double value);
    /** A drag of parameter k's knob begins or ends: the host hears it for the slot. */
    void beginGestureFromWindow(int parameterIndex) const;
    void endGestureFromWindow(int parameterIndex) const;

private:
    template <typename Function> struct Callback
    {
        Function function = nullptr;
        void* context = nullptr;
    };

    QuorvaneEngineHost& host;
    std::array<std::atomic<std::int32_t>, numHostSlots> hostMap;
    std::array<std::atomic<std::int32_t>, numHostSlots> slotMap;
    Callback<GestureCallback> beginGestureCallback;
    Callback<GestureCallback> endGestureCallback;
    Callback<SetParameterCallback> setParameterCallback;
    Callback<UpdateDisplayCallback> updateDisplayCallback;
};

} // namespace velmora
