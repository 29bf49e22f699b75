#pragma once

#include <array>
#include <cstdint>

namespace velmora
{

class QuorvaneEngineHost;

/** What the window asks of the engine: the values of moved parameters and the level meters'
    readings. Each call takes the instance lock (the level only by trying) and does nothing
    without an engine. */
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

private:
    QuorvaneEngineHost& host;
};

} // namespace velmora
