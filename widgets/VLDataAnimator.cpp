#include "widgets/VLDataAnimator.h"

#include "network/VLOperator.h"

#include <type_traits>

namespace velmora
{

static_assert(std::is_same_v<decltype(&VLDataAnimator::dataTap), VLDataTapFunction>,
              "the display's tap must have the form that parts and operators call");

VLDataAnimator::VLDataAnimator(int intervalMilliseconds)
    : interval(intervalMilliseconds), ring(intervalMilliseconds)
{
    setInterceptsMouseClicks(false, true);
}

VLDataAnimator::~VLDataAnimator()
{
    stopTimer();
    ring.reset(false);
}

void VLDataAnimator::dataTap(void* context, std::int64_t, const void*, const void*,
                             const double* samples, std::int32_t byteCount)
{
    if (context != nullptr)
        static_cast<VLDataAnimator*>(context)->write(samples, byteCount);
}

void VLDataAnimator::write(const void* data, int bytes)
{
    ring.write(data, bytes);
}

void VLDataAnimator::reset(bool allocate)
{
    setAnimating(false);
    ring.reset(allocate);
}

void VLDataAnimator::setAnimating(bool on)
{
    if (on)
    {
        ring.setAccepting(true);
        updateTimer();
    }
    else
    {
        stopTimer();
        ring.stopAccepting();
    }
}

void VLDataAnimator::updateTimer()
{
    // A display nobody sees draws nothing: its timer would only keep the host's message
    // thread awake. Blocks that arrive meanwhile fill the ring and the rest is dropped.
    if (ring.isAccepting() && isShowing())
    {
        if (!isTimerRunning())
            startTimer(interval);
    }
    else
    {
        stopTimer();
    }
}

void VLDataAnimator::visibilityChanged()
{
    updateTimer();
}

void VLDataAnimator::parentHierarchyChanged()
{
    updateTimer();
}

void VLDataAnimator::timerCallback()
{
    ring.drain(&VLDataAnimator::consume, this);
}

void VLDataAnimator::consume(void* context, const double* samples, std::int32_t byteCount)
{
    static_cast<VLDataAnimator*>(context)->processData(samples, byteCount);
}

} // namespace velmora
