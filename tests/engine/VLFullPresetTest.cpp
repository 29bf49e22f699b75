/*
 * Checks how the renderer manager saves its parts as a "rndm" chunk tree and reads them back, and
 * how it answers events. The form tests build parts in one engine, compare the saved chunks with
 * bytes worked out by hand, then load the same, altered or damaged forms into a second engine and
 * look at the parts that result. The event tests pass events straight to handleEvent, without a
 * queue or an event thread, and compare the answer with what the completion callback received.
 */
#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLEvent.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpOutput.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReferencePatches.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

// The array reference takes exactly four letters and the terminator, so shorter ids must be padded
// with spaces, as in "id  ".
std::int32_t id(const char (&code)[5])
{
    return makeChunkId(code);
}

std::vector<std::uint8_t> payloadOf(const VLSmartPtr<VLRiffPacker>& chunk)
{
    // A chunk without payload may give a null pointer; it becomes an empty vector, which compares
    // equal to an expected empty payload.
    const std::uint8_t* p = chunk->getPayload();
    return p == nullptr ? std::vector<std::uint8_t>()
                        : std::vector<std::uint8_t>(p, p + chunk->getPayloadLength());
}

// Lowest byte first: le(300, 2) gives {44, 1}, as 300 is 1 * 256 + 44. The width must not exceed
// 8, because a shift by 64 or more is undefined.
std::vector<std::uint8_t> le(std::uint64_t value, int width)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

/** An active engine whose parts are made and loaded straight through the renderer manager. */
struct PresetEngine
{
    PresetEngine() { engine.setActive(true); }
    VLRendererManager& parts() { return *engine.getRendererManager(); }

    /** Removes every part and reads the form, as the full-preset event does. */
    std::int32_t load(const VLSmartPtr<VLRiffPacker>& form)
    {
        // One lock spans the removal and the load, so no other thread that takes the engine lock
        // can see the state between them.
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        parts().removeAllPartsUnlocked(false);
        return parts().loadFullPresetRiff(form);
    }

    VLRenderEngine engine;
};

/** Part A: layer 0 and layer 2 loaded, layer 1 empty, parameter 0 bound to value 300; part B:
    four voices in mode 3, no layer. */
VLSmartPtr<VLRiffPacker> savedTwoParts(PresetEngine& rig, std::int64_t* ids)
{
    VLRendererManager& parts = rig.parts();
    {
        // The inner block gives the lock back before the layers are loaded below.
        VLScopedLock guard(rig.engine.getAttributes().getEngineLock());
        ids[0] = parts.createPart(1, true, 0, false);
        ids[1] = parts.createPart(4, true, 0, false);
        parts.createPart(1, false, 0, false); // not included in presets
        parts.setPartMode(ids[1], 3);
        parts.findPart(ids[0])->bindParameterValue(0, 300);
    }
    // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(parts.loadPartLayer(ids[0], 0, test::inputToOutputPatch()), 1);
    EXPECT_EQ(parts.loadPartLayer(ids[0], 2, test::referencePatch()), 1);
    return parts.saveFullPresetRiff();
}

