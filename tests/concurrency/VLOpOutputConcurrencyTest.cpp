#include "network/operators/VLOpOutput.h"

#include "network/VLRenderEngineAttributes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

// The engine moves the Output's compressor settings from the message thread while the audio
// thread renders the layer: the working values must be safe to share.
TEST(VLOpOutputConcurrencyTest, WorkingSettersRunWhileTheAudioThreadRenders)
{
    VLRenderEngineAttributes engine;
    VLOpOutput output(&engine);
    output.setActive(true);
    output.noteOn(60, 1.0);

    std::atomic<bool> rendering{true};
    std::atomic<bool> set{false};
    std::thread audio(
        [&]
        {
            std::vector<double> in(256);
            std::vector<double> left(256);
            std::vector<double> right(256);
            for (int f = 0; f < 256; ++f)
                in[f] = 0.3 * std::sin(f * 0.05);
            std::vector<const double*> inputs(5, in.data());
            double* outputs[2] = {left.data(), right.data()};
            // Rendering goes on until the setters have run alongside at least once, however
            // late a busy machine lets them in.
            for (int block = 0; block < 2000 || !set.load(); ++block)
                output.process(5, inputs.data(), 2, outputs, 256, nullptr);
            rendering = false;
        });

    double seen = 0.0;
    for (int k = 0; rendering.load() && k < 200000; ++k)
    {
        output.setPreCompressionVolume(0.25 + (k % 3) * 0.25);
        output.setCompressorRollOff((k % 5) * 0.5);
        output.setCompressorThreshold(0.2 + (k % 4) * 0.1);
        seen += output.getPreCompressionVolume() + output.getCompressorRollOff() +
                output.getCompressorThreshold();
        set = true;
    }
    audio.join();
    EXPECT_GT(seen, 0.0);
    EXPECT_GE(output.getPreCompressionVolume(), 0.25);
    EXPECT_LE(output.getPreCompressionVolume(), 0.75);
}

} // namespace
} // namespace velmora
