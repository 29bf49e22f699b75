/*
 * Copies and clears one channel's mapping lists and held-key counters. Mappings and counters are
 * cleared separately, so either can be dropped while the other stays. No lock is taken here, so
 * callers must guard the lists themselves.
 */
#include "engine/VLMidiChannel.h"

namespace velmora
{

VLMidiChannel::VLMidiChannel(const VLMidiChannel& other)
{
    copyFrom(other);
}

void VLMidiChannel::copyFrom(const VLMidiChannel& other)
{
    heldKeyTotal = other.heldKeyTotal;
    for (std::int32_t i = 0; i < kKeyCount; ++i)
    {
        keyLists[i].copyFrom(other.keyLists[i]);
        heldKeyCounts[i] = other.heldKeyCounts[i];
    }
    for (std::int32_t i = 0; i < kControllerCount; ++i)
        controllerLists[i].copyFrom(other.controllerLists[i]);
}

void VLMidiChannel::clearMappings()
{
    for (MapList& list : keyLists)
        list.removeAll();
    for (MapList& list : controllerLists)
        list.removeAll();
}

void VLMidiChannel::resetHeldKeys()
{
    for (std::int32_t& count : heldKeyCounts)
        count = 0;
    heldKeyTotal = 0;
}

} // namespace velmora
