// A host that restores a state record and renders at once, faster than real time (an offline
// render, an export right after a project opens), hears the restored patch from the first
// block. Each factory patch that sounds without keys (the effects with a sawtooth at their
// inputs) is restored into a new instance, before its first resume or after it, and a second
// is rendered without a pause: its first 100 ms sound as the same patch does from its start
// once it has settled in, that is after it has sounded and the host has prepared again (a new
// engine starts the patch it played from its start). A record saved under one settings
// folder does the same under new settings and after its bank was unloaded and loaded again.
// A restore followed by another rate, set without a suspend, renders at that rate from its
// first block.

// The Windows trees make no factory bank (its generator runs at build time).
#if !defined(_WIN32)

#include "VstTestHost.h"

#include "tests/vsthost/VstFactoryBank.h"
#include "tests/vsthost/VstSineLevels.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::test
{
namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = VstTestHost::blockSize;
constexpr size_t kFirstFrames = static_cast<size_t>(VstTestHost::sampleRate / 10);
constexpr int kSecondBlocks = static_cast<int>(VstTestHost::sampleRate) / kFrames;
/** A block quieter than this counts as silent. */
constexpr double kSilent = 1e-4;

/** Level and busyness of a stretch of output (the second rises with brightness and pitch). */
struct Stretch
{
    double rms = 0.0;
    double edge = 0.0;
};

Stretch measure(const std::vector<float>& x, size_t from, size_t count)
{
    Stretch s;
    const size_t end = std::min(x.size(), from + count);
    for (size_t i = from; i < end; ++i)
    {
        s.rms += double(x[i]) * x[i];
        if (i > from)
            s.edge += (double(x[i]) - x[i - 1]) * (double(x[i]) - x[i - 1]);
    }
    const double n = double(std::max<size_t>(end - from, 1));
    s.rms = std::sqrt(s.rms / n);
    s.edge = std::sqrt(s.edge / n);
    return s;
}

/** The first block louder than silence; -1 when none is. */
int firstSoundingBlock(const std::vector<float>& x)
{
    for (size_t b = 0; (b + 1) * kFrames <= x.size(); ++b)
        if (measure(x, b * kFrames, kFrames).rms > kSilent)
            return static_cast<int>(b);
    return -1;
}

/** Within a quarter of the larger of the two: a patch that plays noise differs from one start
    to the next by far less, and so does one switched into a voice already running, which
    comes up over its first few blocks; a patch that has not switched in yet is silent. */
bool near(double a, double b)
{
    return std::abs(a - b) <= 0.25 * std::max(a, b) + kSilent;
}

/** Runs `blocks` host blocks of `frames` through the instance: a click of 0.5 at every input on
    frame `click` of the first block (none when negative), silence elsewhere; `beforeBlock` runs
    before each block but the first. Returns output 1. */
std::vector<float> renderClick(VstTestHost& host, int blocks, int frames, int click,
                               const std::function<void()>& beforeBlock = {})
{
    std::vector<std::vector<float>> inputs(4, std::vector<float>(static_cast<size_t>(frames)));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(frames)));
    std::vector<float> heard;
    for (int b = 0; b < blocks; ++b)
    {
        if (b > 0 && beforeBlock)
            beforeBlock();
        for (auto& channel : inputs)
        {
            std::fill(channel.begin(), channel.end(), 0.0f);
            if (b == 0 && click >= 0)
                channel[static_cast<size_t>(click)] = 0.5f;
        }
        host.process(inputs, outputs, frames);
        heard.insert(heard.end(), outputs[0].begin(), outputs[0].end());
    }
    return heard;
}

/** Where a click and its echo lie in the output: the loudest frame, and the loudest that comes
    more than `apart` frames after it. */
struct ClickAndEcho
{
    size_t click = 0;
    size_t echo = 0;
    double clickLevel = 0.0;
    double echoLevel = 0.0;
};

