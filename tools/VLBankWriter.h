#pragma once

#include "banks/VLBankFile.h"
#include "foundation/VLMetaData.h"
#include "foundation/VLRiffPacker.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace velmora
{

/** Puts whole patches into bank files: the slot bytes as the patch editor stores them and the
    slot's metadata. The bank code itself never writes patch data (banks are filled elsewhere);
    this is that elsewhere, for the factory bank and for tests. One thread. */
class VLBankWriter
{
public:
    /** The slot bytes of a patch: a tree whose "data" leaf holds the "ptch" bytes, after a
        version record (a, b, c, 1) unless `version` is empty. A null patch gives the tree
        without "data". */
    static juce::MemoryBlock slotBytes(const VLSmartPtr<VLRiffPacker>& patch,
                                       const std::vector<std::int32_t>& version = {1, 4, 0});

    /** Replaces slot `slot` of an open bank by the bytes and, when given, its metadata. True
        when every write succeeded. */
    static bool writeSlot(VLBankFile& bank, std::int32_t slot, const juce::MemoryBlock& bytes,
                          const VLSmartPtr<VLMetaData>& metadata = {});

    /** The bytes of a chunk tree without checksums; empty when it cannot be written. */
    static std::vector<std::uint8_t> serialise(const VLSmartPtr<VLRiffPacker>& tree);
};

} // namespace velmora