TEST(VLFullPreset, LayoutAndByteForByteRoundTrip)
{
    PresetEngine first;
    std::int64_t ids[2] = {};
    const VLSmartPtr<VLRiffPacker> form = savedTwoParts(first, ids);

    ASSERT_EQ(form->getChunkId(), id("rndm"));
    // One version record and two parts; the third part was created with its preset flag false and
    // must not appear.
    ASSERT_EQ(form->childCount(), 3);
    // Four 32-bit numbers, lowest byte first: 1, 4, 0, 1.
    EXPECT_EQ(payloadOf(form->childAt(0)),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    // The children stand in a fixed order, with one "ptch" for each of the three layers whether it
    // is loaded or not.
    const std::int32_t order[] = {id("id  "), id("subc"), id("maxp"), id("ptch"), id("ptch"),
                                  id("ptch"), id("xfid"), id("vrid"), id("vmid"), id("mode")};
    for (int p = 0; p < 2; ++p)
    {
        const VLSmartPtr<VLRiffPacker> rndr = form->childAt(1 + p);
        ASSERT_EQ(rndr->getChunkId(), id("rndr"));
        EXPECT_EQ(rndr->getPayloadLength(), 0);
        ASSERT_EQ(rndr->childCount(), 10);
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(rndr->childAt(c)->getChunkId(), order[c]) << p << " " << c;
        VLPatchRenderer* part = first.parts().findPart(ids[p]);
        EXPECT_EQ(payloadOf(rndr->childAt(0)), le(static_cast<std::uint64_t>(ids[p]), 8));
        // The layer count is 3 for both parts, although part B has no layer loaded.
        EXPECT_EQ(payloadOf(rndr->childAt(1)), le(3, 4));
        EXPECT_EQ(payloadOf(rndr->childAt(2)), le(p == 0 ? 1 : 4, 4));
        // Both lists are 16-bit value ids in index order, so the fades take 3 * 2 = 6 bytes and
        // the parameters 16 * 2 = 32. The expected ids are read from the live part, since most
        // were not set by the test.
        std::vector<std::uint8_t> fades, params;
        for (int l = 0; l < 3; ++l)
            for (std::uint8_t b : le(part->getLayerFadeValueId(l), 2))
                fades.push_back(b);
        for (int i = 0; i < 16; ++i)
            for (std::uint8_t b : le(part->getParameterValueId(i), 2))
                params.push_back(b);
        EXPECT_EQ(payloadOf(rndr->childAt(6)), fades);
        EXPECT_EQ(payloadOf(rndr->childAt(7)), params);
        EXPECT_EQ(payloadOf(rndr->childAt(8)), le(part->getVolumeValueId(), 2));
        // Part A was never given a mode and is saved with 1.
        EXPECT_EQ(payloadOf(rndr->childAt(9)), le(p == 0 ? 1 : 3, 4));
    }
    // An empty layer is an empty "ptch": no children, no payload.
    const VLSmartPtr<VLRiffPacker> rndr = form->childAt(1);
    EXPECT_GE(rndr->childAt(3)->childCount(), 2);
    EXPECT_EQ(rndr->childAt(4)->childCount(), 0);
    EXPECT_EQ(rndr->childAt(4)->getPayloadLength(), 0);
    // Parameter 0 leads the list, so its low byte comes first: 300 & 0xFF is 44.
    EXPECT_EQ(payloadOf(rndr->childAt(7)).at(0), 300 & 0xFF);

    const std::vector<std::uint8_t> bytes = test::serialise(form);
    PresetEngine second;
    ASSERT_EQ(second.load(test::parse(bytes)), 1);
    ASSERT_EQ(second.parts().getPartCount(), 2);
    for (int p = 0; p < 2; ++p)
    {
        // The stored ids are taken over, so a part can be found under the same id in another
        // engine.
        EXPECT_EQ(second.parts().getPartIdAt(p), ids[p]);
        EXPECT_EQ(second.parts().getPartMaxPolyphony(ids[p]), p == 0 ? 1 : 4);
        EXPECT_EQ(second.parts().getPartMode(ids[p]), p == 0 ? 1 : 3);
    }
    EXPECT_EQ(second.parts().getPartParameterValueId(ids[0], 0), 300);
    EXPECT_TRUE(second.parts().isPartLayerLoaded(ids[0], 2));
    EXPECT_FALSE(second.parts().isPartLayerLoaded(ids[0], 1));
    // Saving the loaded parts again must give identical bytes, which also covers stored fields
    // that have no check of their own above.
    EXPECT_EQ(test::serialise(second.parts().saveFullPresetRiff()), bytes);
}

/** One chunk as it lies in a file, spelled out field by field: "FRLV", 1, 4, 0, flag 0, the
    id's letters last to first, size, payload length, child count, children, payload, four
    zero bytes. */
std::vector<std::uint8_t> chunkBytes(const char (&code)[5],
                                     const std::vector<std::vector<std::uint8_t>>& children,
                                     const std::vector<std::uint8_t>& payload = {})
{
    // The fixed 28 bytes are 8 of header, 4 of id, three 4-byte fields and 4 closing zeros. A
    // child counts with its full size, so "maxp" with 4 payload bytes adds 32 to its parent.
    std::size_t size = 28 + payload.size();
    for (const auto& child : children)
        size += child.size();
    std::vector<std::uint8_t> bytes = {'F',
                                       'R',
                                       'L',
                                       'V',
                                       1,
                                       4,
                                       0,
                                       0,
                                       static_cast<std::uint8_t>(code[3]),
                                       static_cast<std::uint8_t>(code[2]),
                                       static_cast<std::uint8_t>(code[1]),
                                       static_cast<std::uint8_t>(code[0])};
    // The order is part of the layout: total size, payload length, child count, each as 4 bytes.
    for (std::uint64_t field : {size, payload.size(), children.size()})
        for (std::uint8_t b : le(field, 4))
            bytes.push_back(b);
    for (const auto& child : children)
        bytes.insert(bytes.end(), child.begin(), child.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.insert(bytes.end(), 4, 0);
    return bytes;
}

// One part, every layer empty, with known ids, worked out byte by byte.
TEST(VLFullPreset, SmallFormHasTheExpectedBytes)
{
    PresetEngine rig;
    VLRendererManager& parts = rig.parts();
    {
        VLScopedLock guard(rig.engine.getAttributes().getEngineLock());
        // Each byte of this id differs, so a wrong byte order would show; lowest byte first it is
        // stored as 8, 7, 6, 5, 4, 3, 2, 1.
        const std::int64_t partId = parts.createPart(2, true, 0x0102030405060708, false);
        VLPatchRenderer* part = parts.findPart(partId);
        for (int p = 0; p < 16; ++p)
            part->bindParameterValue(p, static_cast<std::uint16_t>(101 + p));
        part->bindVolumeValue(90);
        for (int l = 0; l < 3; ++l)
            part->bindLayerFadeValue(l, static_cast<std::uint16_t>(81 + l));
        parts.setPartMode(partId, 2);
    }
    std::vector<std::uint8_t> parameterIds;
    // The values 101 to 116 fit in one byte, so the high byte of each 16-bit id is 0.
    for (int p = 0; p < 16; ++p)
        parameterIds.insert(parameterIds.end(), {static_cast<std::uint8_t>(101 + p), 0});
    const std::vector<std::uint8_t> emptyPatch = chunkBytes("ptch", {});
    const std::vector<std::uint8_t> expected = chunkBytes(
        "rndm",
        {chunkBytes("ver ", {}, {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
         chunkBytes("rndr", {chunkBytes("id  ", {}, {8, 7, 6, 5, 4, 3, 2, 1}),
                             chunkBytes("subc", {}, {3, 0, 0, 0}),
                             chunkBytes("maxp", {}, {2, 0, 0, 0}), emptyPatch, emptyPatch,
                             emptyPatch, chunkBytes("xfid", {}, {81, 0, 82, 0, 83, 0}),
                             chunkBytes("vrid", {}, parameterIds), chunkBytes("vmid", {}, {90, 0}),
                             chunkBytes("mode", {}, {2, 0, 0, 0})})});
    // The children of "rndr" take 36 + 32 + 32 + 3 * 28 + 34 + 60 + 30 + 32 = 340 bytes, so it has
    // 368; with 44 for "ver " and 28 for the root that makes 440.
    ASSERT_EQ(expected.size(), 440u);
    EXPECT_EQ(test::serialise(parts.saveFullPresetRiff()), expected);

    // Loading the handwritten bytes and saving them again ties the reader to the same layout as
    // the writer.
    PresetEngine second;
    ASSERT_EQ(second.load(test::parse(expected)), 1);
    EXPECT_EQ(test::serialise(second.parts().saveFullPresetRiff()), expected);
}

TEST(VLFullPreset, StoredIdsApplyOnlyUpToTheCurrentVersion)
{
    PresetEngine first;
    std::int64_t ids[2] = {};
    const std::vector<std::uint8_t> bytes = test::serialise(savedTwoParts(first, ids));
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> version; // empty: no record
        bool applied;
    };
    const Case cases[] = {
        {"1.4.0.1", {1, 4, 0, 1}, true},    {"1.4.0.2", {1, 4, 0, 2}, true},
        {"1.3.9.9", {1, 3, 9, 9}, true},    {"1.5.0.0", {1, 5, 0, 0}, false},
        {"1.4.1.0", {1, 4, 1, 0}, false},   {"no record", {}, false},
        {"three numbers", {1, 4, 0}, true}, {"two numbers", {1, 4}, false},
    };
    for (const Case& c : cases)
    {
        VLSmartPtr<VLRiffPacker> form = test::parse(bytes);
        VLSmartPtr<VLRiffPacker> rebuilt(new VLRiffPacker(id("rndm")));
        if (!c.version.empty())
        {
            std::vector<std::uint8_t> record;
            for (std::int32_t v : c.version)
                for (std::uint8_t b : le(static_cast<std::uint32_t>(v), 4))
                    record.push_back(b);
            rebuilt->addChild(test::leafChunk(kChunkIdVersion, record));
        }
        // Starts at 1 to leave out the saved version record, which the one built above replaces.
        for (int i = 1; i < form->childCount(); ++i)
            rebuilt->addChild(form->childAt(i));
        PresetEngine second;
        // A version that does not apply is no error: the load still answers 1 and makes both
        // parts.
        ASSERT_EQ(second.load(rebuilt), 1) << c.what;
        ASSERT_EQ(second.parts().getPartCount(), 2) << c.what;
        // True on both sides or false on both: 300 must be there when the ids apply and must be
        // absent when they do not.
        EXPECT_EQ(second.parts().getPartParameterValueId(ids[0], 0) == 300, c.applied) << c.what;
        // Layers load either way.
        EXPECT_TRUE(second.parts().isPartLayerLoaded(ids[0], 0)) << c.what;
    }
}

TEST(VLFullPreset, DamagedFormsLeaveNoPart)
{
    PresetEngine first;
    std::int64_t ids[2] = {};
    const std::vector<std::uint8_t> bytes = test::serialise(savedTwoParts(first, ids));
    using Edit = std::function<void(VLSmartPtr<VLRiffPacker>&)>;
    // Replaces the first child of that id in the first "rndr" (a null chunk removes it).
    auto replaceIn = [](std::int32_t child, VLSmartPtr<VLRiffPacker> with) -> Edit
    {
        // Captures by copy, because the returned edit runs after replaceIn has returned and its
        // arguments are gone.
        return [=](VLSmartPtr<VLRiffPacker>& form)
        {
            const VLSmartPtr<VLRiffPacker> old = form->childAt(1);
            VLSmartPtr<VLRiffPacker> rndr(new VLRiffPacker(id("rndr")));
            for (int i = 0; i < old->childCount(); ++i)
            {
                if (old->childAt(i)->getChunkId() != child)
                    rndr->addChild(old->childAt(i));
                else if (!with.isNull())
                    rndr->addChild(with);
            }
            VLSmartPtr<VLRiffPacker> rebuilt(new VLRiffPacker(id("rndm")));
            // The version record stays at index 0 and the altered part at index 1, so that the
            // rest of the form is as saved and only the edit can change the result.
            rebuilt->addChild(form->childAt(0));
            rebuilt->addChild(rndr);
            for (int i = 2; i < form->childCount(); ++i)
                rebuilt->addChild(form->childAt(i));
            form = rebuilt;
        };
    };
    struct Case
    {
        const char* what;
        Edit edit;
        std::int32_t result;
        std::int32_t parts;
    };
    // A well-formed 4-byte count whose value is far too large, so the refusal comes from the range
    // and not from the length.
    const std::vector<std::uint8_t> huge = le(1000000, 4);
    // A damaged first part makes the whole load fail with 14, and the intact second part does not
    // stay either. A form without parts is valid and answers 1, while too many parts answer 22 and
    // again leave none.
    const Case cases[] = {
        {"as saved", [](VLSmartPtr<VLRiffPacker>&) {}, 1, 2},
        {"no subc", replaceIn(id("subc"), nullptr), 14, 0},
        {"empty maxp",
         replaceIn(id("maxp"), VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id("maxp")))), 14, 0},
        {"huge maxp", replaceIn(id("maxp"), test::leafChunk(id("maxp"), huge)), 14, 0},
        {"other root", [](VLSmartPtr<VLRiffPacker>& f) { f->setChunkId(id("midm")); }, 14, 0},
        {"no rndr",
         [](VLSmartPtr<VLRiffPacker>& f)
         { f = VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id("rndm"))); },
         1, 0},
        {"seventeen parts",
         [](VLSmartPtr<VLRiffPacker>& f)
         {
             VLSmartPtr<VLRiffPacker> rebuilt(new VLRiffPacker(id("rndm")));
             VLSmartPtr<VLRiffPacker> bare(new VLRiffPacker(id("rndr")));
             // The two chunks whose lack is refused above are enough for a part, so these
             // seventeen can fail only by their number.
             bare->addChild(f->childAt(2)->findChild(id("subc")));
             bare->addChild(f->childAt(2)->findChild(id("maxp")));
             for (int i = 0; i < 17; ++i)
                 rebuilt->addChild(bare);
             f = rebuilt;
         },
         22, 0},
    };
    for (const Case& c : cases)
    {
        VLSmartPtr<VLRiffPacker> form = test::parse(bytes);
        c.edit(form);
        PresetEngine second;
        EXPECT_EQ(second.load(form), c.result) << c.what;
        EXPECT_EQ(second.parts().getPartCount(), c.parts) << c.what;
    }

    // Without "mode" the part plays free-running; a taken id is not given twice.
    VLSmartPtr<VLRiffPacker> form = test::parse(bytes);
    replaceIn(id("mode"), nullptr)(form);
    // Appends the first part's chunk once more, so its id occurs twice in the form. The third part
    // is still made, but under a new id.
    form->addChild(form->childAt(1));
    PresetEngine second;
    ASSERT_EQ(second.load(form), 1);
    ASSERT_EQ(second.parts().getPartCount(), 3);
    EXPECT_EQ(second.parts().getPartMode(ids[0]), 1);
    EXPECT_NE(second.parts().getPartIdAt(2), ids[0]);
}

