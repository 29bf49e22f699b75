/*
 * Turns raw MIDI bytes into tokens and routes controller messages to control values through
 * mapping lists kept per channel. processMidiDataBuffer tokenizes a block into pendingEvents and
 * drains it through applyController; the two learn methods tokenize into learnEvents and derive a
 * controller mapping or a key range from the same data. Tokenizing also moves the held-key
 * counters that heldKeyRange reads. One lock guards the lists, and several methods take it again
 * while holding it, so it must be re-entrant. saveMidiMap and loadMidiMap carry the lists to and
 * from a chunk form.
 */
#include "engine/VLMidiManager.h"

#include "engine/VLControlManager.h"
#include "engine/VLEngineForms.h"
#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "network/VLOperatorChunk.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

constexpr const char* kTokenizeLocation = "velmora::VLMidiManager::tokenizeMidiData";
constexpr const char* kProcessLocation = "velmora::VLMidiManager::processMidiDataBuffer";
constexpr const char* kLearnLocation =
    "velmora::VLRenderEngine::mapMidiContinousControllerFromData";
constexpr const char* kAddLocation = "velmora::VLRenderEngine::midiMapAddCCToControlValue";

constexpr std::int32_t kNoteOff = 0x80;
constexpr std::int32_t kNoteOn = 0x90;
constexpr std::int32_t kController = 0xB0;
// This controller number is neither applied to a control value nor learnt, even when an entry
// exists for it.
constexpr std::int32_t kAllNotesOff = 123;
// Little-endian layout: channel at 0, key or controller at 4, part id at 8. Byte 16 starts the
// kind's own field: the enabled byte of a key entry or the two-byte value id of a controller
// entry. The remaining bytes are zero.
constexpr std::int32_t kRecordBytes = 24;

/** One message of the byte stream at an offset: its kind (the status's high nibble, 0 for a
    byte skipped alone) and the bytes it takes. */
struct Message
{
    std::int32_t kind = 0;
    // At least 1, so a walk that adds it to its offset moves forward on every turn and ends.
    std::int32_t length = 1;
};

/** Reads the message at the offset. A channel message whose bytes run past the end is no
    message: its status byte is skipped alone. A note or controller message whose data bytes
    have the top bit set is no message either, as its key or controller would index the tables;
    the kinds that are only skipped take their full length whatever their data bytes hold. */
Message readMessage(const std::uint8_t* bytes, std::int32_t count, std::int32_t offset)
{
    // The low nibble is the channel, so 0x93 gives 0x90. A data byte without its own status, such
    // as 0x45, gives 0x40 and falls to the default case, as system bytes from 0xF0 up do; running
    // status is therefore not expanded but skipped byte by byte.
    const std::int32_t kind = bytes[offset] & 0xF0;
    std::int32_t length = 1;
    bool tokenized = false;
    switch (kind)
    {
    case 0x80:
    case 0x90:
    case 0xB0:
        tokenized = true;
        length = 3;
        break;
    case 0xA0:
    case 0xE0:
        length = 3;
        break;
    case 0xC0:
    case 0xD0:
        length = 2;
        break;
    default:
        return {};
    }
    // With count 5 and a note-on status at offset 3 only 2 of its 3 bytes are there, so the status
    // is skipped and the last byte is then looked at on its own. This also keeps the reads below
    // inside the buffer and a walk's offset at or below count.
    if (count - offset < length)
        return {};
    // Only the status is given up, so a message that starts inside the broken one is still found:
    // in 90 95 40 7F (hex) the 90 is skipped and 95 40 7F is read as a note-on for channel 5.
    for (std::int32_t i = 1; tokenized && i < length; ++i)
        if ((bytes[offset + i] & 0x80) != 0)
            return {};
    return {kind, length};
}

/** A data byte taken as a signed 8-bit value widened to int32 (0-127 after readMessage). */
std::int32_t dataByte(const std::uint8_t* bytes, std::int32_t offset)
{
    return static_cast<std::int8_t>(bytes[offset]);
}

// data2 is not compared, so a later message for the same key or controller counts as the same
// token and addToken can update it in place. size is not compared either: it is 3 in the list but
// still 0 in a fresh token.
bool sameToken(const VLMidiEvent& a, const VLMidiEvent& b)
{
    return a.status == b.status && a.channel == b.channel && a.reserved == b.reserved &&
           a.data1 == b.data1;
}

