#pragma once

#include <cstdint>

namespace velmora
{

/** What takes a host block's MIDI bytes while the user teaches a control its controller: the
    window's MIDI-learn overlay. Both calls come from the audio thread and must neither block
    nor allocate. */
class QuorvaneMidiLearnTarget
{
public:
    virtual ~QuorvaneMidiLearnTarget() = default;
    /** True while learning takes the host's MIDI bytes instead of the MIDI manager. */
    virtual bool isLearning() const noexcept = 0;
    /** Learning's view of the block's bytes. */
    virtual void learnFromMidi(const std::uint8_t* bytes, int count) noexcept = 0;
};

} // namespace velmora