/** Completion calls of an event: how many and the last result. */
struct Completions
{
    // Static, because the completion takes a plain function pointer; the object comes back through
    // the context argument.
    static void record(void* context, std::intptr_t, std::intptr_t, std::intptr_t,
                       std::int32_t result)
    {
        auto* self = static_cast<Completions*>(context);
        ++self->calls;
        self->last = result;
    }
    int calls = 0;
    std::int32_t last = 0;
};

// The event keeps a bare pointer to completions, which therefore has to outlive it. Callers
// declare it before the event, so it is destroyed after it.
std::unique_ptr<VLEvent> eventOf(std::int32_t type, Completions& completions)
{
    auto event = std::make_unique<VLEvent>();
    event->setMessageId(type);
    VLEventCompletion completion;
    completion.callback = &Completions::record;
    completion.userData = &completions;
    event->setCompletion(completion);
    return event;
}

TEST(VLRendererManagerEvents, FullPresetActsOnlyOnItsOwnForm)
{
    PresetEngine rig;
    std::int64_t ids[2] = {};
    const VLSmartPtr<VLRiffPacker> form = savedTwoParts(rig, ids);
    struct Case
    {
        const char* what;
        VLSmartPtr<VLObject> payload;
        std::int32_t answer;
        int completions;
        std::int32_t partsAfter;
        const char* log;
    };
    // The cases share one engine and depend on their order. The three parts stay until the full
    // preset replaces them with its two, and the empty one then removes those. A chunk of another
    // form is answered with 1 but not completed, since it belongs to another manager. The data
    // block is refused by its type, although its bytes spell "rndm".
    const Case cases[] = {
        {"no payload", VLSmartPtr<VLObject>(), 1, 0, 3, ""},
        {"not a chunk", VLSmartPtr<VLObject>(new VLDataBlock("rndm", 4)), 14, 1, 3,
         "loadFullPreset riff check reports garbage in."},
        {"another form", VLSmartPtr<VLObject>(new VLRiffPacker(id("midm"))), 1, 0, 3, ""},
        {"full preset", form, 1, 1, 2, "loadFullPresetRiff succeeded."},
        {"empty full preset", VLSmartPtr<VLObject>(new VLRiffPacker(id("rndm"))), 1, 1, 0,
         "loadFullPresetRiff succeeded."},
    };
    for (const Case& c : cases)
    {
        Completions completions;
        auto event = eventOf(7, completions);
        event->setPayload(c.payload);
        test::LogCapture log;
        EXPECT_EQ(rig.parts().handleEvent(event.get()), c.answer) << c.what;
        EXPECT_EQ(completions.calls, c.completions) << c.what;
        // Without a call, last still holds its initial 0 and says nothing about the answer.
        if (c.completions > 0)
        {
            EXPECT_EQ(completions.last, c.answer) << c.what;
        }
        EXPECT_EQ(rig.parts().getPartCount(), c.partsAfter) << c.what;
        if (*c.log != '\0')
        {
            EXPECT_NE(log.text().find(c.log), std::string::npos) << c.what;
        }
    }
}