/** Drops the entries `drop(entry, channel, index)` picks from one kind of list (keys or
    controllers) of every channel. The lock is held for one list at a time, so the audio
    thread's walk never waits for more than one list's edit. */
template <std::size_t N, class Drop>
void removeFromEveryChannel(VLMidiChannel* channels, VLLocker& lock,
                            VLMidiChannel::MapList (VLMidiChannel::*lists)[N], Drop drop)
{
    for (std::int32_t c = 0; c < VLMidiManager::kChannelCount; ++c)
    {
        // N is deduced from the member array, 128 for keyLists and 256 for controllerLists, so one
        // loop fits both kinds and cannot run past either.
        for (std::int32_t n = 0; n < static_cast<std::int32_t>(N); ++n)
        {
            VLScopedLock guard(lock);
            removeListEntries((channels[c].*lists)[n],
                              [&](const _vl_midi_map& entry) { return drop(entry, c, n); });
        }
    }
}

} // namespace

VLMidiManager::VLMidiManager(VLEventHandler* parent, VLControlManager* controls)
    : VLObjectIdentity(parent), controls(controls), channels(new VLMidiChannel[kChannelCount])
{
    preallocateBlock(pendingEvents);
    preallocateBlock(learnEvents);
    if (parent != nullptr)
        registerWithParent();
}

VLMidiManager::VLMidiManager(const VLMidiManager& other)
    : VLObjectIdentity(other), controls(other.controls), channels(new VLMidiChannel[kChannelCount])
{
    // Held across all channels, so the copy shows the mappings and queued tokens of one moment.
    // learnEvents is not copied, because both of its users empty it before they fill it.
    VLScopedLock guard(other.lock);
    for (std::int32_t c = 0; c < kChannelCount; ++c)
        channels[c].copyFrom(other.channels[c]);
    preallocateBlock(pendingEvents);
    preallocateBlock(learnEvents);
    pendingEvents.copyFrom(other.pendingEvents);
}

VLMidiManager::~VLMidiManager()
{
    clearAllMappings();
}

void VLMidiManager::preallocateBlock(EventList& list)
{
    // A block of kMaxBlockBytes bytes holds at most kMaxBlockBytes / 3 + 1 distinct tokens;
    // two batches of free nodes cover it, so the audio thread never allocates one.
    static_assert(2 * EventList::preallocatedNodes >= kMaxBlockBytes / 3 + 1);
    list.preallocate();
    list.preallocate();
}

// Only the held-key counters go back to zero; mappings and queued tokens stay.
void VLMidiManager::reset()
{
    resetHeldKeys();
}

void VLMidiManager::setActive(bool) {}

std::int32_t VLMidiManager::handleEvent(VLEvent* event)
{
    return handleMapEvent(
        event, kChunkIdMidiManager, [this] { pruneInvalidMappings(); },
        [this](const VLSmartPtr<VLRiffPacker>& form) { return loadMidiMap(form); });
}

// ---- tokenizer and controller input ----

bool VLMidiManager::tokenizeMidiData(const std::uint8_t* bytes, std::int32_t count, EventList& list)
{
    logMessage("MIDI", kTokenizeLocation, "received %d raw midi bytes", count);
    // Turns true for a complete channel message of any kind, also one that makes no token, such as
    // pitch bend. True therefore does not promise that the list received something; null or empty
    // input and bytes without a complete message give false.
    bool result = false;
    if (bytes == nullptr)
        return false;
    std::int32_t offset = 0;
    while (offset < count)
    {
        const Message message = readMessage(bytes, count, offset);
        if (message.kind == kNoteOff || message.kind == kNoteOn || message.kind == kController)
        {
            VLMidiEvent token;
            token.status = message.kind;
            token.channel = bytes[offset] & 0x0F;
            token.data1 = dataByte(bytes, offset + 1);
            token.data2 = dataByte(bytes, offset + 2);
            VLMidiChannel& channel = channels[token.channel];
            if (message.kind == kController)
            {
                logMessage("MIDI", kTokenizeLocation, "token CC %d val %d chan %d", token.data1,
                           token.data2, token.channel);
            }
            else
            {
                // Held keys count one-based; key 127 has no entry of its own and counts only
                // on the total.
                const bool down = message.kind == kNoteOn && token.data2 != 0;
                // A note-on with velocity 0 is a release, as MIDI defines it. Each note message
                // counts here, also one that addToken merges with an earlier token, so the
                // counters follow the stream and not the list. Note-on 60 with velocity 100 adds 1
                // to entry 61 and to the total; its release takes both back.
                const std::int32_t step = down ? 1 : -1;
                if (token.data1 + 1 < VLMidiChannel::kKeyCount)
                    channel.heldKeyCounts[token.data1 + 1] += step;
                channel.heldKeyTotal += step;
                if (message.kind == kNoteOff)
                    logMessage("MIDI", kTokenizeLocation, "token NOTE_OFF %d, chan %d",
                               token.data1 + 1, token.channel);
                else
                    logMessage("MIDI", kTokenizeLocation, "token NOTE_ON %d vel %d, chan %d",
                               token.data1 + 1, token.data2, token.channel);
            }
            addToken(token, list);
            result = true;
        }
        else if (message.kind != 0)
        {
            result = true;
        }
        offset += message.length;
    }
    return result;
}

