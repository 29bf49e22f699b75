#pragma once

#include <cstdint>

namespace velmora
{

/** What the MIDI-learn overlay asks of the render engine: the engine's MIDI-learn services and
    the notes of the computer-keyboard piano. The main window implements it on top of the
    engine it owns (forwarding each call to the engine service of the same name) and hands it
    to the overlay; the overlay never owns it.

    Result codes are the engine's: 1 means done.

    Threads: the mapping calls (mapMidiContinousControllerFromData, midiMapAddCCToControlValue,
    mapMidiKeyRangeFromData) come from the audio thread while a mapping mode is on and must
    not wait on anything the message thread holds for long (the engine takes only its MIDI
    manager's own lock); the unmap calls and noteOnAll come from the message thread. noteOnAll
    changes voice records that the audio thread walks, so the implementation posts it to the
    engine's audio-thread queue or holds the engine lock. */
class VLMidiLearnEngine
{
public:
    virtual ~VLMidiLearnEngine() = default;

    /** Takes the first controller message (other than controller 123) of the bytes and maps
        its channel and controller to the control value. The outs receive the message's third
        field (0 for controllers), its channel and controller (-1 when none was found) and the
        count of bytes used, so the caller can go on with the rest. */
    virtual std::int32_t
    mapMidiContinousControllerFromData(std::uint16_t controlValueId, const std::uint8_t* bytes,
                                       std::int32_t length, std::int32_t* marker,
                                       std::int32_t* channel, std::int32_t* controller,
                                       std::int32_t* bytesUsed) = 0;
    /** Adds the mapping of (channel, controller) to the control value. */
    virtual std::int32_t midiMapAddCCToControlValue(std::uint16_t controlValueId,
                                                    std::int32_t channel,
                                                    std::int32_t controller) = 0;
    /** Learns a key range for the part from the first note message of the bytes. */
    virtual std::int32_t mapMidiKeyRangeFromData(std::int64_t partId, const std::uint8_t* bytes,
                                                 std::int32_t length) = 0;
    /** Forgets every controller mapping of the control value. */
    virtual std::int32_t unmapControlValue(std::uint16_t controlValueId) = 0;
    /** Removes the part from every key range. */
    virtual std::int32_t unmapPartKeys(std::int64_t partId) = 0;
    /** Plays a note on every part. */
    virtual std::int32_t noteOnAll(std::int32_t note, double velocity) = 0;
};

} // namespace velmora
