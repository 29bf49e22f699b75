// Renders the speed-comparison patch (a 440 Hz sine at 0.5 into a low-pass biquad into the
// Output operator, both channels, 48 kHz) through the whole engine in host blocks of 512
// planar float frames, for the given seconds of audio (600 by default), and prints the time
// it took. Run beside the peers with the peers' script, ../shared/peers/compare.sh from the
// repository (a folder beside the checkout). With "hash" as the second argument it also
// hashes every output bit; a 600-second render must give the recorded hash below (a change
// that should not change the sound is checked this way; the sound-hash test checks a short
// render of the same set-up in CI).

#include "tests/support/EngineRender.h"
#include "tests/support/ReferencePatches.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace velmora;

namespace
{
/** The hash of 600 seconds of the reference patch's output. */
constexpr std::uint64_t kRecordedHash600 = 0xe92e12a624e9ecddull;
} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    const bool hashing = argc > 2 && std::strcmp(argv[2], "hash") == 0;

    test::EngineRender render(test::referencePatch());
    if (!render.isLoaded())
        return 2;
    const long blocks = static_cast<long>(seconds * test::EngineRender::kRate / render.hostBlock());
    // A hash of every output bit, so that a faster build can show it renders the same audio.
    test::OutputHash hash;
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b)
    {
        if (!render.render())
            return 1;
        if (hashing)
            hash.addFrames(render.outputLeft(), render.outputRight(), render.hostBlock());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.0f s of audio in %.1f ms (%.0fx real time), output hash %016" PRIx64 "\n",
                seconds, ms, seconds * 1000.0 / ms, hash.get());
    if (hashing && seconds == 600.0)
    {
        const bool same = hash.get() == kRecordedHash600;
        std::printf("%s the recorded hash %016" PRIx64 "\n", same ? "matches" : "DIFFERS FROM",
                    kRecordedHash600);
        return same ? 0 : 3;
    }
    return 0;
}
