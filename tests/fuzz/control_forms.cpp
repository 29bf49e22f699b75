// Arbitrary bytes parsed as a chunk tree and read as the stored parameter map, MIDI map and
// control values. What the two map readers take in must be written again, and read back to
// the same bytes.

#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <vector>

using namespace velmora;
using velmora::test::reparsedChunk;
using velmora::test::require;
using velmora::test::writtenChunk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VLSmartPtr<VLRiffPacker> root(
        new VLRiffPacker(data, static_cast<std::int64_t>(size), false));
    if (!root->isValid())
        return 0;
    test::ControlHarness harness(64);
    harness.acquire(32);

    // A form given the other root id must be refused, whatever it holds.
    VLParameterManager parameters(nullptr, &harness.controls);
    const std::int32_t p = parameters.loadParameterMap(root);
    require(p == 1 || p == 16);
    const std::vector<std::uint8_t> pmgr = writtenChunk(*parameters.saveParameterMap());
    VLParameterManager again(nullptr, &harness.controls);
    require(again.loadParameterMap(reparsedChunk(pmgr)) == 1);
    require(writtenChunk(*again.saveParameterMap()) == pmgr);
    for (std::int32_t slot = 0; slot < VLParameterManager::kSlotCount; ++slot)
        parameters.setParameter(slot, 0.5);

    VLMidiManager midi(nullptr, &harness.controls);
    const std::int32_t m = midi.loadMidiMap(root);
    require(m == 1 || m == 16);
    const std::vector<std::uint8_t> midm = writtenChunk(*midi.saveMidiMap());
    VLMidiManager midiAgain(nullptr, &harness.controls);
    require(midiAgain.loadMidiMap(reparsedChunk(midm)) == 1);
    require(writtenChunk(*midiAgain.saveMidiMap()) == midm);
    const std::uint8_t controllers[] = {0xB0, 0x01, 0x40, 0xBF, 0x7F, 0x7F};
    midi.processMidiDataBuffer(controllers, sizeof controllers);

    const std::int32_t c = harness.controls.loadControlValues(root);
    require(c == 1 || c == 16 || c == 25);
    harness.runAudioBlock();
    for (std::uint16_t id = 1; id <= 32; ++id)
        require(harness.controls.getUseCount(id) == 1);
    return 0;
}