ClickAndEcho findClickAndEcho(const std::vector<float>& x, size_t apart)
{
    ClickAndEcho found;
    for (size_t t = 0; t < x.size(); ++t)
        if (std::fabs(x[t]) > found.clickLevel)
        {
            found.click = t;
            found.clickLevel = std::fabs(x[t]);
        }
    for (size_t t = found.click + apart + 1; t < x.size(); ++t)
        if (std::fabs(x[t]) > found.echoLevel)
        {
            found.echo = t;
            found.echoLevel = std::fabs(x[t]);
        }
    return found;
}

class RestoreFirstBlockTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        if (plugin.empty())
            plugin = builtPluginFile(GetParam());
        ASSERT_FALSE(plugin.empty());
        // A user's machine where the factory bank is listed already: the restore finds it
        // from the instance's start. The first run of a first instance lists it.
        config = std::make_unique<ScratchConfigRoot>("qv-firstblock-" + GetParam() + "-" +
                                                     std::to_string(::getpid()));
        configRoot = config->path();
        newInstance();
        host->resume();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (bank.empty() && Clock::now() < deadline)
        {
            render(1, true);
            bank = firstBankIdentity(configRoot);
        }
        ASSERT_EQ(bank.size(), 16u) << "the first run did not list the factory bank";
    }

    void TearDown() override
    {
        host.reset();
        config.reset();
    }

    void newInstance()
    {
        host.reset();
        host = std::make_unique<VstTestHost>(plugin);
        ASSERT_NE(host->effect(), nullptr) << host->error();
    }

    /** A new instance that is handed the record before its first resume or after it. */
    void restoreInNewInstance(const std::vector<std::uint8_t>& record, bool beforeResume)
    {
        newInstance();
        if (!beforeResume)
            host->resume();
        host->setChunk(record, false);
        if (beforeResume)
            host->resume();
    }

    /** Renders host blocks with a 220 Hz sawtooth of 0.3 at every input (a 1 kHz sine of 0.5
        with `sine`), from its start when `fromStart`; with the plug-in's message loop run
        between blocks when `idle`, else as fast as the host can. Returns output 1. */
    std::vector<float> render(int blocks, bool idle, bool fromStart = false, bool sine = false)
    {
        if (fromStart)
            phase = 0;
        std::vector<std::vector<float>> inputs(4, std::vector<float>(kFrames));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(kFrames));
        std::vector<float> heard;
        heard.reserve(static_cast<size_t>(blocks) * kFrames);
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& channel : inputs)
                for (int i = 0; i < kFrames; ++i)
                    channel[size_t(i)] = input(phase + i, sine);
            phase += kFrames;
            host->process(inputs, outputs, kFrames);
            if (idle)
                host->idle();
            heard.insert(heard.end(), outputs[0].begin(), outputs[0].end());
        }
        return heard;
    }

    /** Input frame t. */
    static float input(long t, bool sine)
    {
        if (sine)
            return static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * double(t) /
                                                     VstTestHost::sampleRate));
        const double cycles = 220.0 * double(t) / VstTestHost::sampleRate;
        return static_cast<float>(0.3 * (2.0 * (cycles - std::floor(cycles)) - 1.0));
    }

    /** The sine from its start, as fast as the host can render (an export). */
    std::vector<float> renderSine(int blocks) { return render(blocks, false, true, true); }

    /** Plays until a block sounds: the patch has switched in, however long it took. */
    bool awaitSound()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline)
            if (measure(render(1, true), 0, kFrames).rms > kSilent)
                return true;
        return false;
    }

    /** A saved project's patch: the record naming a factory patch as a project saves it, how
        the patch starts once it has settled in, and its first host parameter's name. */
    struct SavedPatch
    {
        std::vector<std::uint8_t> record;
        std::vector<float> settled;
        std::string firstName;
    };

    /** The factory patch of that name as a project saves it (restored into a new instance,
        played until it sounds, its record asked for), and the first frames of a render after
        a new prepare, when it has settled in. */
    void savePatch(const std::string& name, SavedPatch& saved)
    {
        const int slot = slotNamed(name);
        ASSERT_GE(slot, 0);
        const std::vector<std::string> names =
            hostParameterNames(quorvaneFactoryPatches()[static_cast<size_t>(slot)]);
        ASSERT_FALSE(names.empty());
        saved.firstName = names[0];
        newInstance();
        host->resume();
        host->setChunk(slotRecord(bank.data(), slot), false);
        ASSERT_TRUE(awaitSound());
        saved.record = host->getChunk(false);
        ASSERT_EQ(saved.record.size(), 320u);
        host->suspend();
        host->resume();
        saved.settled = render(static_cast<int>(kFirstFrames / kFrames) + 1, false, true);
        ASSERT_GT(measure(saved.settled, 0, kFirstFrames).rms, 1e-3);
        host.reset();
    }

    /** The instance just handed the saved record renders, at once and as fast as the host
        can, the patch as it starts once settled; and the host then sees the patch's
        parameters: the patch found, not the input passed on. */
    void expectThePatchFromTheFirstBlock(const SavedPatch& saved, const std::string& label)
    {
        const std::vector<float>& settled = saved.settled;
        const std::vector<float> fast =
            render(static_cast<int>(kFirstFrames / kFrames) + 1, false, true);
        const Stretch first = measure(fast, 0, kFirstFrames);
        const Stretch reference = measure(settled, 0, kFirstFrames);
        std::printf("%s, %s: first sounding block %d (settled %d); first 100 ms rms %.4f edge "
                    "%.4f, settled rms %.4f edge %.4f\n",
                    GetParam().c_str(), label.c_str(), firstSoundingBlock(fast),
                    firstSoundingBlock(settled), first.rms, first.edge, reference.rms,
                    reference.edge);
        EXPECT_EQ(firstSoundingBlock(fast), firstSoundingBlock(settled));
        EXPECT_TRUE(near(first.rms, reference.rms))
            << "rms " << first.rms << ", settled " << reference.rms;
        EXPECT_TRUE(near(first.edge, reference.edge))
            << "edge " << first.edge << ", settled " << reference.edge;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (host->text(effGetParamName, 0).empty() && Clock::now() < deadline)
            render(1, true);
        EXPECT_EQ(host->text(effGetParamName, 0).substr(0, 4), saved.firstName.substr(0, 4))
            << "the patch is not found";
    }

    std::string plugin;
    std::unique_ptr<ScratchConfigRoot> config;
    fs::path configRoot;
    std::vector<std::uint8_t> bank;
    std::unique_ptr<VstTestHost> host;
    long phase = 0;
};

TEST_P(RestoreFirstBlockTest, ARestoredPatchSoundsFromTheFirstBlockOfAFastRender)
{
    const auto& patches = quorvaneFactoryPatches();
    for (size_t slot = 0; slot < patches.size(); ++slot)
    {
        const QuorvaneFactoryPatch& patch = patches[slot];
        if (patch.takesNotes)
            continue;
        const std::vector<std::uint8_t> record =
            slotRecord(bank.data(), static_cast<std::int32_t>(slot));
        for (const bool beforeResume : {true, false})
        {
            SCOPED_TRACE(std::string(patch.name) + (beforeResume
                                                        ? ", restored before the first resume"
                                                        : ", restored after the resume"));
            restoreInNewInstance(record, beforeResume);
            const std::vector<float> fast = render(kSecondBlocks, false, true);

            ASSERT_TRUE(awaitSound()) << "the patch never sounds";
            host->suspend();
            host->resume();
            const std::vector<float> settled =
                render(static_cast<int>(kFirstFrames / kFrames) + 1, false, true);

            const int firstSounding = firstSoundingBlock(fast);
            const int settledFirstSounding = firstSoundingBlock(settled);
            const Stretch first = measure(fast, 0, kFirstFrames);
            const Stretch reference = measure(settled, 0, kFirstFrames);
            std::printf("%s %s (%s): first sounding block %d (settled %d); first 100 ms rms "
                        "%.4f edge %.4f, settled rms %.4f edge %.4f\n",
                        GetParam().c_str(), patch.name, beforeResume ? "before" : "after",
                        firstSounding, settledFirstSounding, first.rms, first.edge, reference.rms,
                        reference.edge);
            EXPECT_EQ(firstSounding, settledFirstSounding);
            EXPECT_GT(reference.rms, 1e-3) << "the settled patch is silent";
            EXPECT_TRUE(near(first.rms, reference.rms))
                << "rms " << first.rms << ", settled " << reference.rms;
            EXPECT_TRUE(near(first.edge, reference.edge))
                << "edge " << first.edge << ", settled " << reference.edge;
        }
    }
}

