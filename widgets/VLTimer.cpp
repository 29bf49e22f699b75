/*
 * Forwards each tick to the stored function, and stops ticking before its members go.
 */
#include "widgets/VLTimer.h"

namespace velmora
{

VLTimer::~VLTimer()
{
    stopTimer();
}

void VLTimer::setCallback(Callback function, void* userData)
{
    callback = function;
    data = userData;
}

void VLTimer::timerCallback()
{
    if (callback != nullptr)
        callback(data);
}

} // namespace velmora