TEST(VLRendererManagerEvents, SwitchAndClearReportTheirRealOutcome)
{
    PresetEngine rig;
    std::int64_t partId = 0;
    ASSERT_EQ(rig.engine.createPart(&partId), 1);
    struct Case
    {
        const char* what;
        std::int32_t type;
        std::int64_t part;
        std::int32_t layer;
        std::int32_t answer;
    };
    // Only one part exists, so partId + 1 names none and gives 12. Layers run from 0 to 2, which
    // makes 3 the first index refused with 8. Ending a switch when no layer is loading gives 19.
    const Case cases[] = {
        {"finish switch, part removed", 18, partId + 1, 0, 12},
        {"finish switch, nothing loading", 18, partId, 0, 19},
        {"clear, absent part", 6, partId + 1, 0, 12},
        {"clear, bad layer", 6, partId, 7, 8},
        {"clear", 6, partId, 0, 1},
        {"load, absent part", 5, partId + 1, 0, 12},
        {"load, layer past the count", 5, partId, 3, 8},
    };
    for (const Case& c : cases)
    {
        Completions completions;
        auto event = eventOf(c.type, completions);
        event->setLongArg(0, c.part);
        event->setIntArg(0, c.layer);
        if (c.type == 5)
            event->setPayload(test::inputToOutputPatch());
        EXPECT_EQ(rig.parts().handleEvent(event.get()), c.answer) << c.what;
        // A failure completes the event too, once and with the same code as the answer, so a
        // waiting sender learns of it.
        EXPECT_EQ(completions.calls, 1) << c.what;
        EXPECT_EQ(completions.last, c.answer) << c.what;
    }
    // An unknown type is answered with 1 and its completion is left uncalled.
    Completions none;
    auto unknown = eventOf(42, none);
    EXPECT_EQ(rig.parts().handleEvent(unknown.get()), 1);
    EXPECT_EQ(none.calls, 0);
}

