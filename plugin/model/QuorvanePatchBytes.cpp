/*
 * Turns patch bytes into what the instance can use before an engine sees them. A packed patch or a
 * bank slot's bytes are opened as a chunk tree and held against the version limit, then the
 * payload of the data chunk is copied out. checkPackedPatch gives a refusal as text, patchOfSlot
 * as an empty block. factsOf takes such a payload and loads it into a voice made for that call.
 * Nothing is kept between calls.
 */
#include "plugin/model/QuorvanePatchBytes.h"

#include "banks/VLBankFile.h"
#include "engine/VLPolyPatch.h"
#include "foundation/VLChunkIds.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLException.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOperatorRegistry.h"
#include "plugin/model/QuorvanePatchLoadCodes.h"

namespace velmora
{

namespace
{
using patchload::patchErrorCode;
using patchload::resultDone;
using patchload::unknownError;
/** Version 0.9.3 as ((a x 100 + b) x 10 + c) x 100. */
constexpr std::uint32_t oldestPatchVersion = 9300;
/** A version record's three numbers that count. */
constexpr std::int32_t versionBytes = 12;

constexpr const char* corruptPatch = "Error:  Invalid or corrupt patch.";
constexpr const char* unparsablePatch = "Error:  Invalid patch data.";

// Builds the number lowest byte first, whatever the machine's byte order or the address's
// alignment: 1, 2, 0, 0 gives 513. The bytes are widened to unsigned first, so a top byte of 128
// or more is not shifted into a sign bit.
std::int32_t readInt32(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}
} // namespace

VLSmartPtr<VLRiffPacker> findPatchChunk(const VLRiffPacker& tree, std::int32_t id)
{
    VLSmartPtr<VLRiffPacker> own = tree.findChild(id, 0);
    if (!own.isNull())
        return own;
    // Depth first: everything under child 0 is searched before child 1, so a deep match in the
    // first wins over a shallower one below the second.
    for (std::int32_t i = 0; i < tree.childCount(); ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = tree.childAt(i);
        if (child.isNull() || child->getChunkId() == kChunkIdMetadata)
            continue;
        VLSmartPtr<VLRiffPacker> found = findPatchChunk(*child, id);
        if (!found.isNull())
            return found;
    }
    return {};
}

bool isTooOld(const VLRiffPacker& tree)
{
    // A record too short for its three numbers counts as no record.
    const VLSmartPtr<VLRiffPacker> version = findPatchChunk(tree, kChunkIdVersion);
    // No record means not too old, so such a patch goes on to load. The length test covers the
    // three reads below, the last of which ends at byte 12.
    if (version.isNull() || version->getPayloadLength() < versionBytes)
        return false;
    const std::uint8_t* v = version->getPayload();
    const auto a = static_cast<std::uint32_t>(readInt32(v));
    const auto b = static_cast<std::uint32_t>(readInt32(v + 4));
    const auto c = static_cast<std::uint32_t>(readInt32(v + 8));
    // 0.9.3 gives (0 + 90 + 3) x 100 = 9300 and passes; 0.9.2 gives 9200 and is too old.
    return (1000u * a + 10u * b + c) * 100u < oldestPatchVersion;
}

// Its own refusals and any VLException thrown while the tree is read end in the one catch, so the
// caller looks at error alone to tell a failure.
QuorvaneCheckedPatch checkPackedPatch(const juce::MemoryBlock& blob)
{
    QuorvaneCheckedPatch checked;
    try
    {
        if (blob.getSize() < 32)
            throw VLException(patchErrorCode, corruptPatch);
        const VLRiffPacker tree(blob.getData(), static_cast<std::int64_t>(blob.getSize()), false);
        if (!tree.isValid())
            throw VLException(patchErrorCode, unparsablePatch);

        if (isTooOld(tree))
            throw VLException(patchErrorCode, corruptPatch);

        const VLSmartPtr<VLRiffPacker> data = findPatchChunk(tree, kChunkIdData);
        // Without a data chunk, or with an empty one, payload and error both stay empty:
        // loadPacked counts that as success and posts nothing.
        if (!data.isNull() && data->getPayloadLength() > 0)
            checked.payload.replaceAll(data->getPayload(),
                                       static_cast<std::size_t>(data->getPayloadLength()));
    }
    catch (const VLException& failure)
    {
        const VLSmartPtr<VLString> message = failure.getMessage();
        checked.payload.reset();
        // loadPacked knows a failure by a non-empty error, so an exception without a message gets
        // the general text.
        checked.error =
            message.isNull() ? juce::String(unknownError) : juce::String(message->cStr());
    }
    return checked;
}

// Takes the same steps as checkPackedPatch but gives no reason. On an empty block the state keeper
// leaves the restored patch marked as still to load.
juce::MemoryBlock patchOfSlot(const juce::File& bankPath, int slot)
{
    // A reader of its own: the bank-file manager's belong to the message thread.
    try
    {
        VLBankFile bank;
        if (bank.openPackedFile(bankPath, false) == resultDone)
        {
            const juce::MemoryBlock raw = bank.readPatchData(slot);
            // What a load from the librarian would refuse or find nothing in is left to it:
            // it says why.
            if (raw.getSize() <= 8)
                return {};
            const VLRiffPacker tree(raw.getData(), static_cast<std::int64_t>(raw.getSize()), false);
            // Validity comes first, because isTooOld searches the tree.
            if (!tree.isValid() || isTooOld(tree))
                return {};
            const VLSmartPtr<VLRiffPacker> data = findPatchChunk(tree, kChunkIdData);
            if (!data.isNull() && data->getPayloadLength() > 0)
                return juce::MemoryBlock(data->getPayload(),
                                         static_cast<std::size_t>(data->getPayloadLength()));
        }
    }
    catch (const VLException&)
    {
    }
    return {};
}

QuorvanePatchFacts factsOf(const void* patchBytes, std::int32_t length)
{
    QuorvanePatchFacts facts;
    if (patchBytes == nullptr || length <= 0)
        return facts;
    // The voice is given the address of scratch, so scratch is declared before it and destroyed
    // after it.
    VLRenderEngineAttributes scratch;
    registerOperatorKinds(scratch);
    VLPolyPatch voice(&scratch);
    const VLSmartPtr<VLObject> data(new VLDataBlock(patchBytes, length));
    if (voice.loadLayer(data, 0) != resultDone)
        return facts;
    for (int i = 0; i < QuorvaneStateRecord::numParameters; ++i)
        facts.usedParameters[static_cast<size_t>(i)] = voice.layerUsesParameter(0, i);
    // The cast gives null for a missing node as well as for one of another kind; the compressor
    // values then stay at their defaults.
    if (const auto* output =
            dynamic_cast<const VLOpOutput*>(voice.getNode(0, voice.findOutputOperator(0))))
        facts.compressor = {output->getCompressorThreshold(), output->getCompressorRollOff(),
                            output->getPreCompressionVolume()};
    return facts;
}

juce::String textFromPatchBytes(const char* text, std::int32_t length)
{
    if (text == nullptr || length <= 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString(text, length))
        return juce::String::fromUTF8(text, length);
    juce::String latin;
    // Each byte becomes one character up to 255, which takes at most two bytes in UTF-8, so twice
    // the length is enough.
    latin.preallocateBytes(static_cast<size_t>(length) * 2);
    // The cast through unsigned char keeps bytes from 128 up positive where char is signed: 0xE9
    // becomes character 233.
    for (std::int32_t i = 0; i < length; ++i)
        latin += static_cast<juce::juce_wchar>(static_cast<unsigned char>(text[i]));
    return latin;
}

} // namespace velmora
