// Every built plug-in, loaded by our own VST 2.4 host as a host would load it.

#include "VstTestHost.h"

#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"
#include "tests/vsthost/VstFixtureRoot.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/VstHostPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::test
{
namespace
{

struct Variant
{
    const char* name;
    const char* uniqueId;
    bool synth;
    int category;
};

// The identity of each deliverable; everything else is common to all. A build makes the
// pair of its word size.
const Variant variants[] = {
    {"iQuorvane64", "qvi6", true, 2},
    {"Quorvane64", "qve6", false, 1},
    {"iQuorvane32", "qvi3", true, 2},
    {"Quorvane32", "qve3", false, 1},
};

void PrintTo(const Variant& variant, std::ostream* out)
{
    *out << variant.name;
}

std::string pluginFile(const std::string& name)
{
    return builtPluginFile(name);
}

std::int32_t fourCharacterCode(const char* code)
{
    return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(code[0])) << 24) |
                                     (std::uint32_t(std::uint8_t(code[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(code[2])) << 8) |
                                     std::uint32_t(std::uint8_t(code[3])));
}

class VstPluginTest : public ::testing::TestWithParam<Variant>
{
protected:
    void SetUp() override
    {
        const std::string path = pluginFile(GetParam().name);
        ASSERT_FALSE(path.empty()) << GetParam().name << " is not among the built plug-ins";
        host = std::make_unique<VstTestHost>(path);
        ASSERT_NE(host->effect(), nullptr) << host->error();
    }

    std::unique_ptr<VstTestHost> host;
};

TEST_P(VstPluginTest, DescriptorCarriesTheVariantsIdentity)
{
    const AEffect& effect = *host->effect();
    const Variant& variant = GetParam();
    EXPECT_EQ(effect.magic, kEffectMagic);
    EXPECT_EQ(effect.uniqueID, fourCharacterCode(variant.uniqueId));
    EXPECT_EQ(effect.version, 100);
    EXPECT_EQ(effect.numInputs, 4);
    EXPECT_EQ(effect.numOutputs, 2);
    EXPECT_EQ(effect.numPrograms, 1);
    EXPECT_EQ(effect.numParams, 16);
    EXPECT_NE(effect.processReplacing, nullptr);

    const VstIntPtr flags = effect.flags;
    EXPECT_NE(flags & effFlagsHasEditor, 0);
    EXPECT_NE(flags & effFlagsCanReplacing, 0);
    EXPECT_NE(flags & effFlagsProgramChunks, 0);
    EXPECT_EQ((flags & effFlagsIsSynth) != 0, variant.synth);
    // Both variants keep sounding without input: neither may claim silence while stopped.
    EXPECT_EQ(flags & effFlagsNoSoundInStop, 0);

    EXPECT_EQ(host->dispatch(effGetPlugCategory), variant.category);
    EXPECT_EQ(host->text(effGetEffectName), variant.name);
    EXPECT_EQ(host->text(effGetProductString), variant.name);
    EXPECT_EQ(host->text(effGetVendorString), "velmora");
    EXPECT_EQ(host->dispatch(effGetVendorVersion), 100);
    EXPECT_EQ(host->dispatch(effGetVstVersion), kVstVersion);
}

TEST_P(VstPluginTest, AnswersCanDoAsAVst24Host)
{
    const struct
    {
        const char* what;
        VstIntPtr answer;
    } cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"receiveVstMidiEvents", 1},
        {"receiveVstTimeInfo", 1},
        {"conformsToWindowRules", 1},
        {"bypass", 1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"sendVstMidiEvents", -1},
        {"openCloseAnyThread", -1},
        {"offline", 0},
        {"noSuchCapability", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host->canDo(c.what), c.answer) << c.what;
}

TEST_P(VstPluginTest, OpcodesPastFstsPlaceholdersReachTheWrapper)
{
    host->resume();
    // The wrapper acknowledges a bypass request; an opcode it did not know would give 0.
    EXPECT_EQ(host->dispatch(effSetBypass, 0, 1), 1);
    EXPECT_EQ(host->dispatch(effSetBypass, 0, 0), 1);
    // No tail a host could count in samples, in either variant.
    EXPECT_EQ(host->dispatch(effGetTailSize), 0);
}

