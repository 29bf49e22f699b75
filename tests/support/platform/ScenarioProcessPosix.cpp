// A scenario run in a process of its own, on POSIX systems.

#include "tests/support/ScenarioProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// Runs selected tests of the current program again in a child process and reports how that child
// ended and what it printed. A temporary folder serves as the child's working folder and holds its
// output; its path travels in an environment variable, whose presence tells the child's code that
// it is the scenario. The parent polls until the child ends or the limit passes, clears up its
// process group, reads the output and deletes the folder.
extern char** environ;

namespace velmora::test
{

namespace
{

using Clock = std::chrono::steady_clock;

std::string thisProgram()
{
    // readlink adds no terminating zero, so the string is built from the returned length. Failure
    // gives an empty path.
    std::vector<char> path(4096, 0);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

} // namespace

ScenarioEnding runScenario(const std::string& filter, const char* variable)
{
    return runScenario(filter, variable, std::chrono::minutes(10));
}

ScenarioEnding runScenario(const std::string& filter, const char* variable,
                           std::chrono::seconds limit)
{
    ScenarioEnding ending;
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/qv-scenario-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        ending.output = "no working folder for the scenario";
        return ending;
    }
    const std::string folder = pattern;
    const std::string outputPath = folder + "/output.txt";
    const std::string self = thisProgram();
    std::vector<std::string> arguments{self, "--gtest_filter=" + filter, "--gtest_color=no"};
    std::vector<std::string> environment;
    // The parent's GTEST_ settings stay behind: an inherited shard setting, for instance, could
    // leave the chosen test out of the child's run.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("GTEST_", 0) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string(variable) + "=" + folder);
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Both streams share one open file and its offset, so errors and normal output follow each
    // other instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A process group of its own: the X server and window manager it starts go with it, also
    // when it ends without tidying up (the host's handler ends it at once).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what makes kill(-pid)
    // below reach its descendants too.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, self.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
    {
        ending.output = "the scenario's process could not be started";
        std::filesystem::remove_all(folder);
        return ending;
    }
    int status = 0;
    const auto deadline = Clock::now() + limit;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (Clock::now() > deadline)
        {
            kill(-pid, SIGKILL);
            // Collects the killed child, so that status reports SIGKILL below.
            waitpid(pid, &status, 0);
            ending.output = "(killed after " + std::to_string(limit.count()) + " s)\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The child is already reaped, but helpers it left in the group may still run. With the group
    // empty, the call merely fails.
    kill(-pid, SIGTERM);
    ending.exited = WIFEXITED(status);
    // An exit with 3 gives status 3 and signal 0; an end by SIGSEGV gives status -1 and that
    // signal's number.
    ending.status = ending.exited ? WEXITSTATUS(status) : -1;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream output(outputPath);
    std::stringstream text;
    text << output.rdbuf();
    // Appended, so the note about a killed run stays in front of what the child had printed.
    ending.output += text.str();
    std::filesystem::remove_all(folder);
    return ending;
}

bool inScenarioProcess(const char* variable)
{
    return std::getenv(variable) != nullptr;
}

} // namespace velmora::test