// Events 9 to 12, 14, 15, 17 and 19 reach the part they name, each answering 1 and leaving
// the effect its type asks for; a part that is absent is left alone with the same answer.
TEST(VLRendererManagerEvents, PartEventsReachTheirPart)
{
    PresetEngine rig;
    std::int64_t partId = 0;
    ASSERT_EQ(rig.engine.createPart(&partId), 1);
    VLRendererManager& parts = rig.parts();
    VLPatchRenderer& part = *parts.findPart(partId);
    ASSERT_EQ(part.loadPatch(0, test::inputToOutputPatch()), 1);

    struct Case
    {
        const char* what;
        std::int32_t type;
        // Runs before each delivery and may also prepare the part, for example by starting a note
        // the event has to stop.
        std::function<void(VLEvent&)> arguments;
        std::function<bool()> effect;
    };
    VLPolyPatch* voice = part.getVoice(0);
    auto* output = dynamic_cast<VLOperator*>(voice->getNode(0, voice->findOutputOperator(0)));
    ASSERT_NE(output, nullptr);
    const auto noteOf = [&part](std::int32_t i) { return part.getVoiceRecord(i)->getNote(); };
    const auto stateOf = [&part](std::int32_t i) { return part.getVoiceRecord(i)->getState(); };
    // The order matters: the note off needs the voice that the note on before it started. A
    // released voice is not yet gone, which is why that case checks its state and not the active
    // count.
    const Case cases[] = {
        {"17 set mode", 17, [](VLEvent& e) { e.setIntArg(0, 2); },
         [&] { return parts.getPartMode(partId) == 2; }},
        {"10 note on", 10, [](VLEvent& e) { e.setIntArg(0, 60), e.setDoubleArg(0, 0.5); },
         [&] { return part.getActiveVoiceCount() == 1 && noteOf(0) == 60; }},
        {"11 note off", 11, [](VLEvent& e) { e.setIntArg(0, 60); },
         [&] { return stateOf(0) == VLRendererPartDesc::kStateReleased; }},
        {"9 stop voices", 9, [&part](VLEvent&) { part.noteOn(61, 1.0); },
         [&] { return part.getActiveVoiceCount() == 0; }},
        {"12 stop voices", 12, [&part](VLEvent&) { part.noteOn(62, 1.0); },
         [&] { return part.getActiveVoiceCount() == 0; }},
        {"14 stop every voice", 14, [&part](VLEvent&) { part.noteOn(63, 1.0); },
         [&] { return part.getActiveVoiceCount() == 0; }},
        {"15 reset part",
         15,
         [&part](VLEvent&)
         {
             // The layer still counts as running while it fades, so the delivery to the absent
             // part must find it running and only the reset turns it off.
             part.noteOn(64, 1.0);
             part.setLayerRunning(0, 50, false); // a fade the reset ends
         },
         [&] { return !part.isLayerRunning(0); }},
        {"19 operator value",
         19,
         [output](VLEvent& e)
         {
             e.setLongArg(1, output->getId());
             e.setIntArg(0, 0);
             e.setIntArg(1, 0);
             e.setIntArg(2, 1);
             e.setDoubleArg(0, 0.5);
         },
         [output] { return output->getRealValue(0) == 0.5; }},
    };
    for (const Case& c : cases)
    {
        // The absent part comes first, so the effect must still be missing then and appear only
        // with the second delivery.
        for (const std::int64_t target : {partId + 1, partId})
        {
            Completions completions;
            auto event = eventOf(c.type, completions);
            event->setLongArg(0, target);
            c.arguments(*event);
            // Taken after the arguments have run and held through the check, so another thread
            // that needs the lock cannot change the part between the event and the look at its
            // effect.
            VLScopedLock guard(rig.engine.getAttributes().getEngineLock());
            EXPECT_EQ(parts.handleEvent(event.get()), 1) << c.what;
            // Event 14 names no part: it reaches every one.
            const bool reached = target == partId || c.type == 14;
            EXPECT_EQ(c.effect(), reached) << c.what << (target == partId ? "" : ", absent part");
        }
    }
}