TEST_P(VstPluginTest, OneProgramNamedQuorvane)
{
    EXPECT_EQ(host->dispatch(effGetProgram), 0);
    EXPECT_EQ(host->text(effGetProgramName), "quorvane");
    char name[64] = {};
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ(name, "quorvane");
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 1, 0, name), 0);
    host->dispatch(effSetProgram, 0, 0);
    host->dispatch(effSetProgramName, 0, 0, const_cast<char*>("renamed"));
    EXPECT_EQ(host->dispatch(effGetProgram), 0);
    EXPECT_EQ(host->text(effGetProgramName), "quorvane");
}

TEST_P(VstPluginTest, SixteenParametersDriveNothingWithoutAPatch)
{
    AEffect* effect = host->effect();
    host->resume();
    for (int index = 0; index < 16; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(host->text(effGetParamName, index), "");
        EXPECT_EQ(host->text(effGetParamLabel, index), "");
        EXPECT_EQ(host->dispatch(effCanBeAutomated, index), 1);
        effect->setParameter(effect, index, 0.75f);
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
        EXPECT_EQ(host->text(effGetParamDisplay, index), "0.00");
        // A host probing text entry changes nothing that is not there.
        host->dispatch(effString2Parameter, index, 0, const_cast<char*>("abc"));
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
    }
}

// Without a patch the instrument is silent and the effect passes its input (delayed by the
// latency it reports), MIDI or not.
TEST_P(VstPluginTest, WithoutAPatchRendersSilenceOrTheInputAndTakesMidi)
{
    host->resume();
    const int frames = 300;
    const int latency = host->effect()->initialDelay;
    std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.5f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 7.0f));
    int played = 0;
    for (int block = 0; block < 4; ++block)
    {
        // Controller, note and pitch-bend bytes arrive before each block.
        host->sendMidi({{0xB0, 0x01, 0x40}, {0x90, 60, 100}, {0xE3, 0x00, 0x40}});
        const int n = block == 2 ? 0 : frames;
        host->process(inputs, outputs, n);
        for (const auto& channel : outputs)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(channel[size_t(i)],
                          !GetParam().synth && played + i >= latency ? 0.5f : 0.0f)
                    << "block " << block << " frame " << i;
        played += n;
    }
    // The host's input buffers are the host's: the plug-in leaves them alone.
    for (const auto& channel : inputs)
        for (float sample : channel)
            ASSERT_EQ(sample, 0.5f);
}

// A host may hand one buffer for both outputs (a mono track's) and change the block size while
// the instance is resumed: shorter blocks, the length it resumed with again, then longer ones.
// Each block comes out whole, the input passed on once the latency has passed (the effect) or
// silence (the instrument), and nothing is written past the host's buffers (the sanitizer
// stages see every write).
TEST_P(VstPluginTest, OneBufferForBothOutputsTakesEveryBlockSizeAnnouncedWhileResumed)
{
    host->resume(VstTestHost::sampleRate, 1024);
    const int latency = host->effect()->initialDelay;
    for (const int frames : {128, 1024, 4096})
    {
        SCOPED_TRACE(frames);
        host->dispatch(effSetBlockSize, 0, frames);
        std::vector<std::vector<float>> inputs(4, std::vector<float>(size_t(frames), 0.5f));
        std::vector<float*> in;
        for (auto& channel : inputs)
            in.push_back(channel.data());
        std::vector<float> shared(size_t(frames), 7.0f);
        float* out[2] = {shared.data(), shared.data()};
        host->effect()->processReplacing(host->effect(), in.data(), out, frames);
        for (int i = latency; i < frames; ++i)
            ASSERT_EQ(shared[size_t(i)], GetParam().synth ? 0.0f : 0.5f) << "frame " << i;
    }
}

TEST_P(VstPluginTest, ReportsTheEnginesConstantLatencyWhenResumed)
{
    // One primed internal block, the input resampler's frame and the Output operator's
    // look-ahead, the same for every block size and rate; and again after a second resume.
    for (int round = 0; round < 2; ++round)
    {
        host->resume();
        EXPECT_EQ(host->effect()->initialDelay, 256 + 1 + 32) << round;
        host->suspend();
    }
}

TEST_P(VstPluginTest, StateTravelsAsAChunkOfTheRecord)
{
    // Before the first prepare the state is the new instance's record.
    EXPECT_EQ(host->getChunk(false).size(), 320u);
    host->resume();
    for (bool program : {false, true})
    {
        SCOPED_TRACE(program ? "program" : "bank");
        const std::vector<std::uint8_t> chunk = host->getChunk(program);
        ASSERT_EQ(chunk.size(), 320u);
        double volume = 0.0;
        std::int32_t slot = 0;
        std::memcpy(&volume, chunk.data() + 24, sizeof(volume));
        std::memcpy(&slot, chunk.data() + 48, sizeof(slot));
        EXPECT_EQ(volume, 1.0);
        EXPECT_EQ(slot, -1);
    }
}

