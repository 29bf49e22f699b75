#pragma once

#include "banks/VLFilePacker.h"
#include "banks/VLPromptService.h"
#include "foundation/VLMetaData.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora
{

/** A bank is refused when its version number is below this (1.0.0). */
constexpr std::uint32_t kMinimumBankVersion = 100000;
/** Result of validate for a damaged bank, and of openAndRepair when the repair did not make
    the bank whole. */
constexpr std::int32_t kResultBankRefused = 15;

/** A bank of 64 patch slots: a compartment container holding one bank metadata record
    ('meta' 0, a "meta" chunk tree), 64 slot metadata records ('pmta' 0..63) and 64 patch
    blocks ('pdat' 0..63, raw bytes as the patch editor stores them; an empty slot holds one
    zero byte). The patch bytes are opaque here: a chunk tree whose "data" child carries the
    layer patch, read only by the code that loads patches.

    The system reads banks, creates empty ones, repairs damaged ones and rewrites metadata; it
    never writes patch data. Files carry the extension ".vl_skbank".

    Errors: as the container. Reads of a missing or damaged compartment give the defaults
    (a default record, an empty block); a file that can no longer be opened throws
    VLException 13 "No input stream.  File moved?".

    Message thread only. */
class VLBankFile : public VLFilePacker
{
public:
    static constexpr std::int32_t kSlotCount = 64;

    VLBankFile();
    ~VLBankFile() override;

    /** Creates the bank file with the default compartments in the order meta, pmta 0, pdat 0,
        ..., pmta 63, pdat 63; every metadata record is the same default record (one fresh
        identity). 1; the failing result of the open or of an insert (the half-made file is
        then removed and this object forgets it). Throws the container's create errors. */
    std::int32_t createEmptyBank(const juce::File& path);

    /** 1 when the bank holds exactly 1 'meta', 64 'pmta' and 64 'pdat' compartments.
        Otherwise the bank is damaged: it is logged, closed, and the answer is 15. Nothing is
        asked here, so no scan, load or host call ever stops at a question: the repair is
        offered (askToRepair) only where the user adds the bank. */
    std::int32_t validate();

    /** Asks "Bank File Damaged" whether to repair a bank that validate refused; the answer
        comes later, through the prompt service's callback. */
    static void askToRepair(VLPromptService& prompts, VLPromptService::YesNoAnswer answer);

    /** Opens the bank at `path` (with verification) and repairs it when its compartments are
        not those of a whole bank. 1 when the bank then holds at least those counts (extra
        compartments are kept); otherwise the bank is closed (logged) and the failing result
        answered: the open's, or 15. */
    std::int32_t openAndRepair(const juce::File& path);

    /** Adds the missing compartments at the end (never removes any). 1, or the result of the
        first insert that failed. Refuses (9) a bank whose file was not opened. */
    std::int32_t repair();

    /** A new record read from ('meta', 0); the defaults when missing or damaged. */
    VLSmartPtr<VLMetaData> readBankMetadata();
    /** The identity that ('meta', 0) carries; false when the record is missing or damaged,
        holds no identity, holds the nil one, or the file can no longer be read. */
    bool readBankIdentity(VLUuid& identity);
    /** The identity a "meta" chunk carries, by readBankIdentity's rules (a record of a bank as
        the librarian state keeps it reads the same); false for a null chunk. */
    static bool identityInRecord(const VLSmartPtr<VLRiffPacker>& record, VLUuid& identity);
    /** Replaces ('meta', 0); true when the update succeeded. */
    bool writeBankMetadata(const VLSmartPtr<VLMetaData>& metadata);
    /** A new record read from ('pmta', slot); the defaults for a slot outside 0..63 or a
        missing or damaged compartment. */
    VLSmartPtr<VLMetaData> readPatchMetadata(std::int32_t slot);
    /** Replaces ('pmta', slot) for a slot in 0..63 and a record; true on success. */
    bool writePatchMetadata(std::int32_t slot, const VLSmartPtr<VLMetaData>& metadata);
    /** The bytes of ('pdat', slot); empty for a slot outside 0..63 or a missing or damaged
        compartment. */
    juce::MemoryBlock readPatchData(std::int32_t slot);
    using VLFilePacker::readPatchData;

    static std::int32_t getSlotCount() { return kSlotCount; }

    /** ((a x 100 + b) x 10 + c) x 100 of the header's first three version words, in unsigned
        32-bit arithmetic. */
    std::uint32_t getVersionNumber() const;
    /** The counts of a whole bank: 1 'meta', 64 'pmta', 64 'pdat'. */
    bool hasExpectedCompartments() const;
    /** At least the counts of a whole bank (a repair keeps extra compartments). */
    bool hasAllCompartments() const;

private:
    std::int32_t readMetadataInto(std::int32_t type, std::int32_t n, VLMetaData& metadata);
};

/** The image chunk of metadata pictures: "img " with the leaves "widh" (int32 width), "heit"
    (int32 height) and "data" (width x height x 4 bytes, unpremultiplied red, green, blue,
    alpha, x in the outer loop and y in the inner one). Null for an invalid image. */
VLSmartPtr<VLRiffPacker> imageToChunk(const juce::Image& image);

/** The image of such a chunk (its own id is not looked at): a null image unless "widh" and
    "heit" hold at least 4 bytes each, both sizes lie in 1..4095, and "data" holds at least
    width x height x 4 bytes. */
juce::Image imageFromChunk(const VLSmartPtr<VLRiffPacker>& chunk);

} // namespace velmora
