#pragma once

#include <cstdint>

namespace velmora
{

/** A chunk id from its four characters: the first character is the most significant byte, so
    makeChunkId("meta") is 0x6D657461. Ids are stored little-endian, so the letters appear in
    reverse order in a file. */
constexpr std::int32_t makeChunkId(const char (&code)[5])
{
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// The vocabulary of every stored form, each id named once. The letters are part of the stored
// bytes: changing one makes every file written before unreadable. Ids that several forms use
// stand first; each form's own ids follow under its root.

// Ids of several forms ----------------------------------------------------------------------

/** The child that holds a string's bytes. */
constexpr std::int32_t kChunkIdString = makeChunkId("str ");
/** The version record of a form. */
constexpr std::int32_t kChunkIdVersion = makeChunkId("ver ");
/** A metadata record (the root of its form), also a bank's metadata compartment and the
    record a packed patch or a librarian state entry carries. */
constexpr std::int32_t kChunkIdMetadata = makeChunkId("meta");
/** A name string: of a metadata record, of one parameter of a patch. */
constexpr std::int32_t kChunkIdName = makeChunkId("name");
/** A description string: of a metadata record, of one parameter of a patch. */
constexpr std::int32_t kChunkIdDescription = makeChunkId("desc");
/** An identity's 16 bytes (inside a "uuid" form of their own). */
constexpr std::int32_t kChunkIdUuid = makeChunkId("uuid");
/** A creation time string, or a slide's time. */
constexpr std::int32_t kChunkIdTime = makeChunkId("time");
/** An image: "widh" and "heit" (int32 each) and the "data" pixels; also a slide's picture. */
constexpr std::int32_t kChunkIdImage = makeChunkId("img ");
/** Raw bytes: an image's pixels, a patch file's layer patch. */
constexpr std::int32_t kChunkIdData = makeChunkId("data");
/** A map onto controls: an operator input's control index, the parameter manager's list of
    parameters, the MIDI manager's list of controller mappings. */
constexpr std::int32_t kChunkIdControlMap = makeChunkId("cmap");

// Image "img " -------------------------------------------------------------------------------

constexpr std::int32_t kChunkIdImageWidth = makeChunkId("widh");
constexpr std::int32_t kChunkIdImageHeight = makeChunkId("heit");

// Metadata record "meta" ---------------------------------------------------------------------

/** The record's image: an "img " chunk stored under this id. */
constexpr std::int32_t kChunkIdMetadataImage = makeChunkId("ilog");
constexpr std::int32_t kChunkIdAuthor = makeChunkId("auth");
/** The lock flag, one byte; "pswd" holds the 8-byte hash of the password. */
constexpr std::int32_t kChunkIdLock = makeChunkId("lock");
constexpr std::int32_t kChunkIdPassword = makeChunkId("pswd");
constexpr std::int32_t kChunkIdGeo = makeChunkId("geo ");
constexpr std::int32_t kChunkIdGenre = makeChunkId("gnre");
/** One numeric tag, int32; a record holds any number of them. */
constexpr std::int32_t kChunkIdTag = makeChunkId("stag");

// Patch file "RIFF": a layer patch with its version and metadata ----------------------------

constexpr std::int32_t kChunkIdPatchFile = makeChunkId("RIFF");
/** Two children a patch file may carry beside its "data"; kept as they are, never read. */
constexpr std::int32_t kChunkIdPatchFilePcom = makeChunkId("pcom");
constexpr std::int32_t kChunkIdPatchFilePane = makeChunkId("pane");

// Layer patch "ptch" -------------------------------------------------------------------------

/** The root of a layer patch, as bank slots and the full-preset form store it. */
constexpr std::int32_t kChunkIdPatch = makeChunkId("ptch");
/** The parameters' names ("name" children) and descriptions ("desc" children). */
constexpr std::int32_t kChunkIdParameterNames = makeChunkId("vana");
constexpr std::int32_t kChunkIdParameterDescriptions = makeChunkId("vade");
/** One route of an operator: its 24-byte record. */
constexpr std::int32_t kChunkIdRoute = makeChunkId("rout");
/** The parameter auto-assignment flag. */
constexpr std::int32_t kChunkIdAutoAssign = makeChunkId("puse");

// Operator "op  " (the letters o and p and two blanks) ---------------------------------------

constexpr std::int32_t kChunkIdOperator = makeChunkId("op  ");
/** The operator's type id, int32. */
constexpr std::int32_t kChunkIdOperatorClass = makeChunkId("clas");
/** The kind's attribute block, byte for byte. */
constexpr std::int32_t kChunkIdAttributes = makeChunkId("attr");
/** The operator's object id, int64. */
constexpr std::int32_t kChunkIdObjectId = makeChunkId("guid");
/** The per-input settings: an "insc" and a "cmap" child per input. */
constexpr std::int32_t kChunkIdInputs = makeChunkId("inpt");
/** The scale of one input, double. */
constexpr std::int32_t kChunkIdInputScale = makeChunkId("insc");
/** The evol flag, first byte of the payload; read, never written. */
constexpr std::int32_t kChunkIdEvol = makeChunkId("evol");

// Full preset "rndm": one "rndr" per part --------------------------------------------------

constexpr std::int32_t kChunkIdFullPreset = makeChunkId("rndm");
constexpr std::int32_t kChunkIdPart = makeChunkId("rndr");
constexpr std::int32_t kChunkIdPartId = makeChunkId("id  ");
constexpr std::int32_t kChunkIdLayerCount = makeChunkId("subc");
constexpr std::int32_t kChunkIdMaxPolyphony = makeChunkId("maxp");
/** Value ids, uint16 each: the layers' fades, the parameters, the part's volume. */
constexpr std::int32_t kChunkIdLayerFadeIds = makeChunkId("xfid");
constexpr std::int32_t kChunkIdParameterValueIds = makeChunkId("vrid");
constexpr std::int32_t kChunkIdVolumeValueId = makeChunkId("vmid");
constexpr std::int32_t kChunkIdPartMode = makeChunkId("mode");

// Control values "cmgr": one "cval" per value ----------------------------------------------

constexpr std::int32_t kChunkIdControlManager = makeChunkId("cmgr");
constexpr std::int32_t kChunkIdControlValue = makeChunkId("cval");
/** The value, double, and its id, int32. */
constexpr std::int32_t kChunkIdControlValueValue = makeChunkId("valu");
constexpr std::int32_t kChunkIdControlValueId = makeChunkId("cvid");

// Parameters "pmgr": a "cmap" of "parm" entries --------------------------------------------

constexpr std::int32_t kChunkIdParameterManager = makeChunkId("pmgr");
/** One parameter: its "pval" (double) and a "pmap" per control value mapped to it. */
constexpr std::int32_t kChunkIdParameter = makeChunkId("parm");
constexpr std::int32_t kChunkIdParameterValue = makeChunkId("pval");
constexpr std::int32_t kChunkIdParameterMapping = makeChunkId("pmap");

// MIDI mappings "midm": a "kmap" of "keyh" records, a "cmap" of "cnth" records --------------

constexpr std::int32_t kChunkIdMidiManager = makeChunkId("midm");
constexpr std::int32_t kChunkIdKeyMap = makeChunkId("kmap");
constexpr std::int32_t kChunkIdKeyMapping = makeChunkId("keyh");
constexpr std::int32_t kChunkIdControllerMapping = makeChunkId("cnth");

// Bank container: its kind code and the compartment types of a bank --------------------------

/** The container's kind code, the characters 'cbnk' (the file bytes "knbc"). */
constexpr std::int32_t kContainerKindBank = makeChunkId("cbnk");
/** The bank's metadata record; its bytes are a "meta" tree, hence the same code. */
constexpr std::int32_t kCompartmentBankMeta = kChunkIdMetadata;
constexpr std::int32_t kCompartmentPatchMeta = makeChunkId("pmta");
constexpr std::int32_t kCompartmentPatchData = makeChunkId("pdat");

// Librarian state "bmgr": one "bank" per listed bank -----------------------------------------

constexpr std::int32_t kChunkIdBankManager = makeChunkId("bmgr");
/** A listed bank: "uuid", "path", "meta" and "selc" (the selection flag, one byte). */
constexpr std::int32_t kChunkIdBank = makeChunkId("bank");
constexpr std::int32_t kChunkIdPath = makeChunkId("path");
constexpr std::int32_t kChunkIdSelected = makeChunkId("selc");

// Slide show "fshw": one "slid" per slide (its "img ", "link" and "time") --------------------

constexpr std::int32_t kChunkIdSlideShow = makeChunkId("fshw");
constexpr std::int32_t kChunkIdSlide = makeChunkId("slid");
constexpr std::int32_t kChunkIdLink = makeChunkId("link");

} // namespace velmora
