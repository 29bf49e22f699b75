// A host that calls the plug-in back from inside a callback, on the thread the callback came
// on, gets its answers, and the editor then opens on the factory patch a restored record names.
// Some hosts answer audioMasterUpdateDisplay by calling effEditIdle at once; with no editor
// open that callback comes on the plug-in's own message thread, which was then asked to stop
// and wait for itself: the host's next editor call and every new instance of the library
// waited for ever.
//
// Such a hang takes the process with it, so each road runs in a process of its own whose
// limit is the watchdog: the case fails when that process has not ended in time.

#if !defined(_WIN32)

#include "VstTestHost.h"

#include "tests/support/ScenarioProcess.h"
#include "tests/vsthost/VstFactoryBank.h"
#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/platform/VstDesktopX11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test
{
namespace
{

using Clock = std::chrono::steady_clock;

/** Set, to the scenario's working folder, in the process a road runs in. */
constexpr const char* scenarioVariable = "QV_VST_REENTRY_SCENARIO";

/** How long a road's process may take before the case fails: far more than a road takes on a
    loaded machine (seconds), far less than the suite's limit. */
constexpr std::chrono::seconds roadLimit{180};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif

/** How long the host's effEditOpen may take: a user waits that long at most. The sanitizers'
    trees run the plug-in several times slower. */
constexpr std::chrono::milliseconds editorOpenLimit{underSanitizer ? 10000 : 2000};

/** The factory patch the records name. It has two parameters: their knobs share the parameter
    panel, and the first one's middle is here in the 750 x 200 editor. */
constexpr const char* kPatch = "Pad";
constexpr int kFirstKnobX = 411;
constexpr int kFirstKnobY = 103;

/** What the plug-in answered when the host called it back inside one callback. */
struct Reentry
{
    int opcode = 0;
    bool onHostThread = false;
    int rectWidth = 0;
    int rectHeight = 0;
    std::string parameterName;
    std::string programName;
    VstIntPtr chunkSize = 0;
    /** Inside audioMasterAutomate only: whether another thread of the host set the same
        parameter while the host waited for it there. */
    bool setFromAnotherThread = false;
};

/** How long the host, inside audioMasterAutomate, waits for another of its threads to set the
    parameter: that call takes microseconds unless it waits for a lock the callback holds. */
constexpr std::chrono::seconds otherThreadLimit{underSanitizer ? 20 : 5};

/** The host's side of the calls back: inside every callback whose opcode is among the
    triggers, on the calling thread, the editor's idle call and size, a parameter's value and
    name, the program's name and the state, as a host re-reading everything would. A call
    back does not call back again from inside its own calls. Inside the first
    audioMasterAutomate, the host also waits for another of its threads that sets parameter 0,
    as a host whose automation thread answers the move does. */
class ReenteringHost
{
public:
    ReenteringHost(VstTestHost& hostToCall, std::set<int> triggerOpcodes)
        : host(hostToCall), triggers(std::move(triggerOpcodes)),
          hostThread(std::this_thread::get_id())
    {
        host.setCallbackHook([this](int opcode) { callBack(opcode); });
    }

    ~ReenteringHost()
    {
        host.setCallbackHook({});
        if (otherThread.joinable())
            otherThread.join();
    }

    ReenteringHost(const ReenteringHost&) = delete;
    ReenteringHost& operator=(const ReenteringHost&) = delete;

    /** The calls back that have returned, inside callbacks of that opcode. */
    std::vector<Reentry> returnedInside(int opcode) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<Reentry> found;
        for (const Reentry& r : returned)
            if (r.opcode == opcode)
                found.push_back(r);
        return found;
    }

private:
    void callBack(int opcode)
    {
        static thread_local bool inside = false;
        if (inside || triggers.count(opcode) == 0)
            return;
        inside = true;
        Reentry r;
        r.opcode = opcode;
        r.onHostThread = std::this_thread::get_id() == hostThread;
        host.dispatch(effEditIdle);
        ERect* rect = nullptr;
        if (host.dispatch(effEditGetRect, 0, 0, &rect) != 0 && rect != nullptr)
        {
            r.rectWidth = rect->right - rect->left;
            r.rectHeight = rect->bottom - rect->top;
        }
        AEffect* effect = host.effect();
        (void)effect->getParameter(effect, 0);
        r.parameterName = host.text(effGetParamName, 0);
        r.programName = host.text(effGetProgramName);
        void* data = nullptr;
        r.chunkSize = host.dispatch(effGetChunk, 0, 0, &data);
        if (opcode == audioMasterAutomate && !otherThread.joinable())
        {
            std::promise<void> set;
            std::future<void> done = set.get_future();
            otherThread = std::thread(
                [effect, set = std::move(set)]() mutable
                {
                    effect->setParameter(effect, 0, 0.123f);
                    set.set_value();
                });
            r.setFromAnotherThread =
                done.wait_for(otherThreadLimit) == std::future_status::ready;
        }
        inside = false;
        const std::lock_guard<std::mutex> lock(mutex);
        returned.push_back(r);
    }

    VstTestHost& host;
    const std::set<int> triggers;
    const std::thread::id hostThread;
    mutable std::mutex mutex;
    std::vector<Reentry> returned;
    std::thread otherThread;
};

/** Every callback the plug-in makes to tell the host something: the host calls back inside
    each of them. */
const std::set<int> notifications = {audioMasterUpdateDisplay, audioMasterAutomate,
                                     audioMasterBeginEdit,     audioMasterEndEdit,
                                     audioMasterSizeWindow,    audioMasterIOChanged};

/** In a road's process: says what did not come and ends the process at once. Whatever waits
    for the plug-in then would wait for ever, its destructors included. */
[[noreturn]] void hung(const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

/** Names the step on the process's output as it begins: when a step never returns, the
    process's limit ends it, and the case shows the last step begun. */
void announceStep(const char* step)
{
    std::printf("step: %s\n", step);
    std::fflush(stdout);
}

class HostReentryScenario : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        if (!inScenarioProcess(scenarioVariable))
            GTEST_SKIP() << "runs in the process a HostReentryTest case starts";
        ASSERT_TRUE(window.isOpen()) << "no X display (run under xvfb-run)";
        patchNames =
            hostParameterNames(quorvaneFactoryPatches()[static_cast<size_t>(slotNamed(kPatch))]);
        ASSERT_EQ(patchNames.size(), 2u) << "the knob's place is that of two parameters";
        // A new user: the instance's first run lists the factory bank beside the plug-in.
        const std::filesystem::path configRoot =
            std::filesystem::path(std::getenv(scenarioVariable)) / "config";
        std::filesystem::create_directories(configRoot);
        ::setenv("XDG_CONFIG_HOME", configRoot.c_str(), 1);
        host = std::make_unique<VstTestHost>(builtPluginFile(GetParam()));
        ASSERT_NE(host->effect(), nullptr) << host->error();
        reentering = std::make_unique<ReenteringHost>(*host, notifications);
        host->resume();
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (bank.empty() && Clock::now() < deadline)
        {
            playBlock(false);
            bank = firstBankIdentity(configRoot);
        }
        ASSERT_EQ(bank.size(), 16u) << "the first run did not list the factory bank";
    }

    void TearDown() override
    {
        reentering.reset();
        host.reset();
    }

    /** A record naming the factory patch, as a host saved it. */
    std::vector<std::uint8_t> patchRecord() const
    {
        return slotRecord(bank.data(), slotNamed(kPatch));
    }

    /** One host block of silence, and the plug-in's loop run after it when `idle`. */
    void playBlock(bool idle)
    {
        std::vector<std::vector<float>> inputs(4, std::vector<float>(VstTestHost::blockSize));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(VstTestHost::blockSize));
        host->process(inputs, outputs, VstTestHost::blockSize);
        if (idle)
            host->idle();
        else
            std::this_thread::yield();
    }

    /** Plays until a call back inside a callback of that opcode has returned with what
        `wanted` looks for; ends the process when none does. */
    Reentry playUntilReturnedInside(int opcode, bool idle,
                                    const std::function<bool(const Reentry&)>& wanted,
                                    const std::string& what)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline)
        {
            for (const Reentry& r : reentering->returnedInside(opcode))
                if (wanted(r))
                    return r;
            playBlock(idle);
        }
        hung(what + " did not return within 60 s");
    }

    /** Whether the host's parameter 0 is the patch's first parameter (hosts get as much of
        its name as their field holds). */
    bool namesFirstParameter(const std::string& shown) const
    {
        return !shown.empty() && patchNames[0].compare(0, shown.size(), shown) == 0;
    }

    /** A call back once the patch is loaded. */
    bool afterTheLoad(const Reentry& r) const { return namesFirstParameter(r.parameterName); }

    /** The host's GUI thread opens the editor: the call returns within 2 s, and the window
        comes up at its size. */
    void openEditorInTime()
    {
        announceStep("effEditOpen on the host's GUI thread");
        const auto start = Clock::now();
        EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::printf("effEditOpen returned after %d ms\n", static_cast<int>(took.count()));
        EXPECT_LT(took, editorOpenLimit) << "effEditOpen took too long";
        EXPECT_TRUE(host->idleUntil([&] { return window.childSize() == Size{750, 200}; }))
            << "the editor did not come up";
    }

    /** The window shows the patch: the knob of its first parameter answers a drag with a
        gesture and a move of host parameter 0, each of which the host answers by calling
        back. A drag that came before the window took input is made again. */
    void dragFirstKnob()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        const int gesture[] = {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit};
        const auto dragged = [&]
        {
            for (int opcode : gesture)
                if (reentering->returnedInside(opcode).empty())
                    return false;
            return true;
        };
        while (!dragged())
        {
            if (Clock::now() > deadline)
                hung("the call back inside a knob's gesture did not return within 60 s");
            ASSERT_TRUE(window.mouseButton(kFirstKnobX, kFirstKnobY, true));
            ASSERT_TRUE(window.mouseDrag(kFirstKnobX, kFirstKnobY - 30));
            ASSERT_TRUE(window.mouseButton(kFirstKnobX, kFirstKnobY - 30, false));
            const auto retry = std::min(deadline, Clock::now() + std::chrono::seconds(2));
            while (!dragged() && Clock::now() < retry)
                playBlock(true);
        }
        for (int opcode : gesture)
        {
            SCOPED_TRACE(opcode);
            const Reentry r = reentering->returnedInside(opcode).front();
            EXPECT_TRUE(r.onHostThread);
            expectAnswers(r);
        }
        EXPECT_TRUE(reentering->returnedInside(audioMasterAutomate).front().setFromAnotherThread)
            << "another thread of the host could not set the parameter while the host answered "
               "audioMasterAutomate";
    }

    /** What a call back gets: the editor's size, the patch's first parameter, the one program
        and the whole state record. */
    void expectAnswers(const Reentry& r) const
    {
        EXPECT_EQ(r.rectWidth, 750);
        EXPECT_EQ(r.rectHeight, 200);
        EXPECT_TRUE(namesFirstParameter(r.parameterName)) << r.parameterName;
        EXPECT_EQ(r.programName, "quorvane");
        EXPECT_EQ(r.chunkSize, 320);
    }

    /** A second instance of the same library can still be made, and closed. */
    void secondInstance()
    {
        announceStep("a second instance");
        VstTestHost second(builtPluginFile(GetParam()));
        EXPECT_NE(second.effect(), nullptr) << second.error();
    }

    HostWindow window;
    std::vector<std::string> patchNames;
    std::vector<std::uint8_t> bank;
    std::unique_ptr<VstTestHost> host;
    std::unique_ptr<ReenteringHost> reentering;
};

