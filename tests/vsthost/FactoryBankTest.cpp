// Every patch of the factory bank, loaded through each built plug-in in our VST host as a user
// gets it: the first run of a new instance lists the bank that lies below the plug-in's folder,
// the host hands over a state record that names a slot of it, the patch's named parameters
// become the host's parameters, keys of the on-screen keyboard play it, and it sounds.

// The Windows trees make no factory bank (its generator runs at build time), and their host
// test runs without these cases.
#if !defined(_WIN32)

#include "VstTestHost.h"

#include "engine/VLPolyPatch.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <gtest/gtest.h>

#include "tests/vsthost/VstFactoryBank.h"
#include "tests/vsthost/VstHostPlatform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

/** The output stage (compressor threshold, roll-off, pre-compression volume) that the patch's
    Output operator brings: what the part takes on when a user picks the patch, and what a
    host then keeps in its state record. */
std::array<double, 3> outputStage(const QuorvaneFactoryPatch& patch)
{
    VLRenderEngineAttributes attributes;
    registerOperatorKinds(attributes);
    VLPolyPatch voice(&attributes);
    const VLOpOutput fresh(&attributes);
    std::array<double, 3> stage = {fresh.getCompressorThreshold(), fresh.getCompressorRollOff(),
                                   fresh.getPreCompressionVolume()};
    if (voice.loadPatchRiff(patch.build(), 0) == 1)
        if (const auto* output =
                dynamic_cast<const VLOpOutput*>(voice.getNode(0, voice.findOutputOperator(0))))
            stage = {output->getCompressorThreshold(), output->getCompressorRollOff(),
                     output->getPreCompressionVolume()};
    return stage;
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
        config = std::make_unique<ScratchConfigRoot>("qv-factory-" + GetParam() + "-" +
                                                     std::to_string(::getpid()));
        configRoot = config->path();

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
        config.reset();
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
        // it.
        const std::array<double, 3> stage =
            outputStage(quorvaneFactoryPatches()[static_cast<size_t>(slot)]);
        std::memcpy(record.data(), stage.data(), sizeof(double) * stage.size());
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

    /** Plays `frames` samples of `input` (frame number to sample, the same at every input
        channel) through the instance, letting its message loop run between host blocks;
        returns what came out of the first output channel. */
    std::vector<double> play(const std::function<double(long)>& input, long frames)
    {
        std::vector<std::vector<float>> inputs(4, std::vector<float>(kFrames));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(kFrames));
        std::vector<double> result;
        result.reserve(static_cast<size_t>(frames));
        for (long start = 0; start < frames; start += kFrames)
        {
            for (int i = 0; i < kFrames; ++i)
            {
                const float x = static_cast<float>(input(start + i));
                for (auto& channel : inputs)
                    channel[static_cast<size_t>(i)] = x;
            }
            host->process(inputs, outputs, kFrames);
            host->idle();
            for (int i = 0; i < kFrames && start + i < frames; ++i)
                result.push_back(outputs[0][static_cast<size_t>(i)]);
        }
        return result;
    }

    /** A new instance playing the factory effect of that name, its parameters at `values`;
        false when the patch did not come. */
    bool openEffect(const std::string& name, const std::vector<float>& values)
    {
        const int slot = slotNamed(name);
        if (slot < 0)
            return false;
        const QuorvaneFactoryPatch& patch = quorvaneFactoryPatches()[static_cast<size_t>(slot)];
        openInstance();
        if (!loadSlot(slot, hostParameterNames(patch)))
            return false;
        for (size_t k = 0; k < values.size(); ++k)
            host->effect()->setParameter(host->effect(), static_cast<int>(k), values[k]);
        return true;
    }

    HostWindow window;
    std::unique_ptr<VstTestHost> host;
    std::unique_ptr<ScratchConfigRoot> config;
    fs::path configRoot;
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
        EXPECT_TRUE(at1.differsFrom(at0)) << "rms " << at0.rms << " -> " << at1.rms << ", edge "
                                          << at0.edge << " -> " << at1.edge;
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

// The factory effects measured as a host hears them: each patch loaded through a state record
// that names its slot, audio in, audio out. The variants play the same patches; the effect
// variant stands for both.

constexpr double kRate = VstTestHost::sampleRate;

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