/** Makes Output operators and counts those made while another thread could not take the
    engine lock. */
struct LockWatchingFactory : VLVirtualOperatorFactory
{
    VLOperator* create(VLRenderEngineAttributes* owner,
                       VLSmartPtr<VLRiffPacker> chunk) const override
    {
        // The counters are mutable because create() is const.
        ++made;
        // Asked of another thread, as the audio thread would ask.
        VLLocker& lock = owner->getEngineLock();
        // The async policy forces a separate thread, and get() waits for its answer, so the lock
        // is tested at exactly this point of the load. A lock that was obtained is given back at
        // once.
        const bool free = std::async(std::launch::async,
                                     [&lock]
                                     {
                                         const bool got = lock.tryLock();
                                         if (got)
                                             lock.unlock();
                                         return got;
                                     })
                              .get();
        if (!free)
            ++madeLocked;
        // The operator itself is made the usual way, so the loaded parts are complete.
        return VLOperatorClassFactory<VLOpOutput>().create(owner, chunk);
    }
    mutable int made = 0;
    mutable int madeLocked = 0;
};

// The full preset's patches are read and their operators made while the audio thread goes on
// rendering: the engine lock is free meanwhile.
TEST(VLRendererManagerEvents, FullPresetMakesItsOperatorsOutsideTheEngineLock)
{
    PresetEngine rig;
    std::int64_t ids[2] = {};
    const VLSmartPtr<VLRiffPacker> form = savedTwoParts(rig, ids);
    // Registered after the form was saved, so the operators of the original parts do not pass
    // through it.
    auto* watching = new LockWatchingFactory();
    rig.engine.getAttributes().registerOperatorClass(kOpTypeOutput, watching);
    watching->made = 0;
    Completions completions;
    auto event = eventOf(7, completions);
    event->setPayload(form.upcast<VLObject>());
    EXPECT_EQ(rig.parts().handleEvent(event.get()), 1);
    EXPECT_EQ(rig.parts().getPartCount(), 2);
    // Guards the next check, which would also hold if the load had made no operator through this
    // factory.
    EXPECT_GT(watching->made, 0);
    EXPECT_EQ(watching->madeLocked, 0);
}

