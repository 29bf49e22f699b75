#pragma once
// A host's audio thread: blocks of VstTestHost::blockSize frames handed to the plug-in from a
// thread of its own, paced by the clock as a sound card paces them (512 frames at 48 kHz, one
// block every 10.7 ms), whether or not anything sounds, as every host plays while its
// transport stands. The input is silent; the output's level is kept for the case to read.

#include "VstTestHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora::test
{

class VstPacedAudio
{
public:
    /** Starts the thread; the host must be resumed and outlive this object. */
    explicit VstPacedAudio(VstTestHost& hostToPlay) : host(hostToPlay), thread([this] { run(); })
    {
    }
    ~VstPacedAudio()
    {
        stopping.store(true);
        thread.join();
    }
    VstPacedAudio(const VstPacedAudio&) = delete;
    VstPacedAudio& operator=(const VstPacedAudio&) = delete;

    /** The largest output sample of the last block, either channel. Any thread. */
    float outputLevel() const { return level.load(); }
    /** How many blocks were played so far. Any thread. */
    long long blocks() const { return played.load(); }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<std::vector<float>> inputs(4, std::vector<float>(VstTestHost::blockSize));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(VstTestHost::blockSize));
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(VstTestHost::blockSize / VstTestHost::sampleRate));
        auto due = Clock::now();
        while (!stopping.load())
        {
            for (auto& channel : inputs)
                std::fill(channel.begin(), channel.end(), 0.0f);
            host.process(inputs, outputs, VstTestHost::blockSize);
            float peak = 0.0f;
            for (const auto& channel : outputs)
                for (const float sample : channel)
                    peak = std::max(peak, std::fabs(sample));
            level.store(peak);
            played.fetch_add(1);
            // A late block is made up at once, as a card's buffer that ran low asks for it.
            due += period;
            std::this_thread::sleep_until(due);
        }
    }

    VstTestHost& host;
    std::atomic<bool> stopping{false};
    std::atomic<float> level{0.0f};
    std::atomic<long long> played{0};
    std::thread thread;
};

} // namespace velmora::test
