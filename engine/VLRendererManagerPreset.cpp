/*
 * Writes the parts marked for the preset into one chunk tree and builds parts from such a tree.
 * Saving stores each part's settings, one patch per layer and the ids of its control values.
 * Loading has two stages: buildPresetParts makes the parts through loadPresetPart in a list
 * outside the slots, and loadFullPresetRiff places them once all have been read. A failure in any
 * part deletes the whole list, so the slots never receive half a preset.
 */
#include "engine/VLRendererManager.h"

#include "engine/VLPatchRenderer.h"
#include "engine/VLPolyPatch.h"
#include "foundation/VLLog.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <vector>

namespace velmora
{

namespace
{

// Log lines name this entry point, though loadPresetPart, further down the call path, writes them.
constexpr const char* kPresetLocation = "VLRendererManager::loadFullPresetRiff";

/** A little-endian integer of up to 8 bytes from a payload that may be shorter than the
    field: the bytes that are there, zero above them. */
std::int64_t readLittleEndian(const VLRiffPacker& chunk, std::int32_t width)
{
    const std::uint8_t* bytes = chunk.getPayload();
    const std::int32_t n = std::min(chunk.getPayloadLength(), width);
    std::uint64_t value = 0;
    // The lowest byte comes first: 40 01 gives 0x40 + 0x100 = 320. Each byte is widened before the
    // shift, which reaches 56 bits for the eighth byte and would not fit an int.
    for (std::int32_t i = 0; i < n; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    // A 4-byte field is signed: FF FF FF FF is collected as 4294967295 and becomes -1 here. A lone
    // FF stays 255, as the missing bytes count as zero.
    if (width == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

// Makes no length check: the caller must know that the payload holds at least 2 * i + 2 bytes. For
// i = 1 the bytes 2 and 3 are read, and 34 12 gives 0x1234.
std::uint16_t idAt(const VLRiffPacker& chunk, std::int32_t i)
{
    const std::uint8_t* bytes = chunk.getPayload() + 2 * i;
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The width may be at most 8, the size of the buffer. A value of 64 in width 4 becomes 40 00 00
// 00, which readLittleEndian turns back into 64.
VLSmartPtr<VLRiffPacker> intLeaf(std::int32_t id, std::int64_t value, std::int32_t width)
{
    std::uint8_t bytes[8];
    for (std::int32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, width));
}

VLSmartPtr<VLRiffPacker> idLeaf(std::int32_t id, const VLVector<std::uint16_t>& ids)
{
    VLVector<std::uint8_t> bytes;
    for (std::int32_t i = 0; i < ids.size(); ++i)
    {
        bytes.append(static_cast<std::uint8_t>(ids.itemAt(i) & 0xFF));
        bytes.append(static_cast<std::uint8_t>(ids.itemAt(i) >> 8));
    }
    // An empty list has no first item to point at, so it becomes a leaf with a null payload of
    // length 0, which loading reads as no ids.
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(id, bytes.isEmpty() ? nullptr : bytes.itemPointer(0), bytes.size()));
}

/** The version rule of the stored ids: a "ver " child whose first three numbers give at most
    1.4.0. The fourth number takes no part, so 12 bytes are enough. */
bool storedIdsApply(const VLRiffPacker& form)
{
    const VLSmartPtr<VLRiffPacker> record = form.findChild(kChunkIdVersion);
    if (record.isNull() || record->getPayloadLength() < 12)
        return false;
    const std::uint8_t* bytes = record->getPayload();
    // A newer form is not refused by this: its value ids are ignored, while its parts and patches
    // still load.
    return versionValue(loadInt32LE(bytes), loadInt32LE(bytes + 4), loadInt32LE(bytes + 8)) <=
           kCurrentVersionValue;
}

} // namespace

VLSmartPtr<VLRiffPacker> VLRendererManager::saveFullPresetRiff()
{
    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(kChunkIdFullPreset));
    addVersionRecord(*form);
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr || !part->isIncludedInPreset())
            continue;
        VLSmartPtr<VLRiffPacker> rndr(new VLRiffPacker(kChunkIdPart));
        const std::int32_t layers = part->getLayerCount();
        rndr->addChild(intLeaf(kChunkIdPartId, part->getId(), 8));
        rndr->addChild(intLeaf(kChunkIdLayerCount, layers, 4));
        rndr->addChild(intLeaf(kChunkIdMaxPolyphony, part->getMaxPolyphony(), 4));
        // Every layer gets a patch chunk, an empty one if there is nothing to save. Loading finds
        // a layer by the position of its patch, so leaving out layer 1 of 3 would make layer 2
        // load as layer 1.
        for (std::int32_t layer = 0; layer < layers; ++layer)
        {
            VLSmartPtr<VLRiffPacker> patch = part->saveLayerPatch(layer);
            rndr->addChild(
                patch.isNull() ? VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdPatch)) : patch);
        }
        VLVector<std::uint16_t> ids;
        for (std::int32_t layer = 0; layer < layers; ++layer)
            ids.append(part->getLayerFadeValueId(layer));
        rndr->addChild(idLeaf(kChunkIdLayerFadeIds, ids));
        ids.clear();
        for (std::int32_t p = 0; p < part->getParameterCount(); ++p)
            ids.append(part->getParameterValueId(p));
        rndr->addChild(idLeaf(kChunkIdParameterValueIds, ids));
        ids.clear();
        ids.append(part->getVolumeValueId());
        rndr->addChild(idLeaf(kChunkIdVolumeValueId, ids));
        rndr->addChild(intLeaf(kChunkIdPartMode, part->getMode(), 4));
        form->addChild(rndr);
    }
    return form;
}