// Event 7 reaches every manager; the one whose form the payload holds loads it and ends the
// event with its completion, once.
TEST(VLRendererManagerEvents, EveryFormOfTheFullPresetEventEndsWithItsCompletion)
{
    PresetEngine rig;
    struct Case
    {
        const char* what;
        VLSmartPtr<VLRiffPacker> form;
    };
    // Built by hand with nothing but a version record, whereas the other three forms come from
    // their managers' own save calls.
    VLSmartPtr<VLRiffPacker> values(new VLRiffPacker(id("cmgr")));
    values->addChild(VLVersionRecord().toRiff());
    const Case cases[] = {
        {"cmgr", values},
        {"pmgr", rig.engine.getParameterManager()->saveParameterMap()},
        {"midm", rig.engine.getMidiManager()->saveMidiMap()},
        {"rndm", rig.parts().saveFullPresetRiff()},
    };
    for (const Case& c : cases)
    {
        ASSERT_FALSE(c.form.isNull()) << c.what;
        Completions completions;
        auto event = eventOf(7, completions);
        event->setPayload(c.form.upcast<VLObject>());
        // As the event manager hands an event without target to its handlers.
        VLEventHandler* handlers[] = {rig.engine.getControlManager(),
                                      rig.engine.getMidiManager(),
                                      rig.engine.getParameterManager(), &rig.parts()};
        // The same event goes to all four in turn. The three whose form it is not must answer 1
        // without completing it, otherwise the count below would exceed one.
        for (VLEventHandler* handler : handlers)
            EXPECT_EQ(handler->handleEvent(event.get()), 1) << c.what;
        EXPECT_EQ(completions.calls, 1) << c.what;
        EXPECT_EQ(completions.last, 1) << c.what;
    }
}

} // namespace
} // namespace velmora