void VLMidiManager::addToken(const VLMidiEvent& token, EventList& list)
{
    // A repeated token keeps the place of its first occurrence and takes the newest value:
    // controller 7 at 10, controller 1 at 5, controller 7 at 90 leaves 7 at 90 followed by 1 at 5.
    // The scan relies on the caller holding the lock, since the guard below covers just the
    // append.
    for (auto* node = list.firstNode(); node != nullptr; node = node->next)
    {
        if (sameToken(node->value, token))
        {
            node->value.data2 = token.data2;
            logMessage("MIDI", kTokenizeLocation, "event token filtered");
            return;
        }
    }
    logMessage("MIDI", kTokenizeLocation, "event token posted");
    VLMidiEvent appended = token;
    // Set here and not by the tokenizer, so only tokens that reach a list carry their length.
    appended.size = 3;
    VLScopedLock guard(lock);
    list.append(appended);
}

bool VLMidiManager::processMidiDataBuffer(const std::uint8_t* bytes, std::int32_t count)
{
    // Held for the whole block, so a mapping edit from another thread takes effect between blocks
    // and not in the middle of one. The tokenizer's appends enter the same lock again.
    VLScopedLock guard(lock);
    const bool result = tokenizeMidiData(bytes, count, pendingEvents);
    while (!pendingEvents.isEmpty())
    {
        // Copied out first, because removeAt takes the node away before the token is used.
        const VLMidiEvent token = pendingEvents.firstNode()->value;
        pendingEvents.removeAt(0);
        // Note tokens are taken off the list and dropped here; their effect is the held-key
        // counting already done by the tokenizer. The list is therefore empty when the loop ends.
        if (token.status == kController && token.data1 != kAllNotesOff)
            applyController(token);
    }
    return result;
}

// Scales the 7-bit value to 0.0-1.0 (0 gives 0, 64 gives about 0.5039, 127 gives 1) and sets it on
// each enabled entry of the one list for this channel and controller, in list order. One
// controller can so drive several control values. Entries with value id 0 are passed over.
void VLMidiManager::applyController(const VLMidiEvent& token)
{
    // The value is computed in single precision, as controllers have always been scaled.
    const double x = static_cast<double>(static_cast<float>(token.data2) / 127.0f);
    logMessage("MIDI", kProcessLocation, "about to loop through var handlers for CC change...");
    logMessage("MIDI", kProcessLocation, "   ...CC change handler list not null.");
    if (!isChannelInRange(token.channel) || !isControllerInRange(token.data1) ||
        controls == nullptr)
        return;
    const MapList& list = channels[token.channel].controllerLists[token.data1];
    for (auto* node = list.firstNode(); node != nullptr; node = node->next)
    {
        const _vl_midi_map& entry = node->value;
        if (!entry.enabled || entry.valueId == 0)
            continue;
        logMessage("MIDI", kProcessLocation, "      ...setting var index %d to val %f",
                   static_cast<int>(entry.valueId), x);
        // processMidiDataBuffer still holds the manager's lock during this call, so nothing it
        // waits for may itself be waiting for that lock.
        controls->setControlValue(entry.valueId, x);
    }
}