double recordDouble(const std::vector<std::uint8_t>& chunk, std::size_t offset)
{
    double value = 0.0;
    std::memcpy(&value, chunk.data() + offset, sizeof(value));
    return value;
}

// Controllers move the patch parameters they are mapped to (controller k drives parameter k
// on every channel by default); the record a host stores carries the values and restores them
// on another instance, byte for byte, whether it arrives before or after the host resumes.
TEST_P(VstPluginTest, ControllersMoveParametersAndTheRecordRoundTripsThroughChunks)
{
    host->resume();
    const int frames = 256;
    std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 0.0f));
    host->sendMidi({{0xB0, 3, 127}, {0xB5, 5, 64}});
    host->process(inputs, outputs, frames);
    const std::vector<std::uint8_t> saved = host->getChunk(false);
    ASSERT_EQ(saved.size(), 320u);
    EXPECT_EQ(recordDouble(saved, 56 + 8 * 3), 1.0);
    EXPECT_NEAR(recordDouble(saved, 56 + 8 * 5), 64.0 / 127.0, 1e-7);
    EXPECT_EQ(recordDouble(saved, 56 + 8 * 4), 0.0);

    for (bool beforeResume : {false, true})
    {
        SCOPED_TRACE(beforeResume ? "restored before resume" : "restored after resume");
        VstTestHost second(pluginFile(GetParam().name));
        ASSERT_NE(second.effect(), nullptr) << second.error();
        if (!beforeResume)
            second.resume();
        second.setChunk(saved, true);
        if (beforeResume)
        {
            // Kept as it came until the engine exists.
            EXPECT_EQ(second.getChunk(false), saved);
            second.resume();
        }
        second.idle(5);
        EXPECT_EQ(second.getChunk(false), saved);
        EXPECT_EQ(second.getChunk(true), saved);
    }
}

constexpr int latencyFrames = 256 + 1 + 32;

TEST_P(VstPluginTest, ReportsItsInitialDelayFromConstruction)
{
    // A host reads it when it loads the plug-in, before any resume.
    EXPECT_EQ(host->effect()->initialDelay, latencyFrames);
}

// Bypassed, the dry input comes out delayed by the latency the host compensates (the engine
// without a patch is silent, so what comes out is the dry path alone), and switching either
// way ramps instead of jumping.
TEST_P(VstPluginTest, BypassDelaysTheDryInputByTheLatencyAndSwitchesWithoutAStep)
{
    host->resume();
    const int frames = VstTestHost::blockSize;
    std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 0.0f));
    host->process(inputs, outputs, frames);
    ASSERT_EQ(host->dispatch(effSetBypass, 0, 1), 1);
    // Past the switch's ramp: one impulse per channel, of different heights.
    inputs[0][0] = 1.0f;
    inputs[1][0] = 0.5f;
    std::vector<float> heard[2];
    for (int block = 0; block < 2; ++block)
    {
        host->process(inputs, outputs, frames);
        for (int c = 0; c < 2; ++c)
            heard[c].insert(heard[c].end(), outputs[c].begin(), outputs[c].end());
        inputs[0][0] = inputs[1][0] = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
        for (int frame = 0; frame < 2 * frames; ++frame)
            ASSERT_EQ(heard[c][frame], frame == latencyFrames ? (c == 0 ? 1.0f : 0.5f) : 0.0f)
                << "channel " << c << " frame " << frame;

    // A steady input: switching bypass on and off moves the output by at most one ramp step
    // per frame (the instrument's engine without a patch is silent; the effect's passes the
    // input, which bypass does too).
    host->dispatch(effSetBypass, 0, 0);
    for (auto& channel : inputs)
        std::fill(channel.begin(), channel.end(), 0.5f);
    for (int block = 0; block < 2; ++block)
        host->process(inputs, outputs, frames);
    const float engineOutput = GetParam().synth ? 0.0f : 0.5f;
    ASSERT_EQ(outputs[0].back(), engineOutput);
    float previous = engineOutput;
    float largestStep = 0.0f;
    float loudestHeard = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        if (block == 2 || block == 5)
            host->dispatch(effSetBypass, 0, block == 2 ? 1 : 0);
        host->process(inputs, outputs, frames);
        for (float sample : outputs[0])
        {
            largestStep = std::max(largestStep, std::abs(sample - previous));
            loudestHeard = std::max(loudestHeard, sample);
            previous = sample;
        }
    }
    EXPECT_LE(largestStep, 0.5f / 256.0f * 1.01f);
    EXPECT_EQ(loudestHeard, 0.5f) << "bypassed: the dry input";
    EXPECT_EQ(previous, engineOutput) << "active again: the engine";
}