double rms(const std::vector<double>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// An impulse comes out as itself and one echo at the set time, nothing else: no second copy
// an internal block (256 frames) after either.
TEST_P(FactoryBankTest, EchoGivesTheInputAndOneEchoAtItsTime)
{
    if (!isEffectVariant(GetParam()))
        GTEST_SKIP() << "measured through the effect variant";
    const float level = 0.5f;
    for (const float time : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(time);
        ASSERT_TRUE(openEffect("Echo", {time, level}));
        // "Time": 0.3 s to a second, in whole frames of the delay.
        const long delay = std::lround(std::ceil(kRate * (0.3 + 0.7 * double(time)) - 1e-6));
        // Silence that outlasts the longest echo, then one click.
        const long before = long(kRate * 1.2);
        const std::vector<double> out =
            play([&](long n) { return n == before ? 0.3 : 0.0; }, before + delay + 4096);
        const std::vector<double> heard(out.begin() + before, out.end());
        size_t direct = 0;
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::abs(heard[i]) > std::abs(heard[direct]))
                direct = i;
        const double peak = std::abs(heard[direct]);
        ASSERT_GT(peak, 0.1) << "the click does not come through";
        ASSERT_LT(direct, 1024u) << "the click comes out late";

        auto loudest = [&](size_t from, size_t to)
        {
            double m = 0.0;
            for (size_t i = from; i < std::min(to, heard.size()); ++i)
                m = std::max(m, std::abs(heard[i]));
            return m;
        };
        const size_t echo = direct + static_cast<size_t>(delay);
        const double echoLevel = loudest(echo - 2, echo + 3);
        EXPECT_GT(echoLevel, 0.25 * peak) << "no echo at the set time";
        // Everything else stays near silence (a DC blocker's faint tail at most).
        double stray = 0.0;
        size_t strayAt = 0;
        for (size_t i = 0; i < heard.size(); ++i)
        {
            const bool expected =
                (i + 2 >= direct && i <= direct + 2) || (i + 2 >= echo && i <= echo + 2);
            if (!expected && std::abs(heard[i]) > stray)
            {
                stray = std::abs(heard[i]);
                strayAt = i;
            }
        }
        EXPECT_LT(stray, 0.02 * peak)
            << "a further copy " << long(strayAt) - long(direct) << " frames after the click";
        std::printf(
            "Echo time %.2f: delay %ld frames; echo/direct %.3f; one block after the "
            "direct sound %.4f, after the echo %.4f; largest stray %.4f at %+ld\n",
            double(time), delay, echoLevel / peak, loudest(direct + 254, direct + 259) / peak,
            loudest(echo + 254, echo + 259) / peak, stray / peak, long(strayAt) - long(direct));
    }
}