VLIRange VLMidiManager::heldKeyRange(std::int32_t channel) const
{
    // Gives the span from the lowest to the highest held entry, in the one-based numbers of the
    // counters. Keys 60 and 64 count on entries 61 and 65: the first sets minimum 61 and width 0,
    // the second raises the width to 4. A single key 60 gives 61 and 0.
    VLIRange range;
    range.setMinimum(-1);
    range.setWidth(0);
    // Minimum -1 with width 0 means that nothing is held. Key 127 held alone gives the same
    // answer: it makes the total positive, but no entry is found in the loop.
    if (!isChannelInRange(channel) || channels[channel].heldKeyTotal <= 0)
        return range;
    const VLMidiChannel& held = channels[channel];
    bool found = false;
    for (std::int32_t i = 0; i < VLMidiChannel::kKeyCount; ++i)
    {
        // A counter can be negative after a note-off without its note-on, so anything at or below
        // zero counts as not held.
        if (held.heldKeyCounts[i] <= 0)
            continue;
        if (!found)
        {
            found = true;
            range.setMinimum(i);
            range.setWidth(i <= 1 ? 1 - i : 0);
        }
        else if (i > range.getMinimum() + range.getWidth())
        {
            range.setWidth(i - range.getMinimum());
        }
    }
    return range;
}

void VLMidiManager::resetHeldKeys()
{
    for (std::int32_t c = 0; c < kChannelCount; ++c)
        channels[c].resetHeldKeys();
}

// ---- MIDI learn ----

std::int32_t VLMidiManager::mapControllerFromData(std::uint16_t id, const std::uint8_t* bytes,
                                                  std::int32_t count, std::int32_t* marker,
                                                  std::int32_t* channel, std::int32_t* controller,
                                                  std::int32_t* bytesUsed)
{
    VLScopedLock guard(lock);
    learnEvents.removeAll();
    // This pass shows whether the data holds a complete message and gives the count for the log;
    // the mapping is left to the walk below. On the early return marker, channel, controller and
    // bytesUsed are not written.
    if (!tokenizeMidiData(bytes, count, learnEvents))
    {
        // Tokenizing the learn data moved the live held-key counters too, so both returns of this
        // method set them to zero.
        resetHeldKeys();
        return kResultNoController;
    }
    logMessage("RNDR_API", kLearnLocation, "%d midi events found for CC mapping",
               learnEvents.size());
    learnEvents.removeAll();

    // The messages are walked in stream order so that what was consumed is known to the byte;
    // the tokens that the walk maps are the ones the tokenizer made.
    std::int32_t result = kResultNoController;
    std::int32_t mappedMarker = -1, mappedChannel = -1, mappedController = -1;
    std::int32_t offset = 0;
    // Maps the first usable controller and then swallows its repeats, so that one knob movement
    // teaches one mapping. With id in use and the bytes B0 07 10, B0 07 20, B0 0A 05 (hex), the
    // first message maps channel 0 controller 7, the second is passed over as the same controller,
    // and the third ends the walk at offset 6. bytesUsed is then 6 and the caller can continue
    // there with another id.
    while (offset < count)
    {
        const Message message = readMessage(bytes, count, offset);
        if (message.kind == kController && dataByte(bytes, offset + 1) != kAllNotesOff)
        {
            const std::int32_t c = bytes[offset] & 0x0F;
            const std::int32_t n = dataByte(bytes, offset + 1);
            // Stays open until a mapping succeeds, so after a refused one the next controller
            // message is tried. When the id is not in use nothing is mapped, and the whole buffer
            // counts as used.
            if (result != kResultSuccess)
            {
                if (controls != nullptr && controls->isControlValueInUse(id))
                {
                    logMessage("RNDR_API", kLearnLocation,
                               "from midi data stream, mapping chan %d cc %d to var id %d", c, n,
                               static_cast<int>(id));
                    result = mapControllerToValue(id, c, n);
                    mappedMarker = 0;
                    mappedChannel = c;
                    mappedController = n;
                }
            }
            else if (mappedMarker != 0 || c != mappedChannel || n != mappedController)
            {
                break; // the next control value learns from here
            }
        }
        offset += message.length;
    }
    // Each output is optional. Marker, channel and controller are -1 when no mapping was tried.
    if (marker != nullptr)
        *marker = mappedMarker;
    if (channel != nullptr)
        *channel = mappedChannel;
    if (controller != nullptr)
        *controller = mappedController;
    if (bytesUsed != nullptr)
        *bytesUsed = offset;
    resetHeldKeys();
    return result;
}

