// A host that keeps a copy of an effect's state of its own (Audacity 3.2 does) reads the state
// only when the user applies the effect, hands its copy back to the instance of its dialog
// whenever it starts to play it (the chunk, then every parameter's value), and renders the
// applied effect with an instance of its own made from its copy. A patch that the user
// double-clicks in the librarian of the dialog's window is what the preview plays and what the
// applied effect renders, and the host hears of no parameter move that nobody made. The
// clicks come from the X server, as a person's do; the copy names Clean, which is silent
// without input, and the user chooses Drone, which sounds by itself. Runs in a process of its own
// on an X server of its own under openbox (VstDesktopX11.h).
//
// At Apply the host reads the dialog's state, hands it straight back and renders with the
// dialog's instance at once: a patch just chosen in the librarian renders from its first frame
// as it plays, with no fade-in.

#include "tests/vsthost/VstFactoryBank.h"
#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstSineLevels.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/VstTestHost.h"
#include "tests/vsthost/platform/VstDesktopX11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

constexpr int hostParameters = 16;
// audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit and audioMasterUpdateDisplay.
constexpr int automateOpcode = 0;
constexpr int beginEditOpcode = 43;
constexpr int endEditOpcode = 44;
constexpr int updateDisplayOpcode = 42;

/** The host's copy of an instance's state: the chunk and every parameter's value. */
struct HostCopy
{
    std::vector<std::uint8_t> chunk;
    std::array<float, hostParameters> parameters{};
};

HostCopy readCopy(VstTestHost& host)
{
    HostCopy copy;
    copy.chunk = host.getChunk(true);
    for (int i = 0; i < hostParameters; ++i)
        copy.parameters[static_cast<size_t>(i)] = host.effect()->getParameter(host.effect(), i);
    return copy;
}

void pushCopy(VstTestHost& host, const HostCopy& copy)
{
    host.setChunk(copy.chunk, true);
    for (int i = 0; i < hostParameters; ++i)
        host.effect()->setParameter(host.effect(), i, copy.parameters[static_cast<size_t>(i)]);
}

/** Plays `seconds` of silence through the instance, the message loop running between blocks;
    the output's level (RMS) after the first 0.2 s. */
double levelOfSilence(VstTestHost& host, double seconds)
{
    const int frames = VstTestHost::blockSize;
    const long skip = static_cast<long>(0.2 * VstTestHost::sampleRate);
    const long total = skip + static_cast<long>(seconds * VstTestHost::sampleRate);
    double sum = 0.0;
    long counted = 0;
    for (long done = 0; done < total; done += frames)
    {
        std::vector<std::vector<float>> inputs(4, std::vector<float>(static_cast<size_t>(frames)));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(frames)));
        host.process(inputs, outputs, frames);
        if (done >= skip)
            for (const float x : outputs[0])
            {
                sum += double(x) * double(x);
                ++counted;
            }
        host.idle();
    }
    return counted > 0 ? std::sqrt(sum / double(counted)) : 0.0;
}

long countOf(const std::vector<int>& opcodes, int opcode)
{
    return static_cast<long>(std::count(opcodes.begin(), opcodes.end(), opcode));
}

std::string effectPluginName()
{
    const std::vector<std::string> names = builtPluginNames();
    if (std::find(names.begin(), names.end(), "Quorvane64") != names.end())
        return "Quorvane64";
    return names.empty() ? std::string() : names[0];
}

TEST(VstDesktopHostCopy, APatchChosenInTheLibrarianIsWhatThePreviewPlaysAndTheEffectRenders)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    const ScenarioEnding ending =
        runScenario("VstDesktopHostCopyScenario.LibrarianLoadThenPreviewThenApply");
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal << ":\n" << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
}

