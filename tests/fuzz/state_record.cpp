// Arbitrary bytes as the state chunk a host hands back: the record takes the first 320 bytes,
// zero-fills the rest, and every field reads back as the bytes it came from.

#include "plugin/files/QuorvaneStateRecord.h"
#include "tests/support/FuzzInput.h"

#include <algorithm>
#include <cstdint>

using namespace velmora;
using velmora::test::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuorvaneStateRecord record;
    record.copyFrom(data, size);
    const std::size_t kept = std::min(size, QuorvaneStateRecord::size);
    for (std::size_t i = 0; i < QuorvaneStateRecord::size; ++i)
        require(record.bytes()[i] == (i < kept ? data[i] : 0));

    // Writing every field read back into a new record gives the same bytes (all but the four
    // the system never writes).
    QuorvaneStateRecord rebuilt;
    rebuilt.setThreshold(record.getThreshold());
    rebuilt.setRollOff(record.getRollOff());
    rebuilt.setPreCompressionVolume(record.getPreCompressionVolume());
    rebuilt.setOutputVolume(record.getOutputVolume());
    rebuilt.setBankUuid(record.getBankUuid());
    rebuilt.setSlotIndex(record.getSlotIndex());
    for (int k = 0; k < QuorvaneStateRecord::numParameters; ++k)
    {
        rebuilt.setParameterValue(k, record.getParameterValue(k));
        rebuilt.setMidiController(k, record.getMidiController(k));
        rebuilt.setMidiChannel(k, record.getMidiChannel(k));
    }
    rebuilt.setViewMode(record.getViewMode());
    rebuilt.setPresetIndex(record.getPresetIndex());
    for (std::size_t i = 0; i < QuorvaneStateRecord::size; ++i)
        require(rebuilt.bytes()[i] == (i >= 52 && i < 56 ? 0 : record.bytes()[i]));
    require(record.hasNoBank() == std::all_of(data + std::min(kept, std::size_t{32}),
                                              data + std::min(kept, std::size_t{48}),
                                              [](std::uint8_t b) { return b == 0; }));
    return 0;
}