std::int32_t VLMidiManager::mapControllerToValue(std::uint16_t id, std::int32_t channel,
                                                 std::int32_t controller)
{
    logMessage("RNDR_API", kAddLocation, "adding chan %d cc %d to control var %d", channel,
               controller, static_cast<int>(id));
    std::int32_t result = kResultOutOfRange;
    // The entry is added to what the controller already drives; nothing is replaced. A bad channel
    // or controller and a failed append give different results, so the caller can tell them apart.
    if (isChannelInRange(channel) && isControllerInRange(controller))
        result = addMidiControlToValueId(channel, controller, id) ? kResultSuccess : kResultRefused;
    resetHeldKeys();
    return result;
}

std::int32_t VLMidiManager::findKeyRangeFromData(const std::uint8_t* bytes, std::int32_t count,
                                                 std::int32_t& channel, std::int32_t& low,
                                                 std::int32_t& high)
{
    VLScopedLock guard(lock);
    learnEvents.removeAll();
    std::int32_t result = kResultNothingLearnt;
    if (tokenizeMidiData(bytes, count, learnEvents))
    {
        // The first note token decides and controller tokens before it are passed over. The whole
        // buffer is already counted at this point, so a first note-on sees the later notes of its
        // chord as well. channel, low and high are written only on success.
        for (auto* node = learnEvents.firstNode(); node != nullptr; node = node->next)
        {
            const VLMidiEvent& token = node->value;
            if (token.status == kNoteOn)
            {
                // The counters are not reset by this method, so a chord whose notes arrive over
                // several calls still adds up. Keys 60 and 64 held give low 61 and high 65.
                const VLIRange held = heldKeyRange(token.channel);
                // A width below 2 is not taken as a range: one held key has width 0 and two
                // neighbouring keys have width 1. In both cases the search ends with nothing
                // learnt.
                if (held.getWidth() >= 2)
                {
                    channel = token.channel;
                    low = static_cast<std::int32_t>(held.getMinimum());
                    high = static_cast<std::int32_t>(held.getMinimum() + held.getWidth());
                    result = kResultSuccess;
                }
                break;
            }
            if (token.status == kNoteOff)
            {
                // Key numbers here are one-based, as the held-key counters count them.
                channel = token.channel;
                // A release gives a single key: note-off 60 sets low and high to 61.
                low = high = token.data1 + 1;
                result = kResultSuccess;
                break;
            }
        }
    }
    learnEvents.removeAll();
    return result;
}

// ---- mapping tables ----

bool VLMidiManager::appendEntry(MapList& list, const _vl_midi_map& entry, bool replace)
{
    // Removal and append share one hold of the lock, so the audio thread cannot find the list
    // empty in between. The caller has already indexed the list and so must have checked the
    // channel and number before.
    VLScopedLock guard(lock);
    if (replace)
        list.removeAll();
    return list.append(entry);
}

void VLMidiManager::clearAllMappings()
{
    for (std::int32_t c = 0; c < kChannelCount; ++c)
    {
        // Taken per channel, so a waiting audio block gets its turn between channels. A caller
        // that needs all channels to change at once must hold the lock around the call, as
        // loadMidiMap does.
        VLScopedLock guard(lock);
        channels[c].clearMappings();
    }
}

bool VLMidiManager::mapControllerToValueId(std::int32_t channel, std::int32_t controller,
                                           std::uint16_t id, bool replace)
{
    // The numbers index fixed arrays directly, so they are checked before the list is formed.
    if (!isChannelInRange(channel) || !isControllerInRange(controller))
        return false;
    // Value 0 marks a controller entry; unmapping, enabling and isCCMapped test for it together
    // with the id.
    const bool stored =
        appendEntry(channels[channel].controllerLists[controller], {id, 0, true}, replace);
    logMessage("MIDI",
               replace ? "velmora::VLMidiManager::setMidiControlToValueId"
                       : "velmora::VLMidiManager::addMidiControlToValueId",
               "chan %d cc %d %s var id %d", channel, controller, replace ? "resets to" : "adds to",
               static_cast<int>(id));
    return stored;
}

