#pragma once

#include <juce_events/juce_events.h>

namespace velmora
{

/** A JUCE timer that calls a plain function with a user-data pointer; started and stopped
    with juce::Timer's own calls. No function set: the tick does nothing.

    Message thread only; the destructor stops the timer. */
class VLTimer : public juce::Timer
{
public:
    using Callback = void (*)(void* userData);

    VLTimer() = default;
    ~VLTimer() override;

    void setCallback(Callback function, void* userData);

    void timerCallback() override;

private:
    Callback callback = nullptr;
    void* data = nullptr;

    JUCE_DECLARE_NON_COPYABLE(VLTimer)
};

} // namespace velmora