#ifdef QV_VST_FIXTURE_TOOL
/** Points the plug-ins' settings root (XDG_CONFIG_HOME) elsewhere while it lives. */
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        if (const char* value = std::getenv("XDG_CONFIG_HOME"))
            previous = value;
    }
    ~ScopedConfigHome()
    {
        if (previous.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    }
    void set(const std::string& root) { setenv("XDG_CONFIG_HOME", root.c_str(), 1); }

private:
    std::string previous;
};

// An instance with a patch from a bank that the settings folder lists, as a user's instance
// has: the settings root is a folder of the test's own, laid out by our bank writer.
class VstPatchTest : public ::testing::TestWithParam<Variant>
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<VstFixtureRoot>();
        ASSERT_TRUE(fixture->isMade());
        bankUuid = fixture->bankUuid();
        host = std::make_unique<VstTestHost>(pluginFile(GetParam().name));
        ASSERT_NE(host->effect(), nullptr) << host->error();
    }

    void TearDown() override
    {
        host.reset();
        fixture.reset();
    }

    /** The record of a patch in slot 0 of the bank at full volume, patch parameters 0 and 1
        at 0.5 and 0.25, parameter 0 also on controller 20 of channel 3. */
    std::vector<std::uint8_t> patchRecord() const
    {
        std::vector<std::uint8_t> record = slotRecord(bankUuid.data());
        putRecordField(record, 56, 0.5);
        putRecordField(record, 64, 0.25);
        putRecordField(record, 184, std::int32_t{20});
        putRecordField(record, 248, std::int32_t{2});
        return record;
    }

    /** Renders `frames` frames of a 1 kHz sine at 0.5 on inputs 1 and 2 in blocks of `block`,
        letting the message loop run between blocks; returns what output 1 played. */
    std::vector<float> play(int frames, int block, double rate)
    {
        std::vector<std::vector<float>> inputs(4, std::vector<float>(block, 0.0f));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(block, 0.0f));
        std::vector<float> heard;
        while (static_cast<int>(heard.size()) < frames)
        {
            for (int i = 0; i < block; ++i)
                inputs[0][i] = inputs[1][i] = static_cast<float>(
                    0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(phase++) / rate));
            host->process(inputs, outputs, block);
            heard.insert(heard.end(), outputs[0].begin(), outputs[0].end());
            host->idle();
        }
        return heard;
    }

    static float loudest(const std::vector<float>& samples, std::size_t from, std::size_t to)
    {
        float peak = 0.0f;
        for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
            peak = std::max(peak, std::abs(samples[i]));
        return peak;
    }

    /** Plays until the patch sounds (the load runs on the plug-in's own threads). */
    bool playUntilSounding()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (loudest(
                    play(VstTestHost::blockSize, VstTestHost::blockSize, VstTestHost::sampleRate),
                    0, VstTestHost::blockSize) > 0.3f)
                return true;
        }
        return false;
    }

    std::unique_ptr<VstFixtureRoot> fixture;
    std::array<std::uint8_t, 16> bankUuid{};
    std::unique_ptr<VstTestHost> host;
    long phase = 0;
};

// Hosts prepare again at every suspend and resume, block-size or rate change: the instance
// plays its patch again as soon as the latency has passed, and reads back as it was,
// learnt controller included.
TEST_P(VstPatchTest, ALaterPrepareKeepsThePatchAndTheState)
{
    host->resume();
    host->setChunk(patchRecord(), false);
    ASSERT_TRUE(playUntilSounding());
    // Once the window has taken the patch's own compressor settings, the record is settled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recordDouble(host->getChunk(false), 0) == 0.0 &&
           std::chrono::steady_clock::now() < deadline)
        play(VstTestHost::blockSize, VstTestHost::blockSize, VstTestHost::sampleRate);
    const std::vector<std::uint8_t> before = host->getChunk(false);
    ASSERT_EQ(before.size(), 320u);
    ASSERT_NE(recordDouble(before, 0), 0.0) << "the patch's compressor threshold";
    EXPECT_NEAR(recordDouble(before, 56), 0.5, 1e-9);

    const struct
    {
        const char* name;
        double rate;
        int block;
    } cases[] = {{"same settings", 48000.0, 512},
                 {"other block size", 48000.0, 128},
                 {"other rate", 44100.0, 512},
                 {"back", 48000.0, 512}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host->suspend();
        host->resume(c.rate, c.block);
        // The engine's primed latency, then the patch within the next host block.
        const std::vector<float> heard = play(latencyFrames + c.block + c.block, c.block, c.rate);
        EXPECT_GT(loudest(heard, 0, static_cast<std::size_t>(latencyFrames + c.block)), 0.1f);
        EXPECT_EQ(host->getChunk(false), before);
    }

    // The controller learnt with the record still moves parameter 0.
    host->sendMidi({{0xB2, 20, 127}});
    play(VstTestHost::blockSize, VstTestHost::blockSize, VstTestHost::sampleRate);
    EXPECT_EQ(host->effect()->getParameter(host->effect(), 0), 1.0f);
}

