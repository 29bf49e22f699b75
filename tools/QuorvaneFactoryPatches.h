#pragma once

#include "foundation/VLRiffPacker.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{

/** One patch of the factory bank: its texts, what it listens to, the colours and motif of its
    picture, and the code that builds it. */
struct QuorvaneFactoryPatch
{
    const char* name;
    const char* description;
    /** Plays notes (from the on-screen or computer keyboard). */
    bool takesNotes;
    /** Works on the audio that comes in (an effect). */
    bool takesInput;
    /** Picture: background from `colourA` to `colourB` (ARGB), `motif` the drawn figure. */
    std::uint32_t colourA;
    std::uint32_t colourB;
    enum Motif : int
    {
        wave,
        steps,
        burst,
        arc,
        rings
    } motif;
    VLSmartPtr<VLRiffPacker> (*build)();
};

/** Bank-wide texts of the factory bank. */
struct QuorvaneFactoryBank
{
    static constexpr const char* name = "Quorvane Factory";
    static constexpr const char* author = "Velmora";
    static constexpr const char* description =
        "Patches that show what the operators do: instruments to play from the on-screen or "
        "computer keyboard, patterns that play by themselves, and effects for the audio that "
        "comes in. Each patch's sliders are named; the host sees them as parameters 1 to 16.";
    static constexpr const char* fileName = "QuorvaneFactory.vl_skbank";
    /** When the bank and its patches were made, as the metadata stores a time: without one the
        librarian would show the moment each patch is read. */
    static constexpr const char* madeAt = "Tue Dec  1 12:00:00 2026\n";
    /** The bank's identity, the same in every build: a state record names the bank by it, so
        a project saved on one machine finds its factory patch on every other. */
    static constexpr std::array<std::uint8_t, 16> identity = {0x5b, 0x0e, 0x3c, 0x71, 0x9a, 0x24,
                                                              0x4f, 0x6d, 0xb1, 0x87, 0x2e, 0xc4,
                                                              0x53, 0xf0, 0x19, 0xa6};
};

/** The factory patches, in slot order. */
const std::vector<QuorvaneFactoryPatch>& quorvaneFactoryPatches();

} // namespace velmora