// On failure the list comes back empty, so the loop places nothing. The message is posted in
// either case.
std::int32_t VLRendererManager::loadFullPresetRiff(const VLSmartPtr<VLRiffPacker>& form)
{
    std::vector<VLPatchRenderer*> built;
    const std::int32_t result = buildPresetParts(form, built);
    for (VLPatchRenderer* part : built)
        placePart(part);
    postThreadMessage(0, kWorkerThreadCategory, 3);
    return result;
}

std::int32_t VLRendererManager::buildPresetParts(const VLSmartPtr<VLRiffPacker>& form,
                                                 std::vector<VLPatchRenderer*>& built)
{
    if (form.isNull() || form->getChunkId() != kChunkIdFullPreset)
        return kResultNoData;
    const bool applyIds = storedIdsApply(*form);
    std::int32_t result = kResultDone;
    // Stops at the first part that fails. Children with another id, such as the version record,
    // are passed over, and a form without parts succeeds with nothing built.
    for (std::int32_t i = 0; i < form->childCount() && result == kResultDone; ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = form->childAt(i);
        if (child->getChunkId() == kChunkIdPart)
            result = loadPresetPart(*child, applyIds, built);
    }
    // The list includes the part that failed if it had already been made. Parts go last to first,
    // each set inactive before its deletion, as loadPresetPart had activated it.
    if (result != kResultDone)
    {
        // Never placed, so no other thread has seen them.
        for (auto it = built.rbegin(); it != built.rend(); ++it)
        {
            (*it)->setActive(false);
            delete *it;
        }
        built.clear();
    }
    return result;
}

std::int32_t VLRendererManager::loadPresetPart(const VLRiffPacker& rndr, bool applyIds,
                                               std::vector<VLPatchRenderer*>& built)
{
    const VLSmartPtr<VLRiffPacker> subc = rndr.findChild(kChunkIdLayerCount);
    const VLSmartPtr<VLRiffPacker> maxp = rndr.findChild(kChunkIdMaxPolyphony);
    // The layer count only has to be present; its value is not used, and the new part's own
    // getLayerCount limits the patches below. Refusals up to here come before the part is made and
    // leave nothing to delete.
    if (subc.isNull() || maxp.isNull() || subc->getPayloadLength() == 0 ||
        maxp->getPayloadLength() == 0)
        return kResultNoData;
    // Every voice is built at once: a stored polyphony is trusted only within reason.
    const auto polyphony = static_cast<std::int32_t>(readLittleEndian(*maxp, 4));
    if (polyphony > kMaxPresetPolyphony)
        return kResultNoData;
    // Parts in the list are not in the slots yet, so both are counted: with 3 placed and 2 built,
    // 5 is compared with the limit.
    if (getPartCount() + static_cast<std::int32_t>(built.size()) >= kMaxParts)
        return kResultTooManyParts;

    std::int64_t givenId = 0;
    const VLSmartPtr<VLRiffPacker> storedId = rndr.findChild(kChunkIdPartId);
    if (!storedId.isNull())
        givenId = readLittleEndian(*storedId, 8);
    // Two parts under one id could not be told apart: a taken id is not given again.
    const bool taken = hasPart(givenId) || std::any_of(built.begin(), built.end(),
                                                       [givenId](const VLPatchRenderer* p)
                                                       { return p->getId() == givenId; });
    if (taken)
        givenId = 0;
    // Made as createPart makes a part, but kept out of the slots until the whole preset is
    // read.
    auto* part = new VLPatchRenderer(this, attributes, controls, polyphony);
    // 0 stands for no usable stored id, either absent or taken; the part then keeps the id it was
    // made with.
    if (givenId != 0)
        part->setId(givenId);
    part->setIncludedInPreset(true);
    // Listed before the patches are read, so that buildPresetParts can delete this part if one of
    // them fails.
    built.push_back(part);
    part->setActive(true);
    if (mixerScratch)
        part->setVoicesActive(true);

    if (applyIds)
    {
        const VLSmartPtr<VLRiffPacker> vrid = rndr.findChild(kChunkIdParameterValueIds);
        // Half the payload length is the number of ids; an odd last byte is ignored, so 5 bytes
        // bind 2 parameters.
        if (!vrid.isNull())
            for (std::int32_t p = 0; p < vrid->getPayloadLength() / 2; ++p)
                part->bindParameterValue(p, idAt(*vrid, p));
        const VLSmartPtr<VLRiffPacker> vmid = rndr.findChild(kChunkIdVolumeValueId);
        if (!vmid.isNull() && vmid->getPayloadLength() >= 2)
            part->bindVolumeValue(idAt(*vmid, 0));
    }
    const VLSmartPtr<VLRiffPacker> mode = rndr.findChild(kChunkIdPartMode);
    part->setMode(mode.isNull() ? VLPatchRenderer::kModeFreeRunning
                                : static_cast<std::int32_t>(readLittleEndian(*mode, 4)));

    const VLSmartPtr<VLRiffPacker> xfid = applyIds ? rndr.findChild(kChunkIdLayerFadeIds) : nullptr;
    const std::int32_t fadeSlots = attributes != nullptr ? attributes->getLayerSlotCount() : 4;
    for (std::int32_t layer = 0, n = rndr.countChildren(kChunkIdPatch); layer < n; ++layer)
    {
        const VLSmartPtr<VLRiffPacker> patch = rndr.findChild(kChunkIdPatch, layer);
        // Fewer than two children marks the empty patch that saving writes for a layer with
        // nothing to store. The layer is then left as the new part has it, but its fade can still
        // be bound below.
        if (patch->childCount() >= 2)
        {
            // A filled patch beyond the part's layers fails the whole preset instead of being
            // dropped.
            const std::int32_t loaded = layer < part->getLayerCount()
                                            ? part->loadPatch(layer, patch)
                                            : VLPatchRenderer::kResultBadLayer;
            if (loaded != kResultDone)
            {
                logMessage("LOAD", kPresetLocation, "Error:  Bad patch data in preset.");
                return loaded;
            }
        }
        // A layer's fade is bound after its patch has loaded, and only if an id was stored for it:
        // 6 bytes hold 3 ids, so layer 3 keeps its own.
        if (!xfid.isNull() && layer < xfid->getPayloadLength() / 2 && layer < fadeSlots)
            part->bindLayerFadeValue(layer, idAt(*xfid, layer));
    }
    return kResultDone;
}

} // namespace velmora
