#pragma once
// A settings root of a test's own, as a user's machine has it before a host loads the plug-in:
// the fixture tool (tests/vsthostfixture) lays out a bank file of our writer with a patch in
// slot 0 (and Drone in slot 1), listed in the librarian state. XDG_CONFIG_HOME names the root
// while the object lives; the root is removed with it.

#ifdef QV_VST_FIXTURE_TOOL

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::test
{

class VstFixtureRoot
{
public:
    VstFixtureRoot()
    {
        char pattern[] = "/tmp/qv-vsthost-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        root = pattern;
        if (std::system((std::string(QV_VST_FIXTURE_TOOL) + " " + root).c_str()) != 0)
            return;
        std::ifstream uuidFile(root + "/bank.uuid", std::ios::binary);
        uuidFile.read(reinterpret_cast<char*>(uuid.data()), 16);
        if (uuidFile.gcount() != 16)
            return;
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            previousConfig = previous;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        made = true;
    }

    ~VstFixtureRoot()
    {
        if (made)
        {
            if (previousConfig.empty())
                unsetenv("XDG_CONFIG_HOME");
            else
                setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        }
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    VstFixtureRoot(const VstFixtureRoot&) = delete;
    VstFixtureRoot& operator=(const VstFixtureRoot&) = delete;

    /** False when the root could not be laid out (nothing then points at it). */
    bool isMade() const { return made; }
    /** The identity of the listed bank, for the state records the tests hand over. */
    const std::array<std::uint8_t, 16>& bankUuid() const { return uuid; }

private:
    std::string root;
    std::string previousConfig;
    std::array<std::uint8_t, 16> uuid{};
    bool made = false;
};

} // namespace velmora::test

#endif // QV_VST_FIXTURE_TOOL