// As a host restores a saved project: the record is restored with no editor open, the patch
// it names loads while the host plays, and the host is told on the plug-in's own message
// thread; it calls back there at once. Then the user opens the plug-in's window.
TEST_P(HostReentryScenario, RestoreWithoutEditor)
{
    host->setChunk(patchRecord(), false);
    // No idle calls: the plug-in's own message thread runs its loop, as in a host that has
    // opened no window of it.
    const Reentry r = playUntilReturnedInside(
        audioMasterUpdateDisplay, false,
        [this](const Reentry& back) { return !back.onHostThread && afterTheLoad(back); },
        "the call back inside audioMasterUpdateDisplay on the plug-in's thread");
    expectAnswers(r);
    openEditorInTime();
    dragFirstKnob();
    secondInstance();
    host->dispatch(effEditClose);
}

// The same restore with the editor open: the host is told while it runs the plug-in's loop
// from its own thread, and calls back there; then it closes the window and opens it again.
TEST_P(HostReentryScenario, RestoreUnderEditor)
{
    openEditorInTime();
    host->setChunk(patchRecord(), false);
    const Reentry r = playUntilReturnedInside(
        audioMasterUpdateDisplay, true, [this](const Reentry& back) { return afterTheLoad(back); },
        "the call back inside audioMasterUpdateDisplay");
    EXPECT_TRUE(r.onHostThread);
    expectAnswers(r);
    dragFirstKnob();
    host->dispatch(effEditClose);
    openEditorInTime();
    secondInstance();
    host->dispatch(effEditClose);
}

INSTANTIATE_TEST_SUITE_P(Variants, HostReentryScenario, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

class HostReentryTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(HostReentryTest, AHostThatCallsBackInsideACallbackGetsItsAnswersAndTheEditor)
{
    if (inScenarioProcess(scenarioVariable))
        GTEST_SKIP() << "the roads' own process";
    if (underEmulator())
        GTEST_SKIP() << "a road's process does not start under an emulator";
    for (const char* road : {"RestoreWithoutEditor", "RestoreUnderEditor"})
    {
        SCOPED_TRACE(road);
        const ScenarioEnding ending = runScenario(
            std::string("Variants/HostReentryScenario.") + road + "/" + GetParam(),
            scenarioVariable, roadLimit);
        EXPECT_TRUE(ending.exited && ending.status == 0) << ending.output;
        EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, HostReentryTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif // !_WIN32