TEST(VstDesktopHostCopyScenario, LibrarianLoadThenPreviewThenApply)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "runs in a process of its own (VstDesktopHostCopy)";
    const Desktop desktop;
    ASSERT_TRUE(desktop.isReady()) << desktop.whyNot();
    // A new user: the first run lists the factory bank that ships beside the plug-in.
    const ScratchConfigRoot settings("qv-vsthost-host-copy");
    const std::string plugin = effectPluginName();
    ASSERT_FALSE(plugin.empty());
    HostWindow window;
    ASSERT_TRUE(window.isOpen());
    VstTestHost dialog(builtPluginFile(plugin));
    ASSERT_NE(dialog.effect(), nullptr) << dialog.error();
    dialog.resume();
    std::vector<std::uint8_t> bank;
    ASSERT_TRUE(
        dialog.idleUntil([&] { return !(bank = firstBankIdentity(settings.path())).empty(); }))
        << "the first run listed no bank";

    // The host's copy: Clean at no boost (every host slot reads 0).
    HostCopy copy;
    copy.chunk = slotRecord(bank.data(), slotNamed("Clean"));
    pushCopy(dialog, copy);

    // The dialog: the editor, SHOW BANK LIBRARIAN at its top left.
    ASSERT_EQ(dialog.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    ASSERT_TRUE(dialog.idleUntil([&] { return window.childSize() == Size{750, 200}; }));
    EXPECT_LT(levelOfSilence(dialog, 0.5), 1.0e-4) << "Clean does not play";
    const Window librarian = showLibrarianByHand(desktop, window, dialog);
    ASSERT_NE(librarian, 0u) << window.describeTopLevels();

    // The user double-clicks Drone, the fifth row of the patch table. Inside the librarian's
    // window its own title bar (26) and border (4) surround the panel; the rows (50 high, the
    // picture shown) start below the table's header.
    const std::vector<int> before = dialog.hostOpcodes();
    ASSERT_EQ(slotNamed("Drone"), 4);
    desktop.click(librarian, 104, 612);
    desktop.click(librarian, 104, 612);
    ASSERT_TRUE(dialog.idleUntil([&] { return dialog.text(effGetParamName, 1) == "Pitch"; }))
        << "Drone did not load; host parameter 1 is \"" << dialog.text(effGetParamName, 1) << "\"";
    // The host is asked to read the names again once the window has followed.
    const auto sinceLoad = [&]
    {
        const std::vector<int> all = dialog.hostOpcodes();
        return std::vector<int>(all.begin() + static_cast<long>(before.size()), all.end());
    };
    EXPECT_TRUE(dialog.idleUntil([&] { return countOf(sinceLoad(), updateDisplayOpcode) > 0; }))
        << "the host was not told";

    // Preview: the host hands its copy back and plays.
    pushCopy(dialog, copy);
    const double previewLevel = levelOfSilence(dialog, 1.0);
    EXPECT_GT(previewLevel, 0.01) << "the preview does not play Drone";

    // Nobody moved a parameter: the host records no automation.
    EXPECT_EQ(countOf(sinceLoad(), automateOpcode), 0) << "a parameter moved that nobody moved";
    EXPECT_EQ(countOf(sinceLoad(), beginEditOpcode), 0);
    EXPECT_EQ(countOf(sinceLoad(), endEditOpcode), 0);

    // Apply: the host reads the dialog's state and renders with an instance of its own.
    const HostCopy applied = readCopy(dialog);
    dialog.dispatch(effEditClose);
    VstTestHost renderer(builtPluginFile(plugin));
    ASSERT_NE(renderer.effect(), nullptr) << renderer.error();
    renderer.resume();
    pushCopy(renderer, applied);
    const double renderLevel = levelOfSilence(renderer, 1.0);
    EXPECT_GT(renderLevel, 0.01) << "the applied effect does not render Drone";
    std::printf("[ figures  ] %s, Drone chosen over Clean, level without input: preview %.4f, "
                "applied %.4f\n",
                plugin.c_str(), previewLevel, renderLevel);
}

TEST(VstDesktopHostCopy, ApplyRightAfterAChoiceInTheLibrarianRendersWithoutAFadeIn)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    const ScenarioEnding ending =
        runScenario("VstDesktopHostCopyScenario.LibrarianLoadThenApplyAtOnce");
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal << ":\n" << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
}

/** A 1 kHz sine of 0.5 at every input, `blocks` blocks of `frames` from frame `start`, through
    the instance as fast as a host renders; output 1. */
std::vector<float> renderSine(VstTestHost& host, int blocks, int frames, long start)
{
    std::vector<std::vector<float>> inputs(4, std::vector<float>(static_cast<size_t>(frames)));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(frames)));
    std::vector<float> heard;
    for (int b = 0; b < blocks; ++b)
    {
        for (auto& channel : inputs)
            for (int i = 0; i < frames; ++i)
                channel[static_cast<size_t>(i)] = static_cast<float>(
                    0.5 * std::sin(2.0 * M_PI * 1000.0 * double(start + i) / 48000.0));
        start += frames;
        host.process(inputs, outputs, frames);
        heard.insert(heard.end(), outputs[0].begin(), outputs[0].end());
    }
    return heard;
}

