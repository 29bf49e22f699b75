// Every patch of the factory bank, loaded through each built plug-in in our VST host as a user
// gets it: the first run of a new instance lists the bank that lies below the plug-in's folder,
// the host hands over a state record that names a slot of it, the patch's named parameters
// become the host's parameters, keys of the on-screen keyboard play it, and it sounds.

// The Windows trees make no factory bank (its generator runs at build time), and their host
// test runs without these cases.
#if !defined(_WIN32)

#include "VstTestHost.h"

#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"
#include "network/operators/VLOpOutput.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <gtest/gtest.h>

#include "tests/vsthost/VstHostPlatform.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 512;
// Editor layout: the on-screen keyboard's strip along the bottom of the 750 x 200 editor.
constexpr int kKeyX = 420;
constexpr int kKeyY = 192;

/** The non-empty parameter names of a built patch, in parameter order: the host's
    parameters 0, 1, ... once the patch is loaded. */
std::vector<std::string> hostParameterNames(const QuorvaneFactoryPatch& patch)
{
    std::vector<std::string> names;
    const VLSmartPtr<VLRiffPacker> tree = patch.build();
    const VLSmartPtr<VLRiffPacker> list = tree->findChild(makeChunkId("vana"));
    for (std::int32_t i = 0; !list.isNull() && i < list->countChildren(makeChunkId("name")); ++i)
    {
        const VLString name(list->findChild(makeChunkId("name"), i));
        if (name.length() > 0)
            names.emplace_back(name.cStr());
    }
    return names;
}

std::vector<std::uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** The identity under which the librarian lists its first bank, from its state file. */
std::vector<std::uint8_t> firstBankIdentity(const fs::path& configRoot)
{
    const std::vector<std::uint8_t> bytes =
        readFile(configRoot / "Velmora_Quorvane_1" / "Quorvane_Banks.vl_bankmgr");
    if (bytes.empty())
        return {};
    const VLRiffPacker tree(bytes.data(), static_cast<std::int64_t>(bytes.size()), true);
    const VLSmartPtr<VLRiffPacker> bank = tree.findChild(makeChunkId("bank"));
    const VLSmartPtr<VLRiffPacker> uuid =
        bank.isNull() ? bank : bank->findChild(makeChunkId("uuid"));
    const VLSmartPtr<VLRiffPacker> leaf =
        uuid.isNull() ? uuid : uuid->findChild(makeChunkId("uuid"));
    if (!tree.isValid() || leaf.isNull() || leaf->getPayloadLength() < 16)
        return {};
    return {leaf->getPayload(), leaf->getPayload() + 16};
}

/** What a stretch of output sounds like: level, and how busy it is. */
struct Sound
{
    bool finite = true;
    double rms = 0.0;
    /** Level of the sample-to-sample differences: rises with brightness and pitch. */
    double edge = 0.0;

    bool differsFrom(const Sound& other) const
    {
        auto apart = [](double a, double b)
        { return std::abs(a - b) > 0.05 * std::max(std::abs(a), std::abs(b)); };
        return apart(rms, other.rms) || apart(edge, other.edge);
    }
};

class FactoryBankTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        const std::string plugin = builtPluginFile(GetParam());
        ASSERT_FALSE(plugin.empty());
        // The bank lies below the plug-in's folder, as the install puts it.
        ASSERT_TRUE(fs::exists(fs::path(plugin).parent_path() / "Quorvane" /
                               QuorvaneFactoryBank::fileName));
        ASSERT_TRUE(window.isOpen()) << "no X display (run under xvfb-run)";

        // A new user: no settings yet, so the instance's first run lists the bank.
        configRoot = fs::temp_directory_path() /
                     ("qv-factory-" + GetParam() + "-" + std::to_string(::getpid()));
        fs::remove_all(configRoot);
        fs::create_directories(configRoot);
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            previousConfig = previous;
        ::setenv("XDG_CONFIG_HOME", configRoot.c_str(), 1);

        // The first instance makes the settings and lists the bank; later ones find it there.
        openInstance();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (bank.empty() && Clock::now() < deadline)
        {
            render(1);
            bank = firstBankIdentity(configRoot);
        }
        ASSERT_EQ(bank.size(), 16u) << "the first run did not list the factory bank";
    }

    /** A new instance, prepared to play, its editor open in our window. */
    void openInstance()
    {
        closeInstance();
        host = std::make_unique<VstTestHost>(builtPluginFile(GetParam()));
        ASSERT_NE(host->effect(), nullptr) << host->error();
        host->resume();
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
    }

    void closeInstance()
    {
        if (host != nullptr && host->effect() != nullptr)
            host->dispatch(effEditClose);
        host.reset();
    }

    void TearDown() override
    {
        closeInstance();
        if (previousConfig.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(configRoot, ignored);
    }

    /** Renders `blocks` host blocks with a 220 Hz sawtooth at every input, letting the plug-in's
        message loop run between them; what came out when `sound` is given. */
    void render(int blocks, Sound* sound = nullptr)
    {
        std::vector<std::vector<float>> inputs(4, std::vector<float>(kFrames));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(kFrames));
        double sum = 0.0;
        double edges = 0.0;
        long count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            // A sawtooth: rich enough in harmonics that filters and vowels change it.
            for (auto& channel : inputs)
                for (int i = 0; i < kFrames; ++i)
                {
                    const double cycles = 220.0 * double(phase + i) / 48000.0;
                    channel[static_cast<size_t>(i)] =
                        static_cast<float>(0.3 * (2.0 * (cycles - std::floor(cycles)) - 1.0));
                }
            phase += kFrames;
            host->process(inputs, outputs, kFrames);
            host->idle();
            if (sound == nullptr)
                continue;
            for (const auto& channel : outputs)
                for (int i = 0; i < kFrames; ++i)
                {
                    const double x = channel[static_cast<size_t>(i)];
                    sound->finite = sound->finite && std::isfinite(x);
                    sum += x * x;
                    if (i > 0)
                    {
                        const double d = x - channel[static_cast<size_t>(i - 1)];
                        edges += d * d;
                    }
                    ++count;
                }
        }
        if (sound != nullptr && count > 0)
        {
            sound->rms = std::sqrt(sum / double(count));
            sound->edge = std::sqrt(edges / double(count));
        }
    }

    /** Loads slot `slot` of the factory bank through a state record; true once the host sees
        the patch's parameters. */
    bool loadSlot(int slot, const std::vector<std::string>& names)
    {
        const std::vector<std::uint8_t> record = slotRecord(slot);
        if (record.empty())
            return false;
        host->setChunk(record, true);
        return waitForNames(names);
    }

    /** The instance's state record, naming slot `slot` of the factory bank; empty when the
        instance gave no record. */
    std::vector<std::uint8_t> slotRecord(int slot)
    {
        std::vector<std::uint8_t> record = host->getChunk(false);
        if (record.size() != 320u)
            return {};
        // A record carries the output stage's settings, which a patch from a bank brings with
        // it: those of a new Output operator, as every factory patch has.
        VLRenderEngineAttributes attributes;
        const VLOpOutput output(&attributes);
        const double stage[] = {output.getCompressorThreshold(), output.getCompressorRollOff(),
                                output.getPreCompressionVolume()};
        std::memcpy(record.data(), stage, sizeof(stage));
        std::memcpy(record.data() + 32, bank.data(), 16);
        const std::int32_t index = slot;
        std::memcpy(record.data() + 48, &index, sizeof(index));
        return record;
    }

    /** Renders until the host sees the names as the instance's parameters; false when they
        do not come. */
    bool waitForNames(const std::vector<std::string>& names)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline)
        {
            render(1);
            bool named = true;
            for (size_t k = 0; k < names.size(); ++k)
            {
                // Hosts get as much of the name as their field holds.
                const std::string shown = host->text(effGetParamName, static_cast<int>(k));
                named = named && !shown.empty() && names[k].compare(0, shown.size(), shown) == 0;
            }
            if (named)
                return true;
        }
        return false;
    }

    void setParameters(size_t count, float value)
    {
        for (size_t k = 0; k < count; ++k)
            host->effect()->setParameter(host->effect(), static_cast<int>(k), value);
    }

    /** Holds a key of the on-screen keyboard down until the patch sounds. The click reaches
        the plug-in through the display server and its message loop, which take their time on
        a busy machine, so the note is waited for; a click that lands while a patch is still
        switching in is lost, as it would be for a player, who plays the key again. */
    void pressKey()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (;;)
        {
            EXPECT_TRUE(window.mouseButton(kKeyX, kKeyY, true));
            const auto retry = std::min(deadline, Clock::now() + std::chrono::seconds(2));
            Sound block;
            do
                render(1, &block);
            while (block.rms < 1e-4 && Clock::now() < retry);
            if (block.rms >= 1e-4 || Clock::now() >= deadline)
                return;
            EXPECT_TRUE(window.mouseButton(kKeyX, kKeyY, false));
            render(1);
        }
    }

    /** Renders until the instance sounds: the patch the host sees named switches in on the
        plug-in's own threads, which a busy machine may starve for a while. */
    void awaitSound()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        Sound block;
        do
            render(1, &block);
        while (block.rms < 1e-4 && Clock::now() < deadline);
    }

    /** Plays (a key held on the on-screen keyboard when the patch takes notes) and listens. */
    Sound listen(bool notes)
    {
        if (notes)
            pressKey();
        else
            awaitSound();
        // Filters glide to new settings over about a second; a held note is heard at once.
        render(notes ? 10 : 150);
        Sound sound;
        render(30, &sound);
        if (notes)
        {
            EXPECT_TRUE(window.mouseButton(kKeyX, kKeyY, false));
            // Let the note die away before the next one.
            render(120);
        }
        return sound;
    }

    HostWindow window;
    std::unique_ptr<VstTestHost> host;
    fs::path configRoot;
    std::string previousConfig;
    std::vector<std::uint8_t> bank;
    long phase = 0;
};

