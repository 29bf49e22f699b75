// Every built plug-in, loaded by our own VST 2.4 host as a host would load it.

#include "VstTestHost.h"

#include <gtest/gtest.h>

// After GoogleTest: X11 defines names GoogleTest uses.
#include "HostWindow.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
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

TEST_P(VstPluginTest, RendersSilenceWithoutAPatchAndTakesMidi)
{
    host->resume();
    const int frames = 300;
    std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.5f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 7.0f));
    for (int block = 0; block < 4; ++block)
    {
        // Controller, note and pitch-bend bytes arrive before each block.
        host->sendMidi({{0xB0, 0x01, 0x40}, {0x90, 60, 100}, {0xE3, 0x00, 0x40}});
        host->process(inputs, outputs, block == 2 ? 0 : frames);
        for (const auto& channel : outputs)
            for (float sample : channel)
                ASSERT_EQ(sample, 0.0f) << "block " << block;
    }
    // The host's input buffers are the host's: the plug-in leaves them alone.
    for (const auto& channel : inputs)
        for (float sample : channel)
            ASSERT_EQ(sample, 0.5f);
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
    // Before the first prepare there is no state to give.
    EXPECT_TRUE(host->getChunk(false).empty());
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

TEST_P(VstPluginTest, EditorOpensInTheHostsWindowClosesAndReopens)
{
    HostWindow window;
    ASSERT_TRUE(window.isOpen()) << "no X display (run under xvfb-run)";
    host->resume();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ERect* rect = nullptr;
        ASSERT_NE(host->dispatch(effEditGetRect, 0, 0, &rect), 0);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 750);
        EXPECT_EQ(rect->bottom - rect->top, 200);

        ASSERT_EQ(
            host->dispatch(effEditOpen, 0, 0,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.handle()))),
            1);
        Size size{0, 0};
        for (int attempt = 0; attempt < 100 && size != Size{750, 200}; ++attempt)
        {
            host->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            size = window.childSize();
        }
        EXPECT_EQ(size, (Size{750, 200}));

        host->dispatch(effEditClose);
        host->idle(5);
        EXPECT_EQ(window.childSize(), (Size{0, 0}));
    }
}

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

} // namespace
} // namespace velmora::test
