// What idle instances of a plug-in cost their host: a plain VST host program (our test host,
// which links nothing of the plug-in) holds several instances of one built plug-in file,
// prepared to play, with no window open and no block processed, and reports the CPU time that
// the whole process (every thread, the plug-in's own included) spends over a stretch of
// wall-clock time, with the threads that spent it.
//
//   tool_idle_host [--instances N] [--seconds S] [--view MODE] [--editor-first] [plug-in file]
//
// --view stores a display view in each instance's state record first (7: the strange
// attractor, 1: the scrolling waveform), as a restored session would; --editor-first opens and
// closes each instance's editor once before measuring, as a user who looked at it would. The
// plug-ins keep their settings in a scratch folder, never the user's. Needs a display (run it
// under xvfb-run on a machine without one).

#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstTestHost.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using velmora::test::HostWindow;
using velmora::test::VstTestHost;

struct Options
{
    int instances = 8;
    double seconds = 10.0;
    int view = -1;
    bool editorFirst = false;
    std::string plugin;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--instances" && hasValue)
            options.instances = std::atoi(argv[++i]);
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--view" && hasValue)
            options.view = std::atoi(argv[++i]);
        else if (arg == "--editor-first")
            options.editorFirst = true;
        else if (!arg.empty() && arg[0] != '-')
            options.plugin = arg;
        else
            return false;
    }
    return options.instances > 0 && options.seconds > 0.0;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct ThreadTime
{
    std::string name;
    double seconds = 0.0;
    // Times the thread went to sleep of its own accord: about as many as it woke.
    long sleeps = 0;
};

long voluntarySwitches(const std::string& task)
{
    std::ifstream status("/proc/self/task/" + task + "/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

// Every thread of this process by id: its name and the CPU time it has used.
std::map<long, ThreadTime> threadTimes()
{
    std::map<long, ThreadTime> times;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return times;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name sits in parentheses and may hold spaces; the numbers follow the last ')'.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field)
            fields.push_back(field);
        // Fields 14 and 15 of the line (user and system ticks) are 11 and 12 after the name.
        if (fields.size() < 13)
            continue;
        ThreadTime t;
        t.name = line.substr(open + 1, close - open - 1);
        t.seconds = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
        t.sleeps = voluntarySwitches(entry->d_name);
        times[std::atol(entry->d_name)] = t;
    }
    closedir(tasks);
    return times;
}

void idleFor(std::vector<std::unique_ptr<VstTestHost>>& hosts, int times)
{
    for (int i = 0; i < times; ++i)
    {
        for (auto& host : hosts)
            host->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: %s [--instances N] [--seconds S] [--view MODE] "
                     "[--editor-first] [plug-in file]\n",
                     argv[0]);
        return 2;
    }
    if (options.plugin.empty())
        options.plugin = velmora::test::builtPluginFile("iQuorvane64");
    char scratch[] = "/tmp/quorvane-idle-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
    {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", scratch, 1);

    std::vector<std::unique_ptr<VstTestHost>> hosts;
    for (int i = 0; i < options.instances; ++i)
    {
        auto host = std::make_unique<VstTestHost>(options.plugin);
        if (host->effect() == nullptr)
        {
            std::fprintf(stderr, "%s: %s\n", options.plugin.c_str(), host->error().c_str());
            return 1;
        }
        host->resume();
        if (options.view >= 0)
        {
            std::vector<std::uint8_t> record = host->getChunk(false);
            const std::size_t viewOffset = 312;
            if (record.size() >= viewOffset + 4)
            {
                const std::int32_t view = options.view;
                std::memcpy(record.data() + viewOffset, &view, sizeof(view));
                host->setChunk(record, false);
            }
        }
        hosts.push_back(std::move(host));
    }
    if (options.editorFirst)
    {
        HostWindow window;
        for (auto& host : hosts)
        {
            if (!window.isOpen())
                break;
            host->dispatch(effEditOpen, 0, 0, window.handle());
            host->idle(20);
            host->dispatch(effEditClose);
            host->idle(5);
        }
    }
    // First runs, restores and engine builds settle before the stretch that counts. Each idle
    // call lends JUCE's message loop to this thread and restarts the wrapper's own afterwards;
    // a host with no editor open makes none, so the stretch starts a while after the last.
    idleFor(hosts, 100);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const std::map<long, ThreadTime> before = threadTimes();
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    const std::map<long, ThreadTime> after = threadTimes();

    std::printf("%d idle instances of %s%s%s, %.1f s:\n", options.instances, options.plugin.c_str(),
                options.editorFirst ? ", editors opened and closed" : "",
                options.view >= 0 ? (", view " + std::to_string(options.view)).c_str() : "", wall);
    std::printf("  process CPU time %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / wall);
    // Threads of the same name (the JUCE plug-in message thread keeps the program's) are told
    // apart by their id.
    long wakes = 0;
    for (const auto& [id, t] : after)
    {
        const auto old = before.find(id);
        const bool seen = old != before.end();
        const double spent = t.seconds - (seen ? old->second.seconds : 0.0);
        const long slept = t.sleeps - (seen ? old->second.sleeps : 0);
        wakes += slept;
        if (spent > 0.0 || slept > 0)
            std::printf("  thread %ld (%s): %.2f %% of one core, %.1f wake-ups a second\n", id,
                        t.name.c_str(), 100.0 * spent / wall, slept / wall);
    }
    std::printf("  all threads: %.1f wake-ups a second\n", wakes / wall);
    hosts.clear();
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