// The calls Audacity 3.2.4 makes on this road, recorded with a logging proxy around the plug-in:
// as its effect dialog opens it makes an instance for the effect's settings (never resumed) and
// reads its state; resumes the dialog's own instance at 44.1 kHz in blocks of 8192 and hands it
// the settings instance's state twice (the chunk, then every parameter); opens the editor. At
// Apply it reads the dialog's state, pushes it to the settings instance and reads it back, reads
// the dialog's again, hands it back to the dialog's instance, sets 48 kHz and blocks of 8192
// without a suspend, and renders the selection through that instance at once. The user chooses
// Clean (no boost) in the librarian; each case presses Apply at another moment.
TEST(VstDesktopHostCopyScenario, LibrarianLoadThenApplyAtOnce)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "runs in a process of its own (VstDesktopHostCopy)";
    const Desktop desktop;
    ASSERT_TRUE(desktop.isReady()) << desktop.whyNot();
    const ScratchConfigRoot settings("qv-vsthost-apply-at-once");
    const std::string plugin = effectPluginName();
    ASSERT_FALSE(plugin.empty());
    constexpr int audacityBlock = 8192;

    bool bankListed = false;
    // Apply once the window shows the patch (the host is told to read its parameters again),
    // or as soon as the state names it.
    for (const bool afterWindowFollowed : {true, false})
    {
        const char* name =
            afterWindowFollowed ? "Apply once the window shows Clean" : "Apply at once";
        SCOPED_TRACE(name);
        VstTestHost settingsInstance(builtPluginFile(plugin));
        ASSERT_NE(settingsInstance.effect(), nullptr) << settingsInstance.error();
        HostCopy copy;
        copy.chunk = settingsInstance.getChunk(true);

        HostWindow window;
        ASSERT_TRUE(window.isOpen());
        VstTestHost dialog(builtPluginFile(plugin));
        ASSERT_NE(dialog.effect(), nullptr) << dialog.error();
        dialog.resume(44100.0, audacityBlock);
        dialog.dispatch(effStartProcess);
        if (!bankListed)
        {
            // A new user: the first run lists the factory bank that ships beside the plug-in.
            ASSERT_TRUE(
                dialog.idleUntil([&] { return !firstBankIdentity(settings.path()).empty(); }))
                << "the first run listed no bank";
            bankListed = true;
        }
        pushCopy(dialog, copy);
        pushCopy(dialog, copy);
        ASSERT_EQ(dialog.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        ASSERT_TRUE(dialog.idleUntil([&] { return window.childSize() == Size{750, 200}; }));
        const Window librarian = showLibrarianByHand(desktop, window, dialog);
        ASSERT_NE(librarian, 0u) << window.describeTopLevels();

        // The user scrolls the patch table down to Clean and double-clicks it. Inside the
        // librarian's window its own title bar (26) and border (4) surround the panel; the patch
        // rows (50 high, the picture shown) start below the table's header, row 0 centred at
        // 412. A step of X's mouse wheel scrolls a JUCE list by 14 x 50 / 256 of its row
        // height, 137 pixels here: four steps bring row 12 to 464. A click on the PATCHES strip
        // first makes the librarian the window the pointer works in.
        const std::vector<int> before = dialog.hostOpcodes();
        desktop.click(librarian, 200, 345);
        ASSERT_TRUE(dialog.idleUntil([&] { return desktop.hasFocusWithin(librarian); }));
        desktop.scrollDown(librarian, 104, 500, 4);
        desktop.click(librarian, 104, 464);
        desktop.click(librarian, 104, 464);
        const auto slotOf = [](const std::vector<std::uint8_t>& chunk)
        {
            std::int32_t slot = -1;
            if (chunk.size() == 320)
                std::memcpy(&slot, chunk.data() + 48, sizeof slot);
            return slot;
        };
        const auto namesClean = [&](const std::vector<std::uint8_t>& chunk)
        { return slotOf(chunk) == slotNamed("Clean"); };
        HostCopy applied;
        if (afterWindowFollowed)
        {
            ASSERT_TRUE(dialog.idleUntil(
                [&]
                {
                    const std::vector<int> all = dialog.hostOpcodes();
                    return std::count(all.begin() + static_cast<long>(before.size()), all.end(),
                                      updateDisplayOpcode) > 0;
                }))
                << "the window did not follow the choice";
            applied = readCopy(dialog);
        }
        else
        {
            // Apply's first look at the state, as soon as it names the patch chosen.
            ASSERT_TRUE(dialog.idleUntil(
                [&]
                {
                    applied = readCopy(dialog);
                    return namesClean(applied.chunk);
                }));
        }
        ASSERT_TRUE(namesClean(applied.chunk))
            << "Clean was not chosen: the state names slot " << slotOf(applied.chunk);

        // Apply.
        readCopy(dialog);
        pushCopy(settingsInstance, applied);
        readCopy(settingsInstance);
        readCopy(dialog);
        const HostCopy again = readCopy(dialog);
        pushCopy(dialog, again);
        dialog.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dialog.dispatch(effSetBlockSize, 0, audacityBlock);
        const auto latency = static_cast<size_t>(dialog.effect()->initialDelay);
        const std::vector<float> heard = renderSine(dialog, 6, audacityBlock, 0);
        const SineDeparture d = departureFromSine(heard, latency, 48000.0, 0.5);
        std::printf("[ figures  ] %s, %s: first 10 ms %+.3f dB, worst 5 ms %+.3f dB\n",
                    plugin.c_str(), name, d.first, d.worst);
        EXPECT_NEAR(d.first, 0.0, 0.1);
        EXPECT_NEAR(d.worst, 0.0, 0.1);
        dialog.dispatch(effStopProcess);
        dialog.suspend();
        dialog.dispatch(effEditClose);
    }
}

} // namespace
} // namespace velmora::test
