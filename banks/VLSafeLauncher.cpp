/*
 * Checks a URL or file, turns it into the desktop's open command and starts that without waiting
 * for it to end. openUrl and openFile both go through start(), which picks one of two routes: the
 * plain spawner, or a watched start whose program is handed to the Watcher. The Watcher gives each
 * program its own thread, which polls until the program ends, its time runs out or the launcher
 * stops. Copies of a launcher share one Watcher, and its destruction joins the threads.
 */
#include "banks/VLSafeLauncher.h"

#include "foundation/VLPlatform.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora
{

/** The threads that watch openers, one per opener for at most its window. Stopping releases
    every opener still watched at once (it runs on unwatched) and joins the threads. */
class VLSafeLauncher::Watcher
{
public:
    ~Watcher()
    {
        // Set before the joins, so each thread leaves its loop after the poll it is in. A failure
        // handler already running is still waited for.
        stopping = true;
        std::lock_guard<std::mutex> lock(mutex);
        for (Watch& watch : watches)
            watch.thread.join();
    }

    void watch(VLPlatform::WatchedProgram program, FailureHandler onFailure)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Ended threads are collected here, on the next watch, so the list does not grow with
        // every opener started.
        joinFinished();
        // Shared with the thread because the Watch entries move when the vector grows or erases,
        // while the flag must stay at one address.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Counted before the thread exists, so its decrement can never come first and take the
        // count below zero.
        ++watched;
        std::thread thread(
            [this, program, onFailure = std::move(onFailure), done]() mutable
            {
                VLPlatform::WatchOutcome outcome = VLPlatform::WatchOutcome::pending;
                // A short wait per round, so that stopping never waits long.
                while (!stopping && (outcome = VLPlatform::pollWatched(program, 50)) ==
                                        VLPlatform::WatchOutcome::pending)
                {
                }
                VLPlatform::releaseWatched(program);
                // A loop ended by stopping leaves the outcome pending, so the handler is not
                // called then.
                if (outcome == VLPlatform::WatchOutcome::failed && onFailure)
                    onFailure();
                --watched;
                *done = true;
            });
        watches.push_back({std::move(thread), std::move(done)});
    }

    int count() const { return watched.load(); }

private:
    struct Watch
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    /** Joins the threads that have ended (under the mutex). */
    void joinFinished()
    {
        for (auto it = watches.begin(); it != watches.end();)
        {
            // The flag is the last thing a thread sets, so this join has next to nothing to wait
            // for.
            if (*it->done)
            {
                it->thread.join();
                it = watches.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::atomic<bool> stopping{false};
    std::atomic<int> watched{0};
    std::mutex mutex;
    std::vector<Watch> watches;
};

VLSafeLauncher::VLSafeLauncher(Spawner spawnerToUse, OpenerCheck check, int watchTime)
    : spawner(std::move(spawnerToUse)), openerCheck(std::move(check)), watchMilliseconds(watchTime)
{
    // With a caller's own spawner the watcher stays null, and start() then uses that spawner even
    // when a failure handler is given.
    if (!spawner)
    {
        spawner = &VLPlatform::startDetached;
        watcher = std::make_shared<Watcher>();
    }
}

bool VLSafeLauncher::start(const std::vector<std::string>& argv, FailureHandler onFailure) const
{
    if (!onFailure || watcher == nullptr)
        return spawner(argv);
    VLPlatform::WatchedProgram program;
    if (!VLPlatform::startWatched(argv, watchMilliseconds, program))
        return false;
    watcher->watch(program, std::move(onFailure));
    return true;
}

int VLSafeLauncher::getWatchedCount() const
{
    return watcher != nullptr ? watcher->count() : 0;
}

bool VLSafeLauncher::hasDesktopOpener() const
{
    return openerCheck ? openerCheck() : VLPlatform::hasDesktopOpener();
}

bool VLSafeLauncher::isSafeUrl(const juce::String& url)
{
    const juce::String lower = url.toLowerCase();
    int hostStart = 0;
    if (lower.startsWith("https://"))
        hostStart = 8;
    else if (lower.startsWith("http://"))
        hostStart = 7;
    else
        return false;
    if (url.length() <= hostStart || url[hostStart] == '/' || url[hostStart] == '?' ||
        url[hostStart] == '#')
        return false;
    for (const juce::juce_wchar c : url)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029)
            return false;
    return true;
}

bool VLSafeLauncher::isSafeFile(const juce::File& file)
{
    return file != juce::File() &&
           VLPlatform::isFolderOrDocument(file.getFullPathName().toStdString());
}

bool VLSafeLauncher::openUrl(const juce::String& url, FailureHandler onFailure) const
{
    if (!isSafeUrl(url))
        return false;
    return start(VLPlatform::desktopOpenCommand(url.toStdString()), std::move(onFailure));
}

bool VLSafeLauncher::openFile(const juce::File& file, FailureHandler onFailure) const
{
    if (!isSafeFile(file))
        return false;
    // A full path never begins with "-", so it cannot be taken for an option.
    return start(VLPlatform::desktopOpenCommand(file.getFullPathName().toStdString()),
                 std::move(onFailure));
}

bool VLSafeLauncher::spawnDetached(const std::vector<std::string>& argv)
{
    return VLPlatform::startDetached(argv);
}

} // namespace velmora