// A project saved on one machine names its factory patch by the bank's identity, which must be
// the bank's wherever it is listed: a project opened under new settings (another user or
// machine, a headless render whose first instance there restores and renders before its
// message loop ever turns) and one opened after the user unloaded the bank and loaded its file
// again play the patch from the first block of a render that follows the restore at once.
TEST_P(RestoreFirstBlockTest,
       ASavedRecordFindsItsFactoryPatchUnderNewSettingsAndAfterTheBankIsListedAgain)
{
    // The record as this machine saves it, and how the patch starts once it has settled in.
    SavedPatch saved;
    ASSERT_NO_FATAL_FAILURE(savePatch("Shaper", saved));

    enum class Road
    {
        newSettingsRestoreFirst,
        newSettingsResumeFirst,
        bankListedAgain
    };
    for (const Road road :
         {Road::newSettingsRestoreFirst, Road::newSettingsResumeFirst, Road::bankListedAgain})
    {
        SCOPED_TRACE(road == Road::bankListedAgain ? "the bank unloaded and listed again"
                     : road == Road::newSettingsRestoreFirst
                         ? "new settings, restored before the first resume"
                         : "new settings, restored after the resume");
        std::unique_ptr<ScratchConfigRoot> elsewhere;
        if (road == Road::bankListedAgain)
            ASSERT_EQ(std::system((std::string(QV_VST_FIXTURE_TOOL) + " --list-again " +
                                   configRoot.string())
                                      .c_str()),
                      0);
        else
            elsewhere = std::make_unique<ScratchConfigRoot>("qv-elsewhere-" + GetParam() + "-" +
                                                            std::to_string(::getpid()));
        newInstance();
        if (road == Road::newSettingsResumeFirst)
            host->resume();
        host->setChunk(saved.record, false);
        if (road != Road::newSettingsResumeFirst)
            host->resume();
        expectThePatchFromTheFirstBlock(saved, road == Road::bankListedAgain ? "listed again"
                                                                             : "new settings");
        host.reset();
    }
}

// A project opened while the factory bank's file is away (its folder being moved, a drive not
// mounted) cannot play its patch, but the librarian forgets nothing: its state file stays as it
// was, and the next session, with the file back, plays the record's patch from the first block
// of a render that follows the restore at once. Three sessions away, each followed by one back.
class BankAwayTest : public RestoreFirstBlockTest
{
protected:
    void SetUp() override
    {
        // The plug-in in a folder of its own with the factory bank below it, as the install
        // lays them out: the bank can go away without touching the build's.
        const fs::path built = builtPluginFile(GetParam());
        ASSERT_FALSE(built.empty());
        char pattern[] = "/tmp/qv-bankaway-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "plugins" / "Quorvane");
        plugin = (root / "plugins" / built.filename()).string();
        fs::copy_file(built, plugin);
        fs::copy_file(built.parent_path() / "Quorvane" / QuorvaneFactoryBank::fileName,
                      banks() / QuorvaneFactoryBank::fileName);
        RestoreFirstBlockTest::SetUp();
    }

