#pragma once

// A scenario run in a process of its own (POSIX; tests/support/platform/ScenarioProcessPosix.cpp).
//
// A scenario that may end its process (a box that frees memory it does not own, a host's X error
// handler that ends the process as GTK's does) runs in this program started again for that one
// case, and the case in the first process judges how that process ended: a crash fails the case
// instead of taking the whole suite down.

#include <chrono>
#include <string>

namespace velmora::test
{

/** How a scenario's process ended, and everything it wrote. */
struct ScenarioEnding
{
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string output;
};

/** Runs this program for the one test `filter` names ("Suite.Case"), with `variable` set to a
    fresh working folder of the scenario's own, which is also its working directory and is
    removed afterwards; waits up to 10 minutes. The process runs in a process group of its own,
    which is ended with it: the X server and the window manager it started go too, also when it
    ended without tidying up. The test's thread. */
ScenarioEnding runScenario(const std::string& filter, const char* variable);

/** The same with a limit of the caller's: a process still running after it is ended, and its
    output says so ("killed after N s"). A scenario that may hang uses it as its watchdog. */
ScenarioEnding runScenario(const std::string& filter, const char* variable,
                           std::chrono::seconds limit);

/** True in a process runScenario started with `variable`: the scenario suites run only there
    (elsewhere they are skipped). */
bool inScenarioProcess(const char* variable);

} // namespace velmora::test
