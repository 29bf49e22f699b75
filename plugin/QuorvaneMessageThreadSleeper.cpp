#include "plugin/QuorvaneMessageThreadSleeper.h"

#if JUCE_LINUX || JUCE_BSD
// The run loop's descriptors: the same declarations JUCE's own plug-in wrappers use to hand
// them to a host.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>
#endif

namespace velmora
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
// The name JUCE's VST wrapper gives the thread that runs its message loop while the host
// does not.
const char* const kWrapperThreadName = "JUCE Plugin Message Thread";

void signal(int fd)
{
    const eventfd_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof(one));
}

void drain(int fd)
{
    eventfd_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd, &count, sizeof(count));
}
} // namespace

struct QuorvaneMessageThreadSleeper::Native : juce::Thread::Listener
{
    // Readable while armed: the loop then calls back into wait on every pass.
    int armFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Ends a wait early: a stop of the wrapper's thread.
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The wrapper's thread that this listens to (message thread only).
    juce::Thread* thread = nullptr;
    // Set when the owner goes: a pass that still holds the callback does nothing.
    std::atomic<bool> closed{false};

    bool isOpen() const { return armFd >= 0 && wakeFd >= 0; }

    ~Native() override
    {
        if (armFd >= 0)
            ::close(armFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void exitSignalSent() override { signal(wakeFd); }

    void close()
    {
        closed.store(true);
        if (thread != nullptr)
            thread->removeListener(this);
        thread = nullptr;
    }

    static juce::Thread* wrapperThread()
    {
        juce::Thread* current = juce::Thread::getCurrentThread();
        return current != nullptr && current->getThreadName() == kWrapperThreadName ? current
                                                                                    : nullptr;
    }

    void arm()
    {
        juce::Thread* current = wrapperThread();
        if (current == nullptr || current->threadShouldExit())
            return;
        if (thread != current)
        {
            if (thread != nullptr)
                thread->removeListener(this);
            current->addListener(this);
            thread = current;
        }
        signal(armFd);
    }

    void wait()
    {
        if (closed.load())
            return;
        juce::Thread* current = wrapperThread();
        if (current == nullptr || current != thread || current->threadShouldExit())
        {
            // A host's own loop, or a thread on its way out: let the loop find nothing of ours.
            drain(armFd);
            return;
        }
        std::vector<pollfd> fds;
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (fd != armFd)
                fds.push_back({fd, POLLIN, 0});
        fds.push_back({wakeFd, POLLIN, 0});
        ::poll(fds.data(), static_cast<nfds_t>(fds.size()), kLongestWaitMilliseconds);
        drain(wakeFd);
    }
};

QuorvaneMessageThreadSleeper::QuorvaneMessageThreadSleeper() : native(std::make_shared<Native>())
{
    if (!native->isOpen())
        return;
    juce::LinuxEventLoop::registerFdCallback(native->armFd,
                                             [state = native](int) { state->wait(); });
    startTimer(kArmIntervalMilliseconds);
}

QuorvaneMessageThreadSleeper::~QuorvaneMessageThreadSleeper()
{
    stopTimer();
    native->close();
    if (native->isOpen())
        juce::LinuxEventLoop::unregisterFdCallback(native->armFd);
}

void QuorvaneMessageThreadSleeper::timerCallback()
{
    native->arm();
}

#else

struct QuorvaneMessageThreadSleeper::Native
{
};

QuorvaneMessageThreadSleeper::QuorvaneMessageThreadSleeper() = default;
QuorvaneMessageThreadSleeper::~QuorvaneMessageThreadSleeper() = default;
void QuorvaneMessageThreadSleeper::timerCallback() {}

#endif

} // namespace velmora
