// Arbitrary bytes as the state chunk a host hands back: the record takes the first 320 bytes,
// zero-fills the rest, every field reads back as the bytes it came from, and sanitising brings
// every field into its range once and for all.

#include "plugin/files/QuorvaneStateRecord.h"
#include "tests/support/FuzzInput.h"

#include <algorithm>
#include <cmath>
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

    // Sanitised, every field is in its range, the bank identity and the bytes the system
    // never writes are kept, and a second pass changes nothing.
    QuorvaneStateRecord sane = record;
    sane.sanitise();
    const auto within = [](double value, double low, double high)
    { return std::isfinite(value) && value >= low && value <= high; };
    require(within(sane.getThreshold(), 0.0, QuorvaneStateRecord::thresholdMaximum));
    require(within(sane.getRollOff(), 0.0, QuorvaneStateRecord::rollOffMaximum));
    require(within(sane.getPreCompressionVolume(), 0.0, 1.0));
    require(within(sane.getOutputVolume(), 0.0, 1.0));
    require(sane.getSlotIndex() >= -1 && sane.getSlotIndex() < QuorvaneStateRecord::slotCount);
    for (int k = 0; k < QuorvaneStateRecord::numParameters; ++k)
    {
        require(within(sane.getParameterValue(k), 0.0, 1.0));
        const std::int32_t controller = sane.getMidiController(k);
        const std::int32_t channel = sane.getMidiChannel(k);
        require((controller == -1 && channel == -1) ||
                (controller >= 0 && controller <= QuorvaneStateRecord::midiControllerMaximum &&
                 channel >= 0 && channel <= QuorvaneStateRecord::midiChannelMaximum));
    }
    const std::int32_t view = sane.getViewMode();
    require((view >= 0 && view <= 5) || view == 7);
    require(sane.getPresetIndex() >= -1);
    for (std::size_t i = 32; i < 56; ++i)
        require(i >= 48 && i < 52 ? true : sane.bytes()[i] == record.bytes()[i]);
    QuorvaneStateRecord again = sane;
    again.sanitise();
    require(again == sane);
    return 0;
}
