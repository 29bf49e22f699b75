#pragma once

#include "engine/VLMidiChannel.h"
#include "engine/VLMidiEvent.h"
#include "engine/VLResultCodes.h"
#include "foundation/VLEventHandler.h"
#include "foundation/VLList.h"
#include "foundation/VLLocker.h"
#include "foundation/VLObjectIdentity.h"
#include "foundation/VLRange.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLControlManager;

/** Turns the raw MIDI bytes of a host block into tokens, applies controller messages to the
    control values mapped to them, and keeps the mapping tables (per channel: which control
    values each controller moves, which parts each key belongs to), stored as the form "midm".

    Tokenizing: note off, note on and controller messages become tokens; a newer message
    replaces a pending one of the same kind, channel and key or controller. Aftertouch, pitch
    bend, program change and channel pressure are skipped by their length; other bytes one at
    a time (no running status). A message that runs past the end of the bytes, or a note or
    controller message whose data bytes have the top bit set, is not a message: its status
    byte is skipped alone and reading goes on at the next byte. Applying: each controller token
    other than 123 sets every enabled control value mapped to its channel and controller to
    value / 127 (single precision). Note tokens only move the held-key counters.

    Ranges: channels 0-15, keys 0-127, controllers 0-255. Mapping operations given an index
    outside these change nothing and answer false; the engine services answer 13 for them
    (see the is...InRange helpers).

    Threads: processMidiDataBuffer and the learning functions run on the audio thread; they
    hold the manager's lock (a recursive critical section) while they use the pending list and
    walk the controller lists, and allocate nothing for blocks of up to kMaxBlockBytes bytes.
    Mapping operations take the same lock for each list they change, from any thread. */
class VLMidiManager : public VLObjectIdentity<VLMidiManager, VLEventHandler>, public VLResultCodes
{
public:
    static constexpr const char* kClassName = "VLMidiManager";

    static constexpr std::int32_t kChannelCount = 16;
    /** The most MIDI bytes the processor hands over per host block. */
    static constexpr std::int32_t kMaxBlockBytes = 256;

    using EventList = VLList<VLMidiEvent>;

    /** 16 empty channels, an empty pending list with nodes for a full block, a new lock.
        Registers with the parent when there is one. The control manager is not owned. */
    VLMidiManager(VLEventHandler* parent, VLControlManager* controls);
    /** Shares the control manager and parent link; copies the channels and the pending list;
        a lock of its own. */
    VLMidiManager(const VLMidiManager& other);
    ~VLMidiManager() override;

    /** Zeroes the held-key counters of every channel; mappings stay. */
    void reset() override;
    /** No effect. */
    void setActive(bool active) override;

    /** The map managers' events (handleMapEvent, engine/VLEngineForms.h): message 2 runs
        pruneInvalidMappings, message 7 loads a "midm" root with loadMidiMap. */
    std::int32_t handleEvent(VLEvent* event) override;

    // ---- tokenizer and controller input (audio thread) ----

    /** Tokenizes the bytes into the list (the pending list or a caller's own), coalescing
        with the tokens already in it, and moves the held-key counters. True when a token was
        made or a message of another kind skipped by its length. */
    bool tokenizeMidiData(const std::uint8_t* bytes, std::int32_t count, EventList& list);
    /** Tokenizes into the pending list, then drains it, applying controller tokens. Answers
        what the tokenizer answered. */
    bool processMidiDataBuffer(const std::uint8_t* bytes, std::int32_t count);
    /** The one-based key numbers held on the channel, {first, width}; {-1, 0} when none are
        held or the channel is out of range. */
    VLIRange heldKeyRange(std::int32_t channel) const;
    /** Every counter and total of the 16 channels := 0. */
    void resetHeldKeys();
    /** Tokens waiting in the pending list. */
    std::int32_t pendingEventCount() const { return pendingEvents.size(); }
    const EventList& getPendingEvents() const { return pendingEvents; }
    /** Read access to a channel (0-15), for tests and the engine's queries. */
    const VLMidiChannel& channelAt(std::int32_t channel) const { return channels[channel]; }

    // ---- MIDI learn (audio thread while learning is armed) ----