// A host reads its parameters right after it restores the state, before or after it resumes,
// and writes back what it read (as hosts do when they reopen a project): the restored values
// stand.
TEST_P(VstPatchTest, HostParametersReadWhatWasRestoredFromTheFirstCall)
{
    const std::vector<std::uint8_t> record = patchRecord();
    for (bool beforeResume : {false, true})
    {
        SCOPED_TRACE(beforeResume ? "restored before resume" : "restored after resume");
        host = std::make_unique<VstTestHost>(pluginFile(GetParam().name));
        AEffect* effect = host->effect();
        ASSERT_NE(effect, nullptr) << host->error();
        if (!beforeResume)
            host->resume();
        host->setChunk(record, false);
        if (beforeResume)
            host->resume();
        EXPECT_EQ(effect->getParameter(effect, 0), 0.5f);
        EXPECT_EQ(host->text(effGetParamDisplay, 0), "0.50");
        EXPECT_EQ(effect->getParameter(effect, 1), 0.25f);
        EXPECT_EQ(host->text(effGetParamDisplay, 1), "0.25");
        for (int index = 0; index < 16; ++index)
            effect->setParameter(effect, index, effect->getParameter(effect, index));

        ASSERT_TRUE(playUntilSounding());
        const std::vector<std::uint8_t> after = host->getChunk(false);
        ASSERT_EQ(after.size(), 320u);
        // The values as restored, to the resolution a control value keeps.
        for (std::size_t k = 0; k < 16; ++k)
            EXPECT_NEAR(recordDouble(after, 56 + 8 * k), recordDouble(record, 56 + 8 * k), 1e-9)
                << k;
        EXPECT_EQ(effect->getParameter(effect, 0), 0.5f);
    }
}
#endif // QV_VST_FIXTURE_TOOL

/** The cases that open the editor in a window. Processes side by side share the display (and
    under Wine one window server): a window one of them brings up takes the activation from
    the others' windows, and the librarian hides when it stops being active. The test runner
    keeps these cases together in one process (GTEST_FILTER, tests/CMakeLists.txt). */
class VstEditorTest : public VstPluginTest
{
};

// The editor goes into a window of ours, as a host embeds it.
TEST_P(VstEditorTest, EditorOpensInTheHostsWindowClosesAndReopens)
{
    HostWindow window;
    ASSERT_TRUE(window.isOpen()) << "no display (run under xvfb-run)";
    host->resume();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ERect* rect = nullptr;
        ASSERT_NE(host->dispatch(effEditGetRect, 0, 0, &rect), 0);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 750);
        EXPECT_EQ(rect->bottom - rect->top, 200);

        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        host->idleUntil([&] { return window.childSize() == Size{750, 200}; });
        EXPECT_EQ(window.childSize(), (Size{750, 200}));

        host->dispatch(effEditClose);
        host->idleUntil([&] { return window.childSize() == Size{0, 0}; });
        EXPECT_EQ(window.childSize(), (Size{0, 0}));
    }
}