    void TearDown() override
    {
        RestoreFirstBlockTest::TearDown();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path banks() const { return root / "plugins" / "Quorvane"; }

    fs::path root;
};

TEST_P(BankAwayTest, ARecordPlaysFromTheFirstBlockAgainOnceItsBankFileIsBack)
{
    SavedPatch saved;
    ASSERT_NO_FATAL_FAILURE(savePatch("Shaper", saved));
    const fs::path stateFile = configRoot / "Velmora_Quorvane_1" / "Quorvane_Banks.vl_bankmgr";
    const std::vector<std::uint8_t> state = readFileBytes(stateFile);
    ASSERT_FALSE(state.empty());

    const fs::path moving = root / "plugins" / "Quorvane.moving";
    for (int session = 0; session < 3; ++session)
    {
        SCOPED_TRACE("session " + std::to_string(session));
        fs::rename(banks(), moving);
        newInstance();
        host->setChunk(saved.record, false);
        host->resume();
        render(kSecondBlocks, true);
        EXPECT_EQ(host->text(effGetParamName, 0), "") << "a patch plays without its bank file";
        host.reset();
        EXPECT_EQ(readFileBytes(stateFile), state) << "the librarian's state was rewritten";

        fs::rename(moving, banks());
        newInstance();
        host->setChunk(saved.record, false);
        host->resume();
        expectThePatchFromTheFirstBlock(saved, "the bank back, session " + std::to_string(session));
        host.reset();
        EXPECT_EQ(readFileBytes(stateFile), state);
    }
}

// A host that restores Clean (at boost 0 it passes the input) and renders a sine hears it at
// its settled level from the first frame the input reaches the output, whether the state came
// before the first resume or after it, and again after a suspend and a resume: no fade-in
// from silence at the start of a render.
TEST_P(RestoreFirstBlockTest, CleanPlaysItsSettledLevelFromTheFirstFrameOfEveryRender)
{
    const int clean = slotNamed("Clean");
    ASSERT_GE(clean, 0);
    const std::vector<std::uint8_t> record = slotRecord(bank.data(), clean);
    const size_t tenMs = static_cast<size_t>(VstTestHost::sampleRate / 100);
    for (const bool beforeResume : {true, false})
    {
        restoreInNewInstance(record, beforeResume);
        for (const bool resumedAgain : {false, true})
        {
            SCOPED_TRACE(std::string(beforeResume ? "restored before the first resume, "
                                                  : "restored after the resume, ") +
                         (resumedAgain ? "after a suspend and a resume" : "first render"));
            if (resumedAgain)
            {
                host->suspend();
                host->resume();
            }
            const auto latency = static_cast<size_t>(host->effect()->initialDelay);
            const std::vector<float> heard = renderSine(kSecondBlocks / 2);
            const double first = levelDb(heard, latency, tenMs);
            const double settled = levelDb(heard, latency + 20 * tenMs, 10 * tenMs);
            std::printf("%s %s%s: first 10 ms %.2f dB, settled %.2f dB\n", GetParam().c_str(),
                        beforeResume ? "restored before resume" : "restored after resume",
                        resumedAgain ? ", resumed again" : "", first, settled);
            EXPECT_NEAR(settled, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.1);
            EXPECT_NEAR(first, settled, 1.0);
        }
    }
}

// A host that keeps its own copy of the state hands it to an instance that plays it already:
// Audacity's effect dialog resumes its instance as it opens, restores the copy twice, and at
// Apply restores it once more and renders at once; a host may also restore the same state while
// it plays. Clean at boost 0 then leaves the sine as it is: no frame of the render dips while
// the patch it plays is loaded again.
TEST_P(RestoreFirstBlockTest, CleanRestoredAgainWhileItPlaysLeavesTheSineUnchanged)
{
    const int clean = slotNamed("Clean");
    ASSERT_GE(clean, 0);
    const std::vector<std::uint8_t> record = slotRecord(bank.data(), clean);

    struct Case
    {
        const char* name;
        int restoresBeforeResume;
        int restoresAfterResume;
        int restoresBeforeRender;
        bool whileRendering;
    };
    const Case cases[] = {
        {"a dialog's resume, two restores, and one more at Apply", 0, 2, 1, false},
        {"restored before the resume and again after it", 1, 1, 0, false},
        {"restored again in the middle of a render", 0, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        newInstance();
        for (int i = 0; i < c.restoresBeforeResume; ++i)
            host->setChunk(record, false);
        host->resume();
        for (int i = 0; i < c.restoresAfterResume; ++i)
            host->setChunk(record, false);
        // The dialog shows and its message loop turns until the user presses Apply.
        host->idle(5);
        for (int i = 0; i < c.restoresBeforeRender; ++i)
            host->setChunk(record, false);
        const auto latency = static_cast<size_t>(host->effect()->initialDelay);
        std::vector<float> heard = renderSine(kSecondBlocks / 2);
        size_t from = latency;
        if (c.whileRendering)
        {
            host->setChunk(record, false);
            from = heard.size();
            const std::vector<float> more = render(kSecondBlocks / 2, false, false, true);
            heard.insert(heard.end(), more.begin(), more.end());
        }
        const SineDeparture d = departureFromSine(heard, from, VstTestHost::sampleRate, 0.5);
        std::printf("%s %s: first 10 ms %+.2f dB, worst 5 ms %+.2f dB\n", GetParam().c_str(),
                    c.name, d.first, d.worst);
        EXPECT_NEAR(d.first, 0.0, 0.1);
        EXPECT_NEAR(d.worst, 0.0, 0.1);
    }
}

// With no patch, or a state whose patch cannot be found, the effect passes its input to its
// output unchanged (delayed by the latency it reports); the instrument stays silent.
TEST_P(RestoreFirstBlockTest, WithoutAPatchTheEffectPassesItsInputAndTheInstrumentIsSilent)
{
    const bool effect = isEffectVariant(GetParam());
    std::vector<std::uint8_t> nowhere(16, 0xa5);
    for (const bool missing : {false, true})
    {
        SCOPED_TRACE(missing ? "a patch nobody has" : "no patch");
        newInstance();
        if (missing)
            host->setChunk(slotRecord(nowhere.data(), 3), false);
        host->resume();
        const auto latency = static_cast<size_t>(host->effect()->initialDelay);
        const std::vector<float> heard = renderSine(kSecondBlocks / 2);
        double largest = 0.0;
        for (size_t t = 0; t < heard.size(); ++t)
        {
            const float want = effect && t >= latency ? input(long(t - latency), true) : 0.0f;
            largest = std::max(largest, std::fabs(double(heard[t]) - want));
        }
        EXPECT_LT(largest, 1e-6);
        if (effect)
        {
            EXPECT_NEAR(levelDb(heard, latency, heard.size() - latency),
                        20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.1);
        }
    }
}

// A host may set another rate while the instance is resumed, with no suspend: Audacity's effect
// dialog resumes its instance at 44.1 kHz in blocks of 8192, and at Apply restores its copy of
// the state, sets the project's 48 kHz and renders at once. The blocks after the new rate render
// at it, with the restored patch playing from the first of them: Echo (at Time 0 an echo 0.3 s
// after the sound) hands a click back 0.3 s of the new rate later, as loud as it does at the rate
// it resumed with, and the host parameters keep the values they had (Echo level, turned up after
// the restore, still sounds so). The same rate and block size again, and shorter blocks, start
// nothing anew: the echo of a click played before them still comes.
TEST_P(RestoreFirstBlockTest, BlocksAfterTheHostSetsAnotherRateRenderAtThatRate)
{
    const int echoSlot = slotNamed("Echo");
    ASSERT_GE(echoSlot, 0);
    const std::vector<std::uint8_t> record = slotRecord(bank.data(), echoSlot);
    constexpr double echoSeconds = 0.3;

    struct Case
    {
        const char* name;
        double resumeRate;
        int resumeBlock;
        double rate;
        int block;
        /** The rate and block size are set again before every block after the click's. */
        bool setAgainAndAgain;
        /** What the host sets Echo level to after the restore (untouched when negative). */
        float echoLevel;
    };
    // The first case plays at the rate it resumed with: its echo's level is the patch's own.
    const Case cases[] = {
        {"the resumed rate and shorter blocks, set again and again", 48000.0, 512, 48000.0, 256,
         true, -1.0f},
        {"Audacity's Apply: resumed at 44.1 kHz, 48 kHz set after the restore", 44100.0, 8192,
         48000.0, 8192, false, -1.0f},
        {"Echo level turned up, 48 kHz set after it, then again and again", 44100.0, 8192, 48000.0,
         8192, true, 1.0f},
        {"a lower rate and longer blocks than those resumed with", 96000.0, 256, 48000.0, 1024,
         false, -1.0f},
    };
    double ownEchoLevel = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        newInstance();
        host->resume(c.resumeRate, c.resumeBlock);
        host->setChunk(record, false);
        // The restore returns once its patch plays, or after a bound a slow machine (an
        // emulated one under load) may pass: the host's writes below are meant for Echo, and
        // a write made before Echo switches in gives way to the patch's own values.
        {
            std::vector<std::vector<float>> silence(4, std::vector<float>(size_t(c.resumeBlock)));
            std::vector<std::vector<float>> out(2, std::vector<float>(size_t(c.resumeBlock)));
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (host->text(effGetParamName, 0).empty() && Clock::now() < deadline)
            {
                host->process(silence, out, c.resumeBlock);
                host->idle();
            }
        }
        ASSERT_FALSE(host->text(effGetParamName, 0).empty()) << "Echo did not switch in";
        const auto setRate = [&]
        {
            host->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.rate));
            host->dispatch(effSetBlockSize, 0, c.block);
        };
        const auto parameters = [&]
        {
            std::vector<float> values;
            for (int k = 0; k < host->effect()->numParams; ++k)
                values.push_back(host->effect()->getParameter(host->effect(), k));
            return values;
        };
        if (c.echoLevel >= 0.0f)
            host->effect()->setParameter(host->effect(), 1, c.echoLevel);
        const std::vector<float> before = parameters();
        setRate();
        std::function<void()> beforeBlock;
        if (c.setAgainAndAgain)
            beforeBlock = setRate;
        const int frames = c.block;
        const auto latency = static_cast<size_t>(host->effect()->initialDelay);
        const int blocks = static_cast<int>((echoSeconds * c.rate + double(latency)) / frames) + 4;
        const std::vector<float> heard = renderClick(*host, blocks, frames, 0, beforeBlock);
        const ClickAndEcho found = findClickAndEcho(heard, static_cast<size_t>(c.rate / 100));
        const long gap = static_cast<long>(found.echo) - static_cast<long>(found.click);
        std::printf("%s %s: click at %zu (%.3f), echo %ld frames later (%.3f)\n",
                    GetParam().c_str(), c.name, found.click, found.clickLevel, gap,
                    found.echoLevel);
        EXPECT_EQ(found.click, latency);
        EXPECT_NEAR(found.clickLevel, 0.5, 0.05);
        EXPECT_NEAR(double(gap), echoSeconds * c.rate, 2.0);
        EXPECT_GT(found.echoLevel, 0.05) << "no echo";
        if (ownEchoLevel == 0.0)
            ownEchoLevel = found.echoLevel;
        // Echo level scales the echo from 0.4 to 1.0 of what the delay hands back.
        const double level = c.echoLevel < 0.0f ? 1.0 : (0.4 + 0.6 * c.echoLevel) / 0.4;
        EXPECT_NEAR(found.echoLevel, level * ownEchoLevel, 0.1 * level * ownEchoLevel);
        EXPECT_EQ(parameters(), before) << "the host parameters changed with the rate";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, BankAwayTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });
INSTANTIATE_TEST_SUITE_P(Variants, RestoreFirstBlockTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif
