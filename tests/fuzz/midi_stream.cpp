// Arbitrary bytes as the MIDI bytes of host blocks: tokenized and applied to mapped control
// values, learnt from, and the key range read. The first byte splits the input into blocks.

#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>

using namespace velmora;
using velmora::test::require;

// The harness outlives a call while the MIDI manager is built anew for each one, so control values
// carry over between inputs but learnt controllers and held keys do not.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static test::ControlHarness harness(64);
    static const bool mapped = []
    {
        for (std::int32_t i = 0; i < 32; ++i)
            harness.controls.acquireControlValue(static_cast<std::uint16_t>(i + 1));
        return true;
    }();
    (void)mapped;
    VLMidiManager midi(nullptr, &harness.controls);
    // Controllers 0 to 31 of every channel share the value ids 1 to 32, the ones acquired above,
    // so controller 7 drives id 8 on all 16 channels.
    for (std::int32_t c = 0; c < 16; ++c)
        for (std::int32_t n = 0; n < 32; ++n)
            midi.addMidiControlToValueId(c, n, static_cast<std::uint16_t>(n + 1));

    if (size == 0)
        return 0;
    const std::size_t block = 1 + data[0] % VLMidiManager::kMaxBlockBytes;
    for (std::size_t offset = 1; offset < size; offset += block)
    {
        // The last block may be short: 10 bytes with a block size of 4 give blocks of 4, 4 and 1
        // after the leading byte.
        const auto count = static_cast<std::int32_t>(size - offset < block ? size - offset : block);
        midi.processMidiDataBuffer(data + offset, count);
        require(midi.pendingEventCount() == 0);
        for (std::int32_t c = 0; c < 16; ++c)
        {
            const VLIRange held = midi.heldKeyRange(c);
            require(held.getMinimum() >= -1 && held.getMinimum() < 128);
            require(held.getMinimum() + held.getWidth() < 128);
        }
        std::int32_t used = -1;
        // Ids run from 1 to 40, so 33 to 40 name values that were not acquired above. The count of
        // used bytes is checked only when the result is not 6.
        const std::int32_t result =
            midi.mapControllerFromData(static_cast<std::uint16_t>(1 + data[offset] % 40),
                                       data + offset, count, nullptr, nullptr, nullptr, &used);
        require(result == 1 || result == 6);
        require(result == 6 || (used >= 0 && used <= count));
        std::int32_t channel = 0, low = 0, high = 0;
        if (midi.findKeyRangeFromData(data + offset, count, channel, low, high) == 1)
            require(channel >= 0 && channel < 16 && low >= 0 && low <= high && high <= 128);
        harness.runAudioBlock();
    }
    return 0;
}
