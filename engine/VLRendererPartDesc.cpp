/*
 * Sets a voice's record playing, first when it is made and again at each restart, with the
 * velocity narrowed to float.
 */
#include "engine/VLRendererPartDesc.h"

namespace velmora
{

VLRendererPartDesc::VLRendererPartDesc(std::int32_t newNote, double newVelocity, std::int32_t index)
    : voiceIndex(index), note(newNote), velocity(static_cast<float>(newVelocity))
{
}

void VLRendererPartDesc::restart(std::int32_t newNote, double newVelocity)
{
    state = kStatePlaying;
    note = newNote;
    velocity = static_cast<float>(newVelocity);
}

} // namespace velmora
