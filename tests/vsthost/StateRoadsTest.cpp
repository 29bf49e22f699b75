// A state record restores the same sound on every road a host takes: restored before the
// first resume or after it, onto the patch already playing, or from a host thread while the
// test's thread runs the plug-in's message loop. The record's compressor fields decide the
// level: 0 in them (what a new instance writes) leaves the patch's own values; values set
// are applied.

#include "VstTestHost.h"

#include "tests/vsthost/VstFixtureRoot.h"
#include "tests/vsthost/VstStateRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef QV_VST_FIXTURE_TOOL

namespace velmora::test
{
namespace
{

struct Compressor
{
    double threshold;
    double rollOff;
    double preCompression;
};

enum class Road
{
    beforeResume,
    afterResume,
    ontoPlayingPatch,
    hostThread
};

const char* roadName(Road road)
{
    switch (road)
    {
    case Road::beforeResume:
        return "before the first resume";
    case Road::afterResume:
        return "after the first resume";
    case Road::ontoPlayingPatch:
        return "onto the playing patch";
    case Road::hostThread:
        return "from a host thread";
    }
    return "";
}

// The fixture's patch plays input 1 through its Output operator.
class StateRoadsTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<VstFixtureRoot>();
        ASSERT_TRUE(fixture->isMade());
    }

    void TearDown() override
    {
        host.reset();
        fixture.reset();
    }

    /** A record of the fixture's patch at full volume, with the compressor fields given. */
    std::vector<std::uint8_t> record(const Compressor& c) const
    {
        std::vector<std::uint8_t> bytes = slotRecord(fixture->bankUuid().data());
        putRecordField(bytes, 0, c.threshold);
        putRecordField(bytes, 8, c.rollOff);
        putRecordField(bytes, 16, c.preCompression);
        return bytes;
    }

    static double recordDouble(const std::vector<std::uint8_t>& bytes, std::size_t offset)
    {
        double value = 0.0;
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
        return value;
    }

    /** The peak of output 1 over one host block of a 1 kHz sine at 0.5 on inputs 1 and 2,
        the plug-in's message loop run after it. */
    float playBlock()
    {
        constexpr int frames = VstTestHost::blockSize;
        std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.0f));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 0.0f));
        for (int i = 0; i < frames; ++i)
            inputs[0][i] = inputs[1][i] = static_cast<float>(
                0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(phase++) /
                               VstTestHost::sampleRate));
        host->process(inputs, outputs, frames);
        host->idle();
        float peak = 0.0f;
        for (float x : outputs[0])
            peak = std::max(peak, std::abs(x));
        return peak;
    }

    /** Plays until the level holds for half a second (the patch the record names plays and
        the window has followed), and returns it; -1 when it did not settle in time. */
    float settledLevel()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const int steadyBlocks =
            static_cast<int>(VstTestHost::sampleRate / 2) / VstTestHost::blockSize;
        float held = -1.0f;
        int steady = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const float peak = playBlock();
            if (peak > 0.01f && std::abs(peak - held) <= 0.002f * held)
            {
                if (++steady >= steadyBlocks)
                    return held;
            }
            else
            {
                held = peak;
                steady = 0;
            }
        }
        return -1.0f;
    }

    /** A new instance of the plug-in under test. */
    void newInstance()
    {
        host.reset();
        host = std::make_unique<VstTestHost>(builtPluginFile(GetParam()));
        ASSERT_NE(host->effect(), nullptr) << host->error();
    }

    /** Restores the record on the road, on an instance made for it; the instance then plays
        until it has settled. */
    float restoreOnRoad(Road road, const std::vector<std::uint8_t>& bytes,
                        const std::vector<std::uint8_t>& playingFirst)
    {
        newInstance();
        if (host->effect() == nullptr)
            return -1.0f;
        switch (road)
        {
        case Road::beforeResume:
            host->setChunk(bytes, false);
            host->resume();
            break;
        case Road::afterResume:
            host->resume();
            host->setChunk(bytes, false);
            break;
        case Road::ontoPlayingPatch:
        case Road::hostThread:
        {
            host->resume();
            host->setChunk(playingFirst, false);
            if (settledLevel() < 0.0f)
                return -1.0f;
            if (road == Road::ontoPlayingPatch)
            {
                host->setChunk(bytes, false);
            }
            else
            {
                std::thread other([&] { host->setChunk(bytes, false); });
                other.join();
            }
            break;
        }
        }
        return settledLevel();
    }

    std::unique_ptr<VstFixtureRoot> fixture;
    std::unique_ptr<VstTestHost> host;
    long phase = 0;
};

TEST_P(StateRoadsTest, ARecordPlaysAtTheSameLevelOnEveryRoad)
{
    const std::vector<std::uint8_t> noSetting = record({0.0, 0.0, 0.0});
    const std::vector<std::uint8_t> setting = record({0.9, 1.0, 0.25});
    const Road roads[] = {Road::beforeResume, Road::afterResume, Road::ontoPlayingPatch,
                          Road::hostThread};

    // The patch's own level: a new instance that restores a record without a setting.
    newInstance();
    host->resume();
    host->setChunk(noSetting, false);
    const float own = settledLevel();
    ASSERT_GT(own, 0.3f) << "the patch plays the input at its own level";
    const std::vector<std::uint8_t> ownRecord = host->getChunk(false);
    ASSERT_EQ(ownRecord.size(), 320u);
    ASSERT_NE(recordDouble(ownRecord, 16), 0.0) << "the patch's own pre-compression volume";

    const struct
    {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        const std::vector<std::uint8_t>& playingFirst;
        float level;
        /** The compressor fields a host then saves. */
        const std::vector<std::uint8_t>& saves;
    } cases[] = {
        {"no setting", noSetting, setting, own, ownRecord},
        {"a setting", setting, noSetting, 0.5f * 0.25f, setting},
    };
    for (const auto& c : cases)
        for (Road road : roads)
            for (int round = 0; round < 3; ++round)
            {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", " << roadName(road) << ", round " << round);
                EXPECT_NEAR(restoreOnRoad(road, c.bytes, c.playingFirst), c.level, c.level * 0.02f);
                // What plays is what a host saves again.
                const std::vector<std::uint8_t> saved = host->getChunk(false);
                ASSERT_EQ(saved.size(), 320u);
                for (std::size_t offset : {0u, 8u, 16u})
                    EXPECT_NEAR(recordDouble(saved, offset), recordDouble(c.saves, offset), 1e-6)
                        << "compressor field at " << offset;
            }
}

INSTANTIATE_TEST_SUITE_P(Variants, StateRoadsTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif // QV_VST_FIXTURE_TOOL
