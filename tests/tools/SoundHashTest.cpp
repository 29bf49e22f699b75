// The sound of the speed-comparison patch and of every factory patch, rendered through the
// whole engine as the plug-in runs it and hashed bit for bit: a change to what the engine
// computes cannot pass unseen. A change meant to keep the sound keeps every hash; one meant
// to change it records the new hashes here, with the reason in its commit.
//
// The hashes hold for x86-64 with glibc's maths library, whatever the compiler (the release
// tree's GCC and the sanitizer tree's clang give the same bits: no fast-math, no contraction,
// SSE2 arithmetic). The 32-bit builds compute in the x87 unit's wider registers and the
// Windows builds call another maths library, so their bits may legitimately differ: there the
// test says so and skips.

#include "tests/support/FactoryPerformance.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

using namespace velmora;
using namespace velmora::test;

namespace
{

struct Recorded
{
    const char* name;
    std::uint64_t hash;
};

// What checkedRenders() renders, by name.
constexpr Recorded kRecorded[] = {
    {"Reference", 0xdc976d36c9efc80dull},
    {"Keys", 0x3166ad845d931b8dull},
    {"Pad", 0xb131cdb52365de9full},
    {"Bass", 0x291d0f0beb80ec05ull},
    {"Pluck", 0xdfc7fc2896b45e19ull},
    {"Drone", 0xba2b11d2bd92b2a1ull},
    {"Sequence", 0x2f19734b6338b237ull},
    {"Noise Beat", 0xfe35e69591cf368full},
    {"Filter Sweep", 0x246098426c4c649full},
    {"Echo", 0xa42855f97d88d90dull},
    {"Vocal Colour", 0x02470e29c030460bull},
    {"Shaper", 0xe26463939dc15d61ull},
    {"Tremolo", 0xda62c48a275a5879ull},
    {"Clean", 0x3bfad4c30d214557ull},
    {"Keys, three voices", 0x2601423240ffcc47ull},
    {"Pad, three voices", 0x9ac522155f77a0c1ull},
    {"Bass, three voices", 0x31c89db8942b68f5ull},
    {"Pluck, three voices", 0xbc59cd803b93e4d7ull},
};

/** The glibc whose maths library rendered the recorded hashes. */
constexpr const char* kRecordedGlibc = "2.36";

std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", value);
    return text;
}

} // namespace

TEST(SoundHashTest, EveryCheckedRenderKeepsItsRecordedHash)
{
#if !(defined(__x86_64__) && defined(__SSE2_MATH__) && defined(__GLIBC__))
    GTEST_SKIP() << "The hashes are recorded for x86-64 with glibc's maths library; this build "
                    "may round differently.";
#else
    // Another glibc may round a sine or an exponential one unit differently in the last place,
    // which changes the bits with no change of ours.
    if (std::string(gnu_get_libc_version()) != kRecordedGlibc)
        GTEST_SKIP() << "The hashes are recorded with glibc " << kRecordedGlibc << ", this is "
                     << gnu_get_libc_version() << ".";
#endif
    for (const CheckedRender& checked : checkedRenders())
    {
        SCOPED_TRACE(checked.name);
        OutputHash hash;
        ASSERT_TRUE(renderChecked(
            checked, [&](EngineRender& render)
            { hash.addFrames(render.outputLeft(), render.outputRight(), render.hostBlock()); }));
        const Recorded* recorded = nullptr;
        for (const Recorded& entry : kRecorded)
            if (checked.name == entry.name)
                recorded = &entry;
        if (recorded == nullptr)
        {
            ADD_FAILURE() << "No hash is recorded for \"" << checked.name << "\": add {\""
                          << checked.name << "\", " << hex(hash.get())
                          << "} to kRecorded in tests/tools/SoundHashTest.cpp.";
            continue;
        }
        EXPECT_EQ(hash.get(), recorded->hash)
            << "The sound of \"" << checked.name << "\" changed: its render hashes to "
            << hex(hash.get()) << ", the recorded hash is " << hex(recorded->hash) << ".\n"
            << "A change meant to keep the sound must keep every bit of it: "
               "build/bench/tools/tool_factory_render writes the renders, and compares two "
               "builds' renders sample by sample.\n"
            << "If the change of sound is intended, write the new hash into kRecorded in "
               "tests/tools/SoundHashTest.cpp (and, for the reference, the 600-second hash that "
               "`tool_engine_reference 600 hash` prints into bench/tools/engine_reference.cpp), "
               "and say in the commit why the sound changed.";
    }
}