// The librarian's window goes with the editor: the host closing the plug-in's window takes it
// off the screen, the next opening brings it back beside the editor.
TEST_P(VstEditorTest, TheLibrarianWindowGoesAndComesBackWithTheEditor)
{
    HostWindow window;
    ASSERT_TRUE(window.isOpen()) << "no display (run under xvfb-run)";
    host->resume();
    const auto librarianShowing = [&] { return window.topLevelShowing("Bank Librarian"); };

    // SHOW BANK LIBRARIAN, at the window's top left.
    const auto showLibrarian = [&]
    {
        ASSERT_TRUE(window.mouseButton(23, 22, true));
        ASSERT_TRUE(window.mouseButton(23, 22, false));
        ASSERT_TRUE(host->idleUntil(librarianShowing))
            << "the librarian did not open; " << window.describeTopLevels();
    };

    ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
    ASSERT_TRUE(host->idleUntil([&] { return window.childSize() == Size{750, 200}; }));
    showLibrarian();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The librarian hides by itself whenever it stops being the active window, and the
        // editor that has just opened may take the activation: then the user shows it again.
        if (!librarianShowing())
            showLibrarian();
        host->dispatch(effEditClose);
        EXPECT_TRUE(host->idleUntil([&] { return !librarianShowing(); }))
            << "the librarian stayed on screen without the editor";
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        EXPECT_TRUE(host->idleUntil(librarianShowing))
            << "the librarian did not come back; " << window.describeTopLevels();
    }
    host->dispatch(effEditClose);
    EXPECT_TRUE(host->idleUntil([&] { return !librarianShowing(); }));
}

/** Ends the process with a message when what runs during its life takes longer than the
    limit: a host call that never returns would otherwise stall the whole run silently. */
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::seconds limit)
        : thread(
              [this, what = std::move(what), limit]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!finished.wait_for(lock, limit, [this] { return done; }))
                  {
                      std::fprintf(stderr, "FAILED: %s did not return within %d s\n",
                                   what.c_str(), static_cast<int>(limit.count()));
                      std::fflush(stderr);
                      std::_Exit(1);
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

std::vector<std::uint8_t> nanChunk(std::size_t offset)
{
    std::vector<std::uint8_t> chunk(offset, 0);
    for (std::uint8_t b : {0, 0, 0, 0, 0, 0, 0xF8, 0x7F})
        chunk.push_back(b);
    return chunk;
}

// A NaN in the state once reached the sliders' painting: the editor's idle call then never
// returned, and with the editor closed the next opening never did. Every double of the record
// comes back finite, and the editor opens, idles and closes (the record names no patch: no
// box comes up).
TEST_P(VstEditorTest, ANaNInTheStateHangsNeitherTheEditorNorItsNextOpening)
{
    HostWindow window;
    ASSERT_TRUE(window.isOpen()) << "no X display (run under xvfb-run)";
    host->resume();
    void* parent = window.handle();
    for (std::size_t offset : {0u, 8u, 16u, 24u})
    {
        SCOPED_TRACE(offset);
        const Watchdog watchdog("the editor after a NaN restore", std::chrono::seconds(120));
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, parent), 1);
        host->idle(5);
        host->setChunk(nanChunk(offset), false);
        host->idle(20);
        const std::vector<std::uint8_t> saved = host->getChunk(false);
        ASSERT_EQ(saved.size(), 320u);
        for (std::size_t at = 0; at < 32; at += 8)
            EXPECT_TRUE(std::isfinite(recordDouble(saved, at))) << at;
        host->dispatch(effEditClose);
        host->idle(5);

        host->setChunk(nanChunk(offset), false);
        host->idle(5);
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, parent), 1);
        host->idle(20);
        host->dispatch(effEditClose);
        host->idle(5);
    }
}

// A box of ours is up when the host closes the editor, and again when it closes the instance:
// the box goes with each, the host's calls return and nothing is left on the screen.
TEST_P(VstEditorTest, TheNameDialogGoesWithTheEditorAndTheInstance)
{
    HostWindow window;
    ASSERT_TRUE(window.isOpen()) << "no display (run under xvfb-run)";
    host->resume();
    const auto dialogShowing = [&] { return window.topLevelShowing("Enter Preset Name"); };
    // SAVE PRESET AS, near the window's top right.
    const auto savePresetAs = [&]
    {
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        ASSERT_TRUE(host->idleUntil([&] { return window.childSize() == Size{750, 200}; }));
        ASSERT_TRUE(window.mouseButton(539, 14, true));
        ASSERT_TRUE(window.mouseButton(539, 14, false));
        ASSERT_TRUE(host->idleUntil(dialogShowing))
            << "the name dialog did not open; " << window.describeTopLevels();
    };

    savePresetAs();
    {
        const Watchdog watchdog("closing the editor under a box", std::chrono::seconds(120));
        host->dispatch(effEditClose);
    }
    EXPECT_TRUE(host->idleUntil([&] { return !dialogShowing(); }))
        << "the box outlived the editor";

    savePresetAs();
    {
        const Watchdog watchdog("closing the instance under a box", std::chrono::seconds(120));
        host.reset();
    }
    EXPECT_FALSE(dialogShowing()) << "the box outlived the instance";
}