    /** Learns the controller that the bytes move first for the control value: maps the
        first controller message (other than 123) while the value is in use, then consumes
        the messages that repeat that channel and controller until another controller
        message comes. marker, channel and controller (each may be null) get 0, the channel
        and the controller mapped, or -1; bytesUsed the offset just past the last message
        consumed, so that the next armed control value learns from the rest. 1 when mapped,
        6 when no controller was mapped (also when the bytes hold no message), 9 or 13 when
        the mapping was refused. Resets the held-key counters. */
    std::int32_t mapControllerFromData(std::uint16_t id, const std::uint8_t* bytes,
                                       std::int32_t count, std::int32_t* marker,
                                       std::int32_t* channel, std::int32_t* controller,
                                       std::int32_t* bytesUsed);
    /** Adds a mapping of the channel and controller to the id: 13 for a channel outside
        0-15 or a controller outside 0-255, else 1 (9 when it could not be stored). Resets the
        held-key counters in every case. */
    std::int32_t mapControllerToValue(std::uint16_t id, std::int32_t channel,
                                      std::int32_t controller);
    /** Finds the key range that the first note message of the bytes names: a note on gives
        the keys held on its channel when they span a width of at least 2, a note off the
        released key alone; key numbers are one-based. 1 with the outputs set, 2 when there is
        nothing to learn. */
    std::int32_t findKeyRangeFromData(const std::uint8_t* bytes, std::int32_t count,
                                      std::int32_t& channel, std::int32_t& low, std::int32_t& high);

    // ---- mapping tables (any thread; each list change under the lock) ----

    void clearAllMappings();
    /** Reads a "midm" form: another root answers 16 and changes nothing; otherwise the tables
        are emptied and, with a version record of at most 1.4.0, refilled from the "cnth" and
        "keyh" records (every entry enabled; short records and indices outside the tables are
        skipped). 1 otherwise. */
    std::int32_t loadMidiMap(const VLSmartPtr<VLRiffPacker>& form);
    /** The "midm" form: every key entry, and the controller entries whose value is in use. */
    VLSmartPtr<VLRiffPacker> saveMidiMap() const;

    bool setMidiControlToValueId(std::int32_t channel, std::int32_t controller, std::uint16_t id);
    bool addMidiControlToValueId(std::int32_t channel, std::int32_t controller, std::uint16_t id);
    void unmapControlValueId(std::uint16_t id);
    void enableMappedControlValueId(std::uint16_t id, bool enabled);
    bool isKeyMapped(std::int64_t partId, std::int32_t channel, std::int32_t key) const;
    bool isCCMapped(std::uint16_t id, std::int32_t channel, std::int32_t controller) const;
    /** The last channel and controller, in channel then controller order, whose list holds
        the id; true when any does (outputs untouched otherwise). */
    bool findMappingForValueId(std::uint16_t id, std::int32_t& channel,
                               std::int32_t& controller) const;
    bool setKeyMapping(std::int32_t channel, std::int32_t key, std::int64_t partId);
    bool addKeyMapping(std::int32_t channel, std::int32_t key, std::int64_t partId);
    /** Keys first to first + width inclusive; stops at the first refused key. */
    bool setKeyRangeMapping(std::int32_t channel, const VLIRange& keys, std::int64_t partId);
    bool addKeyRangeMapping(std::int32_t channel, const VLIRange& keys, std::int64_t partId);
    /** Controller first + k to ids[k] for k = 0 .. width - 1 (the last controller excluded). */
    bool addMidiCCtoControlValueRange(std::int32_t channel, const VLIRange& controllers,
                                      const std::uint16_t* ids);
    void unmapKeyValue(std::int64_t partId);
    /** Removes every controller entry whose value the control manager reports not in use. */
    void pruneInvalidMappings();

    static bool isChannelInRange(std::int32_t channel)
    {
        return channel >= 0 && channel < kChannelCount;
    }
    static bool isKeyInRange(std::int32_t key)
    {
        return key >= 0 && key < VLMidiChannel::kKeyCount;
    }
    static bool isControllerInRange(std::int32_t controller)
    {
        return controller >= 0 && controller < VLMidiChannel::kControllerCount;
    }

private:
    using MapList = VLMidiChannel::MapList;

    bool appendEntry(MapList& list, const _vl_midi_map& entry, bool replace);
    /** The id into the controller's list, after emptying it when `replace`; false for a
        channel or controller out of range. */
    bool mapControllerToValueId(std::int32_t channel, std::int32_t controller, std::uint16_t id,
                                bool replace);
    /** The part into the lists of the keys, after emptying each when `replace`; stops at the
        first key out of range and answers false. */
    bool mapKeysToPart(std::int32_t channel, const VLIRange& keys, std::int64_t partId,
                       bool replace);
    void addToken(const VLMidiEvent& token, EventList& list);
    void applyController(const VLMidiEvent& token);
    static void preallocateBlock(EventList& list);

    VLControlManager* controls;
    std::unique_ptr<VLMidiChannel[]> channels;
    EventList pendingEvents;
    /** Tokens of the learning functions, kept apart from the pending list. */
    EventList learnEvents;
    mutable VLLocker lock;
};

} // namespace velmora
