#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora
{

class QuorvaneEngineHost;

/** What a signal display reads from the part's output: the engine calls it once per internal
    block while it is tapped. Audio thread: no lock, no allocation, no message. */
class QuorvaneDataTap
{
public:
    virtual ~QuorvaneDataTap() = default;
    /** The block's samples as the part hands them on (byteCount bytes). */
    virtual void samplesArrived(const double* samples, int byteCount) noexcept = 0;
};

/** What the window asks of the engine: the values of moved parameters, the level meters'
    readings, the output volume and mute, the reset, the on-screen keyboard's notes and the
    signal display's data tap. Each call takes the instance lock (the level only by trying)
    and does nothing without an engine; message thread unless said. */
class QuorvaneEngineControls
{
public:
    /** The source of the part's output level, whatever the part's id. */
    static constexpr std::int64_t partSource = -1;

    /** The values of the parameters whose control values moved since the last take. */
    struct MovedValues
    {
        /** Bit k: parameter k moved and has a control value. */
        std::uint32_t moved = 0;
        std::array<double, 16> values{};
    };

    /** What a window that opens shows of the engine at once. */
    struct ShownValues
    {
        /** False without an engine: nothing below was read. */
        bool engine = false;
        /** The part's output volume, while its control value is in use. */
        std::optional<double> outputVolume;
        /** Bit k: parameter k has a control value, whose stored value is values[k]. */
        std::uint32_t parameters = 0;
        std::array<double, 16> values{};
        bool outputMuted = false;
    };

    explicit QuorvaneEngineControls(QuorvaneEngineHost& host);

    /** Whether a parameter's control value moved since the last take. Any thread, lock-free. */
    bool parametersMoved() const noexcept;
    /** Takes the moved bits and reads the current values (0.0 for a value not in use).
        Message thread; takes the instance lock. */
    MovedValues takeMovedParameterValues();
    /** The engine's signal level of the source (0 input, partSource the part's output) and
        channel; 0.0 without an engine or while the instance lock is busy. Message thread or
        the window watch; tries the instance lock. */
    double signalLevel(std::int64_t source, int channel) const;
    /** Forgets the moved parameters (all are shown anew) and reads what a window shows of the
        engine. Message thread; takes the instance lock. */
    ShownValues takeShownValues();

    /** The part's output volume; false (and nothing set) without an engine. */
    bool setOutputVolume(double value);
    /** Mutes or unmutes the engine's output. The flag lives in the engine: a new engine starts
        unmuted. */
    void setMuteOutput(bool mute);
    /** Asks the engine to reset every part (the voices start again). */
    void postReset();
    /** A note of the on-screen keyboard starts or stops in every part. */
    void noteOn(int note, double velocity);
    void noteOff(int note);

    /** Swaps the display the tap feeds as one step under the instance lock: the tap comes off
        the part when it was on (its removal returns only once no block writes through it any
        more, so the display it fed may then go), swapDisplay runs, and the tap goes on when
        swapDisplay says a display stands. Without an engine only swapDisplay runs. Gives what
        swapDisplay said. */
    bool replaceDataTap(QuorvaneDataTap& tap, bool tapWasOn,
                        const std::function<bool()>& swapDisplay);

private:
    QuorvaneEngineHost& host;
};

} // namespace velmora