// A rate or block size the engine refuses leaves the plug-in without an engine, silent; its
// state is still the record, and a restore then is kept and given back.
TEST_P(VstPluginTest, ARefusedRateOrBlockSizeKeepsTheState)
{
    host->resume();
    const int frames = 256;
    std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 0.0f));
    host->sendMidi({{0xB0, 3, 127}});
    host->process(inputs, outputs, frames);

    struct Configuration
    {
        float rate;
        int block;
    };
    const Configuration refused[] = {{0.0f, 512},
                                     {-48000.0f, 512},
                                     {std::numeric_limits<float>::quiet_NaN(), 512},
                                     {std::numeric_limits<float>::infinity(), 512},
                                     {48000.0f, (1 << 20) + 1}};
    for (const Configuration& c : refused)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.block << " frames");
        host->suspend();
        host->dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
        host->dispatch(effSetBlockSize, 0, c.block);
        host->dispatch(effMainsChanged, 0, 1);
        std::vector<std::uint8_t> chunk = host->getChunk(false);
        ASSERT_EQ(chunk.size(), 320u);
        EXPECT_EQ(recordDouble(chunk, 56 + 8 * 3), 1.0);

        const double half = 0.5;
        std::memcpy(chunk.data() + 56 + 8 * 7, &half, sizeof(half));
        host->setChunk(chunk, false);
        EXPECT_EQ(host->getChunk(false), chunk);
        EXPECT_EQ(host->getChunk(true), chunk);
        host->process(inputs, outputs, frames);
        for (const auto& channel : outputs)
            EXPECT_EQ(*std::max_element(channel.begin(), channel.end()), 0.0f);
        // Back to a rate the engine takes, for the next round.
        host->suspend();
        host->resume();
        host->sendMidi({{0xB0, 3, 127}});
        host->process(inputs, outputs, frames);
    }
}

#ifdef QV_VST_FIXTURE_TOOL
namespace fs = std::filesystem;

/** The bank files the librarian state lists, by their full paths (empty while it lists none,
    or is not there yet). */
