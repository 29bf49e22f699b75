// Our VST host's cases on an X server of their own, when the runner asks for one
// (QV_VST_OWN_DISPLAY, tests/CMakeLists.txt). On a display shared with other suites, their
// windows come and go in the middle of ours: an editor opened by another process takes the
// keyboard focus, and the librarian of ours, which hides whenever it stops being the active
// window, hides under a case that has just shown it.

#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace velmora::test
{
namespace
{

class OwnDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv("QV_VST_OWN_DISPLAY") == nullptr)
            return;
        server = std::make_unique<PrivateXServer>();
        ASSERT_TRUE(server->start()) << "no X server of our own: " << server->whyNot();
        // Every connection of the process from now on, the plug-ins' included.
        ::setenv("DISPLAY", server->name().c_str(), 1);
    }

private:
    // Kept until the process ends: a plug-in's connection may outlive the last case.
    std::unique_ptr<PrivateXServer> server;
};

[[maybe_unused]] ::testing::Environment* const ownDisplay =
    ::testing::AddGlobalTestEnvironment(new OwnDisplay);

} // namespace
} // namespace velmora::test
