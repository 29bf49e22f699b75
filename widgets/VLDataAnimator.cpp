/*
 * Carries sample blocks from the audio thread through a ring to processData, which the timer calls
 * on the message thread. The ring's accepting state, the resting flag and whether the display
 * shows on screen together decide in updateTimer whether the timer runs. Enough silent ticks set
 * the resting flag; a write that then returns true asks the owner to call wake.
 */
#include "widgets/VLDataAnimator.h"

#include "network/VLOperator.h"

#include <algorithm>
#include <cmath>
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

bool VLDataAnimator::write(const void* data, int bytes)
{
    // This acquire pairs with the release store in timerCallback. Silent blocks are still written
    // here, since the picture needs them to become silence's.
    if (!resting.load(std::memory_order_acquire))
    {
        ring.write(data, bytes);
        return false;
    }
    // At rest the picture is silence's: more silence would change nothing drawn.
    if (!hasSound(data, bytes))
        return false;
    ring.write(data, bytes);
    return true;
}

bool VLDataAnimator::hasSound(const void* data, int bytes)
{
    if (data == nullptr)
        return false;
    // Bytes, not doubles: a block need not hold whole doubles, and silence is all zero bytes.
    const auto* first = static_cast<const unsigned char*>(data);
    // A negative count reads nothing. Negative zero counts as sound, because its sign bit is set.
    return std::any_of(first, first + std::max(bytes, 0), [](unsigned char b) { return b != 0; });
}

int VLDataAnimator::ticksToFade(double alphaFactor)
{
    // The factor must lie strictly between 0 and 1. For 0.5 the quotient is 7.99, so 8 ticks: 255
    // / 256 is below 1.
    return static_cast<int>(std::ceil(std::log(1.0 / 255.0) / std::log(alphaFactor)));
}

void VLDataAnimator::reset(bool allocate)
{
    setAnimating(false);
    ring.reset(allocate);
}

void VLDataAnimator::wake()
{
    quietTicks = 0;
    // The exchange lets repeated wakes pass without touching the timer.
    if (resting.exchange(false))
        updateTimer();
}

void VLDataAnimator::setAnimating(bool on)
{
    quietTicks = 0;
    resting.store(false);
    if (on)
    {
        // Accepting comes first, because updateTimer starts nothing while the ring refuses blocks.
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
    if (ring.isAccepting() && isShowing() && !resting.load())
    {
        // Starting a running timer again would restart its countdown and delay the tick.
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
    tickHadSound = false;
    ring.drain(&VLDataAnimator::consume, this);
    // The timer is checked again because processData may have stopped it, and a stopped display
    // must not be marked as resting.
    if (tickHadSound)
        quietTicks = 0;
    else if (++quietTicks >= ticksToShowSilence() && isTimerRunning())
    {
        resting.store(true, std::memory_order_release);
        stopTimer();
    }
}

void VLDataAnimator::consume(void* context, const double* samples, std::int32_t byteCount)
{
    auto& self = *static_cast<VLDataAnimator*>(context);
    self.tickHadSound = self.tickHadSound || hasSound(samples, byteCount);
    self.processData(samples, byteCount);
}

} // namespace velmora
