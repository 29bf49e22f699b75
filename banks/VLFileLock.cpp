#include "banks/VLFileLock.h"

#include <algorithm>

namespace velmora
{

VLFileLock::VLFileLock() = default;

VLFileLock::~VLFileLock()
{
    unlock();
}

void VLFileLock::unlock()
{
    if (handle < 0)
        return;
    closeHandle(handle);
    handle = -1;
}

bool VLFileLock::lockExclusive(const juce::File& file, int timeoutMilliseconds)
{
    unlock();
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    int pause = 1;
    for (;;)
    {
        switch (tryLock(file, handle))
        {
        case Attempt::locked:
            return true;
        case Attempt::replaced:
            continue;
        case Attempt::failed:
            return false;
        case Attempt::busy:
            break;
        }
        if (juce::Time::getMillisecondCounter() - start >
            static_cast<juce::uint32>(timeoutMilliseconds))
            return false;
        // The holder rewrites a whole file; waiting a little longer each time keeps the poll
        // cheap without making a short update wait long.
        juce::Thread::sleep(pause);
        pause = std::min(pause * 2, 16);
    }
}

} // namespace velmora