bool VLMidiManager::setMidiControlToValueId(std::int32_t channel, std::int32_t controller,
                                            std::uint16_t id)
{
    return mapControllerToValueId(channel, controller, id, true);
}

bool VLMidiManager::addMidiControlToValueId(std::int32_t channel, std::int32_t controller,
                                            std::uint16_t id)
{
    return mapControllerToValueId(channel, controller, id, false);
}

void VLMidiManager::unmapControlValueId(std::uint16_t id)
{
    removeFromEveryChannel(channels.get(), lock, &VLMidiChannel::controllerLists,
                           [id](const _vl_midi_map& entry, std::int32_t, std::int32_t)
                           { return entry.valueId == id && entry.value == 0; });
    logMessage("MIDI", "velmora::VLMidiManager::unmapControlValueId", "unmapping var id %d",
               static_cast<int>(id));
}

// A disabled entry stays in its list and applyController passes over it, so the assignment comes
// back on enabling without being learnt again.
void VLMidiManager::enableMappedControlValueId(std::uint16_t id, bool enabled)
{
    logMessage("MIDI", "velmora::VLMidiManager::enableMappedControlValueId",
               "set enabled mapping of val id %d to %d", static_cast<int>(id),
               static_cast<int>(enabled));
    for (std::int32_t c = 0; c < kChannelCount; ++c)
    {
        for (MapList& list : channels[c].controllerLists)
        {
            VLScopedLock guard(lock);
            for (auto* node = list.firstNode(); node != nullptr; node = node->next)
            {
                if (node->value.valueId == id && node->value.value == 0)
                {
                    node->value.enabled = enabled;
                    break;
                }
            }
        }
    }
}

bool VLMidiManager::isKeyMapped(std::int64_t partId, std::int32_t channel, std::int32_t key) const
{
    if (!isChannelInRange(channel) || !isKeyInRange(key))
        return false;
    // Taken after the range check, so a bad channel or key is answered without waiting for the
    // audio thread.
    VLScopedLock guard(lock);
    for (auto* node = channels[channel].keyLists[key].firstNode(); node != nullptr;
         node = node->next)
        if (node->value.valueId == 0 && node->value.value == partId)
            return true;
    return false;
}

bool VLMidiManager::isCCMapped(std::uint16_t id, std::int32_t channel,
                               std::int32_t controller) const
{
    if (!isChannelInRange(channel) || !isControllerInRange(controller))
        return false;
    VLScopedLock guard(lock);
    for (auto* node = channels[channel].controllerLists[controller].firstNode(); node != nullptr;
         node = node->next)
        if (node->value.valueId == id && node->value.value == 0)
            return true;
    return false;
}

bool VLMidiManager::findMappingForValueId(std::uint16_t id, std::int32_t& channel,
                                          std::int32_t& controller) const
{
    // The break leaves only the list at hand and the scan goes on, so the last match in channel
    // and controller order is reported: an id on channel 0 controller 7 and on channel 2
    // controller 1 gives 2 and 1. Without a match both outputs keep their values.
    bool found = false;
    for (std::int32_t c = 0; c < kChannelCount; ++c)
    {
        for (std::int32_t n = 0; n < VLMidiChannel::kControllerCount; ++n)
        {
            VLScopedLock guard(lock);
            for (auto* node = channels[c].controllerLists[n].firstNode(); node != nullptr;
                 node = node->next)
            {
                if (node->value.valueId == id)
                {
                    channel = c;
                    controller = n;
                    found = true;
                    break;
                }
            }
        }
    }
    return found;
}

bool VLMidiManager::mapKeysToPart(std::int32_t channel, const VLIRange& keys, std::int64_t partId,
                                  bool replace)
{
    // The maximum is included. Each key is checked as it comes up, so the keys before the first
    // bad one stay mapped: a range of 126 to 130 maps 126 and 127, then returns false at 128. The
    // counter is 64-bit like the range's bounds, so a large bound is not cut down before the
    // check.
    for (std::int64_t key = keys.getMinimum(); key <= keys.getMaximum(); ++key)
    {
        if (!isChannelInRange(channel) || key < 0 || key >= VLMidiChannel::kKeyCount ||
            !appendEntry(channels[channel].keyLists[key], {0, partId, true}, replace))
            return false;
    }
    return true;
}

bool VLMidiManager::setKeyMapping(std::int32_t channel, std::int32_t key, std::int64_t partId)
{
    return mapKeysToPart(channel, VLIRange(key, key), partId, true);
}

