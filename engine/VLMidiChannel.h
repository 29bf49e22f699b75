#pragma once

#include "engine/VLMidiEvent.h"
#include "foundation/VLList.h"

#include <cstdint>

namespace velmora
{

/** The mapping lists and held-key counters of one MIDI channel.

    keyLists: one list of part entries per key 0-127. controllerLists: one list of control-value
    entries per controller number 0-255. heldKeyCounts: the keys held, counted one-based (key k
    on entry k + 1, so key 127 counts only on heldKeyTotal); plain integers that go negative on
    note-offs without a note-on.

    Owned by the MIDI manager, whose lock guards every change of the lists; the counters are
    touched only by the tokenizer on the audio thread and by resets. */
class VLMidiChannel
{
public:
    static constexpr std::int32_t kKeyCount = 128;
    static constexpr std::int32_t kControllerCount = 256;

    using MapList = VLList<_vl_midi_map>;

    /** Empty lists, counters 0. */
    VLMidiChannel() = default;
    /** Copies of the lists, the counters and the total. */
    VLMidiChannel(const VLMidiChannel& other);
    /** Replaces the lists, the counters and the total with copies of the other's. */
    void copyFrom(const VLMidiChannel& other);
    VLMidiChannel& operator=(const VLMidiChannel&) = delete;

    /** Every key and controller list emptied (nodes kept for reuse). */
    void clearMappings();
    /** Every counter and the total := 0. */
    void resetHeldKeys();

    MapList keyLists[kKeyCount];
    MapList controllerLists[kControllerCount];
    std::int32_t heldKeyCounts[kKeyCount] = {};
    std::int32_t heldKeyTotal = 0;
};

} // namespace velmora
