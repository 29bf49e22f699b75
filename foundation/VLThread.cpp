#include "foundation/VLThread.h"

#include "foundation/VLSaturate.h"
#include "foundation/VLSleep.h"

#include <system_error>

namespace velmora
{

namespace
{
// The poll step is the single-precision 0.05 widened to double, so that a wait of the
// single-precision 0.1 makes exactly two polls.
constexpr double kPollSeconds = static_cast<double>(0.05f);
constexpr int kPollMilliseconds = 50;

int pollCount(double seconds)
{
    return saturateToInt32(seconds / kPollSeconds);
}
} // namespace

VLThread::VLThread() : state_(std::make_shared<State>()) {}

VLThread::~VLThread()
{
    // Last resort only: a subclass stops its thread in its own destructor. The virtual
    // requestStop would no longer reach the subclass here, so only the flag is set.
    stopRequested_.store(true);
    if (!thread_.joinable())
        return;
    if (onWorkerThread())
        thread_.detach();
    else
        thread_.join();
}

void VLThread::requestStop()
{
    stopRequested_.store(true);
}

bool VLThread::isStopRequested() const
{
    return stopRequested_.load();
}

bool VLThread::isRunning() const
{
    return state_->running.load();
}

bool VLThread::onWorkerThread() const
{
    return state_->worker.load() == std::this_thread::get_id();
}

void VLThread::joinWorker()
{
    if (thread_.joinable())
        thread_.join();
    state_->worker.store(std::thread::id());
}

bool VLThread::startThread()
{
    if (isRunning() || onWorkerThread())
        return false;
    joinWorker();
    stopRequested_.store(false);
    // Running is true before the new thread exists, so that isRunning() cannot miss a
    // thread that ends at once.
    state_->running.store(true);
    std::shared_ptr<State> state = state_;
    // The worker waits at this gate until the handle is stored, so that nothing it does
    // (stopping or even deleting its own object) can meet a half-assigned handle.
    std::unique_lock<std::mutex> gate(state->startGate);
    try
    {
        thread_ = std::thread(
            [this, state]
            {
                state->worker.store(std::this_thread::get_id());
                {
                    std::lock_guard<std::mutex> passed(state->startGate);
                }
                run();
                state->running.store(false);
            });
    }
    catch (const std::system_error&)
    {
        state_->running.store(false);
        return false;
    }
    return true;
}

bool VLThread::waitForExit(double seconds)
{
    const int polls = pollCount(seconds);
    for (int i = 0; i < polls && isRunning(); ++i)
        sleepMilliseconds(kPollMilliseconds);
    return !isRunning();
}

void VLThread::stopThread(double seconds)
{
    if (onWorkerThread())
    {
        requestStop();
        return;
    }
    if (!thread_.joinable())
        return;
    if (isRunning())
    {
        requestStop();
        if (seconds != 0.0)
            waitForExit(seconds);
    }
    joinWorker();
}

void VLThread::sleepSeconds(double seconds)
{
    sleepMilliseconds(saturateToInt32(seconds * 1000.0));
}

} // namespace velmora