bool VLMidiManager::addKeyMapping(std::int32_t channel, std::int32_t key, std::int64_t partId)
{
    return mapKeysToPart(channel, VLIRange(key, key), partId, false);
}

bool VLMidiManager::setKeyRangeMapping(std::int32_t channel, const VLIRange& keys,
                                       std::int64_t partId)
{
    return mapKeysToPart(channel, keys, partId, true);
}

bool VLMidiManager::addKeyRangeMapping(std::int32_t channel, const VLIRange& keys,
                                       std::int64_t partId)
{
    return mapKeysToPart(channel, keys, partId, false);
}

bool VLMidiManager::addMidiCCtoControlValueRange(std::int32_t channel, const VLIRange& controllers,
                                                 const std::uint16_t* ids)
{
    if (ids == nullptr)
        return true;
    // ids must hold one entry per step of the width, also for controllers out of range, because
    // ids[k] is read before the check. Minimum 20, width 3 and ids 5, 6, 7 map controller 20 to 5,
    // 21 to 6 and 22 to 7. An out-of-range controller is skipped and the rest goes on.
    for (std::int64_t k = 0; k < controllers.getWidth(); ++k)
    {
        const std::int64_t controller = controllers.getMinimum() + k;
        logMessage("MIDI", "velmora::VLMidiManager::addMidiCCtoControlValueRange",
                   "mapping chan %d cc %d to val index %d", channel, static_cast<int>(controller),
                   static_cast<int>(ids[k]));
        if (isChannelInRange(channel) && controller >= 0 &&
            controller < VLMidiChannel::kControllerCount)
            appendEntry(channels[channel].controllerLists[controller], {ids[k], 0, true}, false);
    }
    return true;
}

void VLMidiManager::unmapKeyValue(std::int64_t partId)
{
    // Value id 0 marks a key entry, whose value is the part id. The part is taken off all keys of
    // all channels.
    removeFromEveryChannel(channels.get(), lock, &VLMidiChannel::keyLists,
                           [partId](const _vl_midi_map& entry, std::int32_t, std::int32_t)
                           { return entry.valueId == 0 && entry.value == partId; });
}

void VLMidiManager::pruneInvalidMappings()
{
    // Without a control manager nothing can tell which ids are in use, so every entry is kept.
    if (controls == nullptr)
        return;
    removeFromEveryChannel(channels.get(), lock, &VLMidiChannel::controllerLists,
                           [this](const _vl_midi_map& entry, std::int32_t c, std::int32_t n)
                           {
                               // Asked with the manager's lock held, so the answer must not depend
                               // on a thread that is waiting for this lock.
                               if (controls->isControlValueInUse(entry.valueId))
                                   return false;
                               logMessage("MIDI", "velmora::VLMidiManager::pruneInvalidMappings",
                                          "Unmapping chan %d cc %d from val id %d", c, n,
                                          static_cast<int>(entry.valueId));
                               return true;
                           });
}

// ---- the "midm" form ----