std::vector<std::string> listedBankPaths(const fs::path& stateFile)
{
    std::ifstream in(stateFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::vector<std::string> paths;
    if (bytes.empty())
        return paths;
    const VLRiffPacker tree(bytes.data(), static_cast<std::int64_t>(bytes.size()), true);
    for (std::int32_t n = 0; tree.isValid() && n < tree.countChildren(makeChunkId("bank")); ++n)
    {
        const VLSmartPtr<VLRiffPacker> path =
            tree.findChild(makeChunkId("bank"), n)->findChild(makeChunkId("path"));
        if (!path.isNull())
            paths.emplace_back(VLString(path).cStr());
    }
    return paths;
}

// A user's machine as it is: the plug-in in a folder of its own with the factory bank and a
// damaged bank beside it, a fresh or unwritable settings folder, a display and a host window.
// Whatever is found there, the instance asks nothing while it starts, and a host may close the
// editor or the instance at any moment.
class VstUserMachineTest : public ::testing::TestWithParam<Variant>
{
protected:
    void SetUp() override
    {
        const fs::path built = pluginFile(GetParam().name);
        ASSERT_FALSE(built.empty());
        char pattern[] = "/tmp/qv-machine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        plugin = root / "plugins" / built.filename();
        const fs::path banks = plugin.parent_path() / "Quorvane";
        fs::create_directories(banks);
        fs::copy_file(built, plugin);
        factory = banks / "QuorvaneFactory.vl_skbank";
        fs::copy_file(built.parent_path() / "Quorvane" / factory.filename(), factory);
        damaged = banks / "Damaged.vl_skbank";
        fs::copy_file(factory, damaged);
        ASSERT_EQ(std::system((std::string(QV_VST_FIXTURE_TOOL) + " --damage " + damaged.string())
                                  .c_str()),
                  0);
        ASSERT_TRUE(window.isOpen()) << "no X display (run under xvfb-run)";
        // A window manager may show windows of its own.
        othersBefore = window.otherWindowsShown();
    }

    void TearDown() override
    {
        host.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    /** A new instance with the settings root given; prepared to play when `resume`. */
    void open(const fs::path& configRoot, bool resume = true)
    {
        host.reset();
        configHome.set(configRoot.string());
        host = std::make_unique<VstTestHost>(plugin.string());
        ASSERT_NE(host->effect(), nullptr) << host->error();
        if (resume)
            host->resume();
    }

    /** Plays `blocks` blocks with a note on, letting the message loop run after each. */
    void play(int blocks)
    {
        std::vector<std::vector<float>> inputs(4, std::vector<float>(256, 0.1f));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(256, 0.0f));
        for (int b = 0; b < blocks; ++b)
        {
            host->sendMidi({{0x90, 60, 100}});
            host->process(inputs, outputs, 256);
            host->idle();
        }
    }

    HostWindow window;
    fs::path root;
    fs::path plugin;
    fs::path factory;
    fs::path damaged;
    ScopedConfigHome configHome;
    int othersBefore = 0;
    std::unique_ptr<VstTestHost> host;
};

// The first run lists the good factory bank and saves the state while a damaged bank lies
// beside it: the damaged one is left out, no box comes up, and the host may close the
// instance right after (before anyone answered anything) or at once.
TEST_P(VstUserMachineTest, ADamagedBankNeverStopsTheFirstRun)
{
    const Watchdog watchdog("the first run beside a damaged bank", std::chrono::seconds(120));
    for (const bool closeAtOnce : {false, true})
    {
        SCOPED_TRACE(closeAtOnce ? "closed at once" : "closed after the scan");
        const fs::path config = root / (closeAtOnce ? "config-at-once" : "config");
        open(config);
        if (closeAtOnce)
        {
            host->idle();
            host.reset();
            continue;
        }
        const fs::path state = config / "Velmora_Quorvane_1" / "Quorvane_Banks.vl_bankmgr";
        std::vector<std::string> listed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (listed.empty() && std::chrono::steady_clock::now() < deadline)
        {
            play(1);
            listed = listedBankPaths(state);
        }
        ASSERT_EQ(listed.size(), 1u) << "the first run did not list the factory bank";
        EXPECT_EQ(fs::path(listed[0]).filename(), factory.filename());
        EXPECT_EQ(window.otherWindowsShown(), othersBefore);
        host.reset();
    }
}

// A settings folder that cannot be made costs no box (neither "Application Permissions
// Failure" nor "Save Bank Librarian State"): the instance loads, plays, opens its editor,
// and the host closes the editor and the instance whenever it likes.
TEST_P(VstUserMachineTest, AnUnwritableSettingsFolderCostsNoBox)
{
    const Watchdog watchdog("an instance without settings", std::chrono::seconds(120));
    // A file where the settings root should be: no folder can be made there, by anyone.
    const fs::path blocked = root / "config-is-a-file";
    std::ofstream(blocked) << "not a folder";
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        open(blocked);
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        play(40);
        EXPECT_EQ(window.otherWindowsShown(), othersBefore);
        if (round == 0)
        {
            host->dispatch(effEditClose);
            host->idle(2);
            ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
            play(5);
            EXPECT_EQ(window.otherWindowsShown(), othersBefore);
        }
        // Round 1 closes the instance with its editor still open.
        host.reset();
    }
    EXPECT_TRUE(fs::is_regular_file(blocked));
}

#endif // QV_VST_FIXTURE_TOOL

std::vector<Variant> builtVariants()
{
    std::vector<Variant> built;
    for (const Variant& variant : variants)
        if (!pluginFile(variant.name).empty())
            built.push_back(variant);
    return built;
}

TEST(VstPluginFiles, EveryBuiltFileIsADeliverableAndBothVariantsAreBuilt)
{
    const std::string list = QV_VST_PLUGIN_FILES;
    const std::size_t files =
        static_cast<std::size_t>(std::count(list.begin(), list.end(), ':')) + 1;
    const std::vector<Variant> built = builtVariants();
    EXPECT_EQ(built.size(), files) << list;
    ASSERT_EQ(built.size(), 2u) << list;
    EXPECT_TRUE(built[0].synth);
    EXPECT_FALSE(built[1].synth);
}

INSTANTIATE_TEST_SUITE_P(Variants, VstPluginTest, ::testing::ValuesIn(builtVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info)
                         { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Variants, VstEditorTest, ::testing::ValuesIn(builtVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info)
                         { return std::string(info.param.name); });
#ifdef QV_VST_FIXTURE_TOOL
INSTANTIATE_TEST_SUITE_P(Variants, VstPatchTest, ::testing::ValuesIn(builtVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info)
                         { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Variants, VstUserMachineTest, ::testing::ValuesIn(builtVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info)
                         { return std::string(info.param.name); });
#endif

} // namespace
} // namespace velmora::test