// Volume boost at 0 passes the input unchanged, loud or soft; turned up it raises the level
// steadily to twice (+6 dB), the same at every frequency (no comb).
TEST_P(FactoryBankTest, CleanPassesTheInputAndItsBoostRaisesTheLevel)
{
    if (!isEffectVariant(GetParam()))
        GTEST_SKIP() << "measured through the effect variant";
    auto gainOf = [&](double frequency, double amplitude, double* peakOut)
    {
        const long settle = long(kRate * 0.3);
        const std::vector<double> out =
            play([&](long n)
                 { return amplitude * std::sin(2.0 * M_PI * frequency * double(n) / kRate); },
                 settle + long(kRate * 0.5));
        if (peakOut != nullptr)
        {
            *peakOut = 0.0;
            for (size_t i = size_t(settle); i < out.size(); ++i)
                *peakOut = std::max(*peakOut, std::abs(out[i]));
        }
        return decibels(rms(out, size_t(settle)) / (amplitude / std::sqrt(2.0)));
    };
    // 440 Hz, and 468.75 Hz, where a copy one internal block late would cancel.
    const double soft = 0.1; // -20 dBFS
    double previous = -100.0;
    for (const float boost : {0.0f, 0.26f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(boost);
        ASSERT_TRUE(openEffect("Clean", {boost}));
        const double at440 = gainOf(440.0, soft, nullptr);
        const double at469 = gainOf(468.75, soft, nullptr);
        std::printf("Clean boost %.2f: %+.3f dB at 440 Hz, %+.3f dB at 468.75 Hz\n", double(boost),
                    at440, at469);
        EXPECT_NEAR(at469, at440, 0.1) << "the level depends on the frequency";
        if (boost == 0.0f)
        {
            EXPECT_NEAR(at440, 0.0, 0.1);
            double peak = 0.0;
            const double loud = gainOf(440.0, 0.8, &peak);
            std::printf("Clean boost 0: a sine peaking at 0.8 comes out peaking at %.4f "
                        "(%+.3f dB)\n",
                        peak, loud);
            EXPECT_NEAR(decibels(peak / 0.8), 0.0, 0.1);
        }
        else
        {
            EXPECT_GT(at440, previous + 0.5) << "the boost does not raise the level";
        }
        previous = at440;
    }
    EXPECT_NEAR(previous, 6.0, 0.5) << "full boost is not twice as loud";
}

// At full depth the band's centre moves by at least an octave within every period of the
// sweep, at the slowest rate, the fastest and one between. The input is a comb of steady
// tones a third of an octave apart; the band's centre over a short window is the
// power-weighted mean of the tones' pitches (in octaves) as they come out.
TEST_P(FactoryBankTest, FilterSweepMovesTheBandAnOctaveInEveryPeriod)
{
    if (!isEffectVariant(GetParam()))
        GTEST_SKIP() << "measured through the effect variant";
    constexpr int kTones = 25;
    constexpr int kWindow = 16384;
    constexpr long kHop = 4800;
    std::array<double, kTones> frequencies{};
    std::array<double, kTones> phases{};
    for (int k = 0; k < kTones; ++k)
    {
        frequencies[size_t(k)] = 60.0 * std::pow(2.0, double(k) / 3.0);
        // Spread phases keep the comb's peak low.
        phases[size_t(k)] = 2.0 * M_PI * std::fmod(double(k * k) * 0.618034, 1.0);
    }
    auto comb = [&](long n)
    {
        double x = 0.0;
        for (int k = 0; k < kTones; ++k)
            x += 0.02 * std::sin(2.0 * M_PI * frequencies[size_t(k)] * double(n) / kRate +
                                 phases[size_t(k)]);
        return x;
    };
    std::vector<double> window(kWindow);
    for (int i = 0; i < kWindow; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kWindow));
    auto centre = [&](const std::vector<double>& out, size_t at)
    {
        double weighted = 0.0;
        double total = 0.0;
        for (int k = 0; k < kTones; ++k)
        {
            const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequencies[size_t(k)] / kRate);
            double s1 = 0.0;
            double s2 = 0.0;
            for (int i = 0; i < kWindow; ++i)
            {
                const double s0 = out[at + size_t(i)] * window[size_t(i)] + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            weighted += power * std::log2(frequencies[size_t(k)]);
            total += power;
        }
        return weighted / total;
    };

    // The Rate knob runs the sweep once in 20 s at 0 and once in 4 s at 1.
    for (const float rate : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(rate);
        const double period = 1.0 / (0.05 + 0.2 * double(rate));
        const int periods = rate == 0.0f ? 1 : 2;
        // Centre at its lowest, Depth full; the filter glides into its new sweep first.
        ASSERT_TRUE(openEffect("Filter Sweep", {0.0f, 1.0f, rate}));
        const long settle = long(kRate * 4.0);
        const long span = long(kRate * period);
        const std::vector<double> out = play(comb, settle + periods * span + kWindow);
        double least = 100.0;
        for (int p = 0; p < periods; ++p)
        {
            double low = 100.0;
            double high = -100.0;
            for (long at = settle + p * span; at + kWindow / 2 < settle + (p + 1) * span;
                 at += kHop)
            {
                const double c = centre(out, size_t(at));
                low = std::min(low, c);
                high = std::max(high, c);
            }
            least = std::min(least, high - low);
            std::printf("Filter Sweep rate %.2f: period %.1f s, the centre moves %.2f octaves "
                        "(%.0f Hz to %.0f Hz)\n",
                        double(rate), period, high - low, std::pow(2.0, low), std::pow(2.0, high));
        }
        EXPECT_GE(least, 1.0) << "the band moves less than an octave in a period";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, FactoryBankTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif
