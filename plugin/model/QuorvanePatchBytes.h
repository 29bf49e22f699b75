#pragma once

#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "plugin/files/QuorvaneStateRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora
{

/** What the instance reads of patches as bytes, before any engine has them: the packed form
    the librarian and presets hand over, a bank slot read on a host thread, the facts of a
    "ptch" payload and the texts a patch carries.

    Any thread but the audio thread: each allocates, and factsOf loads the patch into a
    scratch voice. None holds or takes a lock. */

/** What the window reads of a "ptch" payload before any engine has loaded it (from a scratch
    voice): which of parameters 0..15 it binds operator inputs to, and the compressor values its
    output stage brings (all 0 when it has none, or does not load). */
struct QuorvanePatchFacts
{
    std::array<bool, QuorvaneStateRecord::numParameters> usedParameters{};
    QuorvaneStateRecord::CompressorValues compressor;
};

/** A packed patch as checked for loading: the "ptch" payload (empty when the patch holds
    none: nothing to post, yet no failure), or why it cannot load ("Error:  ..."). */
struct QuorvaneCheckedPatch
{
    juce::MemoryBlock payload;
    juce::String error;
};

/** The first chunk of the id in the tree, own children before their subtrees, leaving the
    metadata record out: its picture holds a "data" leaf of its own. Null when there is none. */
VLSmartPtr<VLRiffPacker> findPatchChunk(const VLRiffPacker& tree, std::int32_t id);

/** Whether the tree's version record (when it has one with its three numbers) names a patch
    older than the oldest the engine plays. */
bool isTooOld(const VLRiffPacker& tree);

/** Checks a packed patch (the librarian's or a preset's form): too short, not a chunk tree or
    too old gives the error a "Patch Load Failed" box shows; else its payload. */
QuorvaneCheckedPatch checkPackedPatch(const juce::MemoryBlock& blob);

/** The "ptch" bytes of the patch in a slot of a bank file, with a reader of its own; empty
    when the slot cannot be read, holds no patch or one too old to play (a load from the
    librarian, which says why, is left to it). */
juce::MemoryBlock patchOfSlot(const juce::File& bank, int slot);

/** The facts of a "ptch" payload (all false and 0 for none, or one that does not load). */
QuorvanePatchFacts factsOf(const void* patchBytes, std::int32_t length);

/** A patch text (8-bit bytes): UTF-8 when it is valid UTF-8, else byte for byte. Empty for
    null or a length of 0 or less. */
juce::String textFromPatchBytes(const char* text, std::int32_t length);

} // namespace velmora
