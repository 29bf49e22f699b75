#pragma once

#include "foundation/VLSmartPtr.h"
#include "plugin/files/QuorvaneStateRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora
{

class QuorvaneEngineHost;
class QuorvaneHostParameters;
class QuorvaneLibrary;
class VLMetaData;
class VLPromptService;

/** What a load from a bank slot leaves for the window and the record: whether the patch was
    taken, the slot's metadata (name and picture; null without) and its bank's identity. */
struct QuorvanePatchOrigin
{
    bool loaded = false;
    VLSmartPtr<VLMetaData> metadata;
    std::array<std::uint8_t, 16> bankUuid{};
};

/** The one road by which a patch reaches the engine, and what is known of the patch that
    plays, whoever chose it (the window, a restore, a build): its "ptch" bytes, the compressor
    values its output stage brings, whether it plays or is on its way, the serial of its last
    post, whether it came from a bank with its refresh still to come, and the compressor
    setting that load carries.

    Everything here is read and written with the instance lock held (a build on a host thread
    looks at it), on whichever thread holds it. The loads from a bank slot or a packed patch
    belong to the message thread: they read bank files with no lock held and take the lock for
    the post only; a failure is said in the "Patch Load Failed" box. */
class QuorvanePlayingPatch
{
public:
    /** The fade of a patch handed to the engine. */
    static constexpr double fadeSeconds = 0.25;

    QuorvanePlayingPatch(QuorvaneEngineHost& host, QuorvaneHostParameters& parameters);

    /** The bank side and the boxes the loads below need; message thread, before any load. */
    void setLoadServices(QuorvaneLibrary* bankSide, VLPromptService* promptService) noexcept
    {
        library = bankSide;
        prompts = promptService;
    }
    /** Reads, packs and posts the slot's patch, from a bank. A bank whose file is missing is
        opened first when the file is back; while it is not, nothing loads. Message thread. */
    QuorvanePatchOrigin loadBankSlot(int bankIndex, int slotIndex);
    /** Checks and posts a packed patch with the fade: true on success, else the "Patch Load
        Failed" box with the reason. Message thread. */
    bool loadPacked(const juce::MemoryBlock& blob);

    /** Posts a "ptch" payload to the part with the fade and, when the engine took it (done or
        queued), takes it as the patch that plays. The engine's result; 0 without an engine. */
    std::int32_t post(const juce::MemoryBlock& payload);
    /** A restore's patch, read from its bank file: taken as the patch that plays (the next
        build loads it when no engine runs), from a bank, with the restore's compressor. */
    void handOver(juce::MemoryBlock bytes, const QuorvaneStateRecord::CompressorSetting& setting);
    /** Posts the patch handed over to the engine; false, and the patch no longer plays, when
        the engine did not queue it. With an engine. */
    bool postHandedOver();
    /** Waits at most that long until the last post has switched in (or was refused or
        overtaken). With an engine; not on the event or the audio thread. */
    bool waitUntilTakenUp(int milliseconds);
    /** Loads the bytes into the part of an engine just built, before its voice starts. */
    void loadIntoNewEngine();
    /** A new engine: no post made to it yet. */
    void forgetSerial() noexcept { lastSerial = 0; }

    const juce::MemoryBlock& bytes() const noexcept { return loaded; }
    /** The engine plays the bytes, or has them on its way. */
    bool plays() const noexcept { return playing; }
    /** What the bytes' output stage brings of the compressor. */
    const QuorvaneStateRecord::CompressorValues& patchCompressor() const noexcept
    {
        return ownCompressor;
    }
    /** A patch from a bank was handed to the engine and its refresh is still to come. */
    bool isFromBank() const noexcept { return fromBank; }
    void setFromBank(bool value) noexcept { fromBank = value; }
    /** What a restore's record sets of the compressor, for the patch that restore loads: the
        refresh after the load applies it, and the patch keeps its own values for the rest.
        Empty for a patch chosen in the librarian. */
    const QuorvaneStateRecord::CompressorSetting& settingForLoad() const noexcept
    {
        return compressorForLoad;
    }
    void setSettingForLoad(const QuorvaneStateRecord::CompressorSetting& setting)
    {
        compressorForLoad = setting;
    }

private:
    /** Takes the bytes as the patch that plays: the compressor values and the host map
        follow them. */
    void remember(juce::MemoryBlock bytes);

    void showLoadFailed(const juce::String& message);

    QuorvaneEngineHost& host;
    QuorvaneHostParameters& parameters;
    QuorvaneLibrary* library = nullptr;
    VLPromptService* prompts = nullptr;
    juce::MemoryBlock loaded;
    bool playing = false;
    QuorvaneStateRecord::CompressorValues ownCompressor;
    /** The serial of the last patch load posted to this engine, by a restore or the window
        (0: none since the engine was built). */
    std::int64_t lastSerial = 0;
    bool fromBank = false;
    QuorvaneStateRecord::CompressorSetting compressorForLoad;
};

} // namespace velmora