TEST_P(FactoryBankTest, EveryPatchSoundsAndItsHostParametersMoveIt)
{
    const auto& patches = quorvaneFactoryPatches();
    ASSERT_GE(patches.size(), 12u);
    for (size_t slot = 0; slot < patches.size(); ++slot)
    {
        const QuorvaneFactoryPatch& patch = patches[slot];
        SCOPED_TRACE(patch.name);
        const std::vector<std::string> names = hostParameterNames(patch);
        ASSERT_FALSE(names.empty()) << "a factory patch names its parameters";
        // As a user picks a patch for a new track.
        openInstance();
        ASSERT_TRUE(loadSlot(static_cast<int>(slot), names));

        setParameters(names.size(), 0.0f);
        const Sound at0 = listen(patch.takesNotes);
        EXPECT_TRUE(at0.finite);
        EXPECT_GT(at0.rms, 1e-3) << "silent";

        setParameters(names.size(), 1.0f);
        const Sound at1 = listen(patch.takesNotes);
        EXPECT_TRUE(at1.finite);
        EXPECT_GT(at1.rms, 1e-3) << "silent with its parameters up";
        EXPECT_TRUE(at1.differsFrom(at0))
            << "rms " << at0.rms << " -> " << at1.rms << ", edge " << at0.edge << " -> "
            << at1.edge;
    }
}

// A patch that takes notes is silent until a key is played, whichever road brought it in and
// whatever the host does after: its first voice must not take the part's own start for a key.
// Notes from the host do not play the instrument, and its controllers keep moving the
// parameters on every road.
TEST_P(FactoryBankTest, AKeyedPatchWaitsForKeysOnEveryRoad)
{
    enum class After
    {
        nothing,
        prepareAgain,
        newRateAndBlock,
        programChange
    };
    struct Road
    {
        const char* name;
        bool beforePrepare;
        bool program;
        After after;
    };
    const Road roads[] = {
        {"program record", false, true, After::nothing},
        {"whole state", false, false, After::nothing},
        {"whole state before the first prepare", true, false, After::nothing},
        {"program record, then suspend and resume", false, true, After::prepareAgain},
        {"whole state, then a new rate and block size", false, false, After::newRateAndBlock},
        {"program record, then a program change", false, true, After::programChange},
    };
    const auto& patches = quorvaneFactoryPatches();
    const QuorvaneFactoryPatch& keys = patches.front();
    ASSERT_TRUE(keys.takesNotes);
    const std::vector<std::string> names = hostParameterNames(keys);
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        closeInstance();
        host = std::make_unique<VstTestHost>(builtPluginFile(GetParam()));
        ASSERT_NE(host->effect(), nullptr) << host->error();
        if (!road.beforePrepare)
            host->resume();
        host->setChunk(slotRecord(0), road.program);
        if (road.beforePrepare)
            host->resume();
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window.handle()), 1);
        ASSERT_TRUE(waitForNames(names));
        switch (road.after)
        {
        case After::nothing:
            break;
        case After::prepareAgain:
            host->suspend();
            host->resume();
            break;
        case After::newRateAndBlock:
            host->suspend();
            host->resume(44100.0, 256);
            break;
        case After::programChange:
            host->dispatch(effSetProgram, 0, 0);
            break;
        }

        host->sendMidi({{0x90, 60, 100}});
        Sound quiet;
        render(30, &quiet);
        EXPECT_LT(quiet.rms, 1e-4) << "sounds with no key held";

        // Controller k moves parameter k on every channel by default.
        host->effect()->setParameter(host->effect(), 0, 0.0f);
        host->sendMidi({{0xB3, 0, 127}});
        render(1);
        EXPECT_EQ(host->effect()->getParameter(host->effect(), 0), 1.0f);

        const Sound played = listen(true);
        EXPECT_GT(played.rms, 1e-3) << "a key does not play it";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, FactoryBankTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif
