// Renders the speed-comparison patch (a 440 Hz sine at 0.5 into a low-pass biquad into the
// Output operator, both channels, 48 kHz) through the whole engine in host blocks of 512
// planar float frames, for the given seconds of audio (600 by default), and prints the time
// it took. Run beside the peers with the peers' script, ../shared/peers/compare.sh from the
// repository (a folder beside the checkout). With "hash" as the second argument it also
// hashes every output bit; a 600-second render must give the recorded hash below (a change
// that should not change the sound is checked this way).

#include "engine/VLControlManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"
#include "tests/support/ReferencePatches.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora;

namespace
{
/** The hash of 600 seconds of the reference patch's output. */
constexpr std::uint64_t kRecordedHash600 = 0x2d83a65b17bde1b9ull;
} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    const bool hashing = argc > 2 && std::strcmp(argv[2], "hash") == 0;
    constexpr double kRate = 48000.0;
    constexpr std::int32_t kHostBlock = 512;

    VLRenderEngine engine;
    if (engine.configureAudio(VLAudioConfig{kRate, kRate, kHostBlock, 2, 2, 6, 2, 2, 6}) != 1)
        return 1;
    engine.setActive(true);
    std::int64_t partId = 0;
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        partId = engine.getRendererManager()->createPart(1, true, 0, true);
    }
    VLPatchRenderer* part = engine.getRendererManager()->findPart(partId);
    if (part->loadPatch(0, test::referencePatch()) != 1)
        return 2;
    engine.getControlManager()->setControlValue(part->getVolumeValueId(), 1.0);
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        engine.getRendererManager()->triggerPart(partId);
    }

    std::vector<float> left(kHostBlock, 0.0f), right(kHostBlock, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    const long blocks = static_cast<long>(seconds * kRate / kHostBlock);
    // A hash of every output bit, so that a faster build can show it renders the same audio.
    std::uint64_t hash = 1469598103934665603ull;
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::int32_t written = 0;
        engine.processBlock(channels, 2, channels, kHostBlock, written);
        for (std::int32_t i = 0; hashing && i < kHostBlock; ++i)
        {
            std::uint32_t bits[2];
            std::memcpy(&bits[0], &left[static_cast<std::size_t>(i)], 4);
            std::memcpy(&bits[1], &right[static_cast<std::size_t>(i)], 4);
            hash = (hash ^ bits[0]) * 1099511628211ull;
            hash = (hash ^ bits[1]) * 1099511628211ull;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.0f s of audio in %.1f ms (%.0fx real time), output hash %016llx\n", seconds, ms,
                seconds * 1000.0 / ms, static_cast<unsigned long long>(hash));
    if (hashing && seconds == 600.0)
    {
        const bool same = hash == kRecordedHash600;
        std::printf("%s the recorded hash %016llx\n", same ? "matches" : "DIFFERS FROM",
                    static_cast<unsigned long long>(kRecordedHash600));
        return same ? 0 : 3;
    }
    return 0;
}
