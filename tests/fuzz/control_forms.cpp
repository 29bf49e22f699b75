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

namespace
{

/** What the manager holds, saved, loads into a fresh manager on the same controls and saves
    to the same bytes again. */
template <class Manager, class Load, class Save>
void requireStableMap(test::ControlHarness& harness, const Manager& manager, Load load, Save save)
{
    const std::vector<std::uint8_t> saved = writtenChunk(*(manager.*save)());
    Manager again(nullptr, &harness.controls);
    require((again.*load)(reparsedChunk(saved)) == 1);
    require(writtenChunk(*(again.*save)()) == saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VLSmartPtr<VLRiffPacker> root = test::parsedChunk(data, size);
    if (!root->isValid())
        return 0;
    test::ControlHarness harness(64);
    harness.acquire(32);

    // A form given the other root id must be refused, whatever it holds.
    VLParameterManager parameters(nullptr, &harness.controls);
    const std::int32_t p = parameters.loadParameterMap(root);
    require(p == 1 || p == 16);
    requireStableMap(harness, parameters, &VLParameterManager::loadParameterMap,
                     &VLParameterManager::saveParameterMap);
    for (std::int32_t slot = 0; slot < VLParameterManager::kSlotCount; ++slot)
        parameters.setParameter(slot, 0.5);

    VLMidiManager midi(nullptr, &harness.controls);
    const std::int32_t m = midi.loadMidiMap(root);
    require(m == 1 || m == 16);
    requireStableMap(harness, midi, &VLMidiManager::loadMidiMap, &VLMidiManager::saveMidiMap);
    const std::uint8_t controllers[] = {0xB0, 0x01, 0x40, 0xBF, 0x7F, 0x7F};
    midi.processMidiDataBuffer(controllers, sizeof controllers);

    const std::int32_t c = harness.controls.loadControlValues(root);
    require(c == 1 || c == 16 || c == 25);
    harness.runAudioBlock();
    for (std::uint16_t id = 1; id <= 32; ++id)
        require(harness.controls.getUseCount(id) == 1);
    return 0;
}