VLSmartPtr<VLRiffPacker> VLMidiManager::saveMidiMap() const
{
    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(kChunkIdMidiManager));
    // loadMidiMap reads the maps only behind a readable version record; a form without one would
    // load as an empty map.
    addVersionRecord(*form);
    VLSmartPtr<VLRiffPacker> keys(new VLRiffPacker(kChunkIdKeyMap));
    VLSmartPtr<VLRiffPacker> controllers(new VLRiffPacker(kChunkIdControlMap));
    // Held over both walks, so keys and controllers are saved as they stood at one moment.
    VLScopedLock guard(lock);
    for (std::int32_t c = 0; c < kChannelCount; ++c)
    {
        // Key entries hold part ids, not control values, so every one is written.
        for (std::int32_t k = 0; k < VLMidiChannel::kKeyCount; ++k)
        {
            for (auto* node = channels[c].keyLists[k].firstNode(); node != nullptr;
                 node = node->next)
            {
                // Zeroed first, so the bytes that no field fills are stored as 0 and not as stack
                // contents.
                std::uint8_t record[kRecordBytes] = {};
                storeInt32LE(record, c);
                storeInt32LE(record + 4, k);
                storeInt64LE(record + 8, node->value.value);
                record[16] = node->value.enabled ? 1 : 0;
                keys->addChild(makeLeaf(kChunkIdKeyMapping, record, kRecordBytes));
            }
        }
    }
    for (std::int32_t c = 0; c < kChannelCount; ++c)
    {
        for (std::int32_t n = 0; n < VLMidiChannel::kControllerCount; ++n)
        {
            for (auto* node = channels[c].controllerLists[n].firstNode(); node != nullptr;
                 node = node->next)
            {
                // Entries whose control value is no longer in use are left out, as pruning would
                // drop them. Without a control manager no controller entry is written.
                if (controls == nullptr || !controls->isControlValueInUse(node->value.valueId))
                    continue;
                std::uint8_t record[kRecordBytes] = {};
                storeInt32LE(record, c);
                storeInt32LE(record + 4, n);
                // Low byte first: id 300 is 0x012C and is stored as 2C 01, which readMapRecords
                // joins again as 0x2C + 0x01 x 256.
                record[16] = static_cast<std::uint8_t>(node->value.valueId & 0xFF);
                record[17] = static_cast<std::uint8_t>(node->value.valueId >> 8);
                controllers->addChild(makeLeaf(kChunkIdControllerMapping, record, kRecordBytes));
            }
        }
    }
    form->addChild(keys);
    form->addChild(controllers);
    return form;
}

namespace
{

/** One stored mapping record: channel, controller or key, part id, control-value id. */
struct MapRecord
{
    std::int32_t channel;
    std::int32_t number;
    std::int64_t partId;
    std::uint16_t id;
};

/** The full-length records of the given id among the map's children, in order, in one walk. */
std::vector<MapRecord> readMapRecords(const VLSmartPtr<VLRiffPacker>& map, std::int32_t recordId)
{
    std::vector<MapRecord> records;
    // A missing map counts as one without children, so the result is empty and not an error.
    for (std::int32_t i = 0, n = map.isNull() ? 0 : map->childCount(); i < n; ++i)
    {
        const VLSmartPtr<VLRiffPacker> record = map->childAt(i);
        // A shorter record is skipped, because the fixed offsets below would read past its
        // payload. A longer one is accepted and its extra bytes are ignored.
        if (record->getChunkId() != recordId || record->getPayloadLength() < kRecordBytes)
            continue;
        const std::uint8_t* bytes = record->getPayload();
        // Both kinds of record are decoded alike; loadMidiMap then uses the value id of a
        // controller record and the part id of a key record.
        records.push_back({loadInt32LE(bytes), loadInt32LE(bytes + 4), loadInt64LE(bytes + 8),
                           static_cast<std::uint16_t>(bytes[16] | (bytes[17] << 8))});
    }
    return records;
}

} // namespace

std::int32_t VLMidiManager::loadMidiMap(const VLSmartPtr<VLRiffPacker>& form)
{
    // Checked before anything changes, so a wrong form leaves the current mappings in place.
    if (form.isNull() || form->getChunkId() != kChunkIdMidiManager)
        return kResultWrongForm;
    // The records are read before the lock is taken: the audio thread waits for it, and a map
    // holds thousands of records.
    std::vector<MapRecord> controllers, keys;
    // With a missing or newer version both vectors stay empty; the current mappings are still
    // cleared below and the result is success.
    if (hasReadableVersion(*form))
    {
        controllers =
            readMapRecords(form->findChild(kChunkIdControlMap), kChunkIdControllerMapping);
        keys = readMapRecords(form->findChild(kChunkIdKeyMap), kChunkIdKeyMapping);
    }
    // Held from the clearing to the last append, so the audio thread meets either the old map or
    // the complete new one. The calls below enter the lock again.
    VLScopedLock guard(lock);
    clearAllMappings();
    for (const MapRecord& r : controllers)
    {
        // Restoring a map appends quietly: only the mapping operations log.
        if (isChannelInRange(r.channel) && isControllerInRange(r.number))
            appendEntry(channels[r.channel].controllerLists[r.number], {r.id, 0, true}, false);
    }
    // Stored numbers may be out of range; addKeyMapping refuses such a record by itself. Its
    // answer is not looked at, so one bad record is dropped and the rest still loads.
    for (const MapRecord& r : keys)
        addKeyMapping(r.channel, r.number, r.partId);
    return kResultSuccess;
}

} // namespace velmora
