/*
 * Pins the byte layout of a stored operator and the rules for loading one. Bytes spells out the
 * expected layout by hand, and the first tests compare it and a size formula with what
 * packOperator produces. The later tests go the other way: they build chunk trees with leaf, some
 * of them incomplete, short or reordered, and check what the loading constructor,
 * readAttributeBlock, readOperatorVersion and the factory take from them and where defaults
 * remain. A round trip through serialise joins both directions.
 */
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperator.h"
#include "network/VLOperatorFactory.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::test::MixOperator;

namespace
{

constexpr std::int32_t kIn = VLNetNode::kInputPort;

/** Serialised chunk bytes written by hand from the layout, independent of the writer. */
class Bytes
{
public:
    void u8(std::uint8_t b) { data.push_back(b); }
    void u32(std::uint32_t v)
    {
        // The least significant byte goes first: 0x11223344 becomes 44 33 22 11.
        for (int k = 0; k < 4; ++k)
            u8(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void u64(std::uint64_t v)
    {
        for (int k = 0; k < 8; ++k)
            u8(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void f64(double d)
    {
        // memcpy takes the bit pattern without breaking aliasing rules, and u64 then fixes the
        // byte order whatever the host uses.
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u64(bits);
    }
    /** Header of a chunk without checksum: magic, 1, 4, 0, flag 0, id, S, L, N. */
    void header(const char (&id)[5], std::uint32_t size, std::uint32_t payload,
                std::uint32_t children)
    {
        for (char c : {'F', 'R', 'L', 'V'})
            u8(static_cast<std::uint8_t>(c));
        u8(1);
        u8(4);
        u8(0);
        u8(0);
        for (int k = 3; k >= 0; --k) // the id's first letter is its most significant byte
            u8(static_cast<std::uint8_t>(id[k]));
        // The size covers the whole chunk: 24 header bytes, the payload, the children and the
        // 4-byte trailer. A leaf with 4 payload bytes is therefore 32 long.
        u32(size);
        u32(payload);
        u32(children);
    }
    // These four zero bytes follow the payload and the children and count towards the size, so a
    // chunk with children needs its trailer after the last of them.
    void trailer() { u32(0); }

    std::vector<std::uint8_t> data;
};

// The buffer is sized by chunkSize, so writeChunk must not write more than that reports. EXPECT is
// used because the ASSERT macros cannot return from a function with a result.
std::vector<std::uint8_t> serialise(const VLSmartPtr<VLRiffPacker>& chunk)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(chunk->chunkSize()));
    EXPECT_TRUE(chunk->writeChunk(out.data(), false));
    return out;
}

// The parameter type accepts only literals of four characters plus the terminator, so shorter ids
// have to be padded with spaces, as in "ver ".
VLSmartPtr<VLRiffPacker> leaf(const char (&id)[5], const std::vector<std::uint8_t>& bytes)
{
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(makeChunkId(id), bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

// This and the two helpers below use the library's own store functions, so they supply payloads
// for loading; the independent check of the byte order is left to Bytes.
std::vector<std::uint8_t> int32Bytes(std::int32_t v)
{
    std::vector<std::uint8_t> b(4);
    storeInt32LE(b.data(), v);
    return b;
}

std::vector<std::uint8_t> int64Bytes(std::int64_t v)
{
    std::vector<std::uint8_t> b(8);
    storeInt64LE(b.data(), v);
    return b;
}

std::vector<std::uint8_t> doubleBytes(double v)
{
    std::vector<std::uint8_t> b(8);
    storeDoubleLE(b.data(), v);
    return b;
}

class VLOperatorChunkTest : public ::testing::Test
{
protected:
    VLRenderEngineAttributes attributes;
};

TEST_F(VLOperatorChunkTest, PacksTheExactBytesOfA4InputOperator)
{
    MixOperator op(&attributes, 0xB7000F, 4, 1);
    op.attributes.offset = 0x11223344;
    // The eight bytes all differ, so any swapped pair would show in the comparison.
    op.setId(0x0123456789ABCDEFLL);
    const double scales[4] = {1.0, 0.5, -2.0, 0.25};
    const std::int32_t maps[4] = {-1, 3, 0, 15};
    for (int i = 0; i < 4; ++i)
    {
        op.setInputScale(i, scales[i]);
        op.setInputControlMap(i, maps[i]);
    }

    Bytes expected;
    // 472 is the 28 bytes of header and trailer plus the children: 32 + 32 + 36 + 44 + 300. The 5
    // counts direct children only, not those nested in "inpt".
    expected.header("op  ", 472, 0, 5);
    expected.header("clas", 32, 4, 0);
    expected.u32(0x00B7000F);
    expected.trailer();
    expected.header("attr", 32, 4, 0);
    expected.u32(0x11223344);
    expected.trailer();
    expected.header("guid", 36, 8, 0);
    expected.u64(0x0123456789ABCDEFULL);
    expected.trailer();
    expected.header("ver ", 44, 16, 0);
    for (std::uint32_t v : {1u, 4u, 0u, 1u})
        expected.u32(v);
    expected.trailer();
    // Each input adds a 36-byte scale and a 32-byte binding, so four inputs give 28 + 4 * 68 = 300
    // bytes and 8 children.
    expected.header("inpt", 300, 0, 8);
    for (int i = 0; i < 4; ++i)
    {
        // Scale and binding alternate input by input; writing all the scales first would give the
        // same size but other bytes.
        expected.header("insc", 36, 8, 0);
        expected.f64(scales[i]);
        expected.trailer();
        expected.header("cmap", 32, 4, 0);
        // The unbound value -1 is stored as four FF bytes.
        expected.u32(static_cast<std::uint32_t>(maps[i]));
        expected.trailer();
    }
    expected.trailer(); // inpt
    expected.trailer(); // op
    ASSERT_EQ(expected.data.size(), 472u);

    EXPECT_EQ(serialise(op.packOperator()), expected.data);
}

TEST_F(VLOperatorChunkTest, SizeFollowsBlockAndInputCounts)
{
    // 196 + A + 68 n bytes; an operator without inputs still writes "inpt", an operator without
    // a block an empty "attr".
    struct Case
    {
        std::int32_t inputs;
        bool withBlock;
    };
    // The constant 196 is the empty frame of the tree: 28 for "op", 32 for "clas", 28 for "attr",
    // 36 for "guid", 44 for "ver " and 28 for "inpt". With a 4-byte block and 16 inputs the result
    // is 196 + 4 + 1088 = 1288.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{16, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.inputs);
        std::unique_ptr<VLOperator> op;
        if (c.withBlock)
            op.reset(new MixOperator(&attributes, 0xB70009, c.inputs, 1));
        else
        {
            op.reset(new VLOperator(&attributes));
            op->setInputScale(0, 2.0); // stored items beyond the input count are not written
        }
        VLSmartPtr<VLRiffPacker> chunk = op->packOperator();
        const std::int32_t a = c.withBlock ? 4 : 0;
        // The input count is read from the operator, since the branch without a block does not use
        // the count of the case.
        const std::int32_t n = op->getPortCount(kIn);
        EXPECT_EQ(chunk->chunkSize(), 196 + a + 68 * n);
        ASSERT_EQ(chunk->childCount(), 5);
        const char* order[5] = {"clas", "attr", "guid", "ver ", "inpt"};
        // makeChunkId wants a reference to a five-character array, and the cast turns the pointer
        // back into one. This holds only while each string in order has exactly four letters.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(chunk->childAt(k)->getChunkId(),
                      makeChunkId(*reinterpret_cast<const char(*)[5]>(order[k])));
        EXPECT_EQ(chunk->findChild(kChunkIdAttributes)->getPayloadLength(), a);
        EXPECT_EQ(chunk->findChild(kChunkIdInputs)->childCount(), 2 * n);
    }
}

TEST_F(VLOperatorChunkTest, WrittenChunkLoadsBackTheSameOperator)
{
    MixOperator op(&attributes, 0xB7000F, 3, 1);
    op.attributes.offset = -7;
    op.setInputScale(0, 0.125);
    op.setInputScale(2, -3.5);
    op.setInputControlMap(1, 9);
    std::vector<std::uint8_t> bytes = serialise(op.packOperator());

    VLSmartPtr<VLRiffPacker> parsed(
        new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), false));
    // Loading from a chunk that did not parse would say nothing about the loader, so the test
    // stops here in that case.
    ASSERT_TRUE(parsed->isValid());
    MixOperator loaded(&attributes, parsed, 0xB7000F, 3, 1);
    EXPECT_EQ(loaded.getId(), op.getId());
    EXPECT_EQ(loaded.attributes.offset, -7);
    // Some inputs were left unset above, so this also covers stored defaults, such as the scale of
    // input 1.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded.getInputScale(i), op.getInputScale(i)) << i;
        EXPECT_EQ(loaded.getInputControlMap(i), op.getInputControlMap(i)) << i;
    }
    EXPECT_EQ(loaded.getEvolFlag(), 0);
    EXPECT_EQ(parsed.useCount(), 1); // the loader keeps no reference
    // Packing again compares everything that is written, including the class and version that the
    // getters above do not look at.
    EXPECT_EQ(serialise(loaded.packOperator()), bytes);
}

TEST_F(VLOperatorChunkTest, LoaderTakesWhatIsThereAndDefaultsTheRest)
{
    constexpr std::int64_t kStoredId = 0x7766554433221100LL;
    struct Case
    {
        const char* name;
        std::vector<VLSmartPtr<VLRiffPacker>> children;
        bool idRestored;
        std::uint8_t evol;
        std::vector<double> scales; // inputs 0..3
        std::vector<std::int32_t> maps;
    };
    // Wraps the items in an "inpt" chunk in the order given, which matters because the loader
    // assigns them to inputs by position.
    auto inputs = [](std::vector<VLSmartPtr<VLRiffPacker>> items)
    {
        VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdInputs));
        for (auto& item : items)
            chunk->addChild(item);
        return chunk;
    };
    // Scales and bindings are counted separately. In the case with 3 scales, the third "insc"
    // belongs to input 2 although a "cmap" stands before it. An item that is too short still uses
    // up its place: input 0 keeps the scale 1 and the following 0.75 goes to input 1. A longer
    // "evol" gives its first byte, so {7, 0} reads as 7.
    const std::vector<Case> cases = {
        {"guid of 8 bytes",
         {leaf("guid", int64Bytes(kStoredId))},
         true,
         0,
         {1, 1, 1, 1},
         {-1, -1, -1, -1}},
        {"guid of 4 bytes is ignored",
         {leaf("guid", int32Bytes(5))},
         false,
         0,
         {1, 1, 1, 1},
         {-1, -1, -1, -1}},
        {"evol 01", {leaf("evol", {1})}, false, 1, {1, 1, 1, 1}, {-1, -1, -1, -1}},
        {"evol without payload", {leaf("evol", {})}, false, 0, {1, 1, 1, 1}, {-1, -1, -1, -1}},
        {"3 scales and 1 binding",
         {inputs({leaf("insc", doubleBytes(0.5)), leaf("insc", doubleBytes(0.25)),
                  leaf("cmap", int32Bytes(4)), leaf("insc", doubleBytes(2.0))})},
         false,
         0,
         {0.5, 0.25, 2.0, 1},
         {4, -1, -1, -1}},
        {"short payloads keep their item's default",
         {inputs({leaf("insc", int32Bytes(1)), leaf("insc", doubleBytes(0.75)),
                  leaf("cmap", {1, 0}), leaf("cmap", int32Bytes(6))})},
         false,
         0,
         {1, 0.75, 1, 1},
         {-1, 6, -1, -1}},
        {"other children and order do not matter",
         {leaf("zzzz", {1, 2, 3}), inputs({leaf("cmap", int32Bytes(2))}),
          leaf("guid", int64Bytes(kStoredId)), leaf("evol", {7, 0})},
         true,
         7,
         {1, 1, 1, 1},
         {2, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
        for (const auto& child : c.children)
            chunk->addChild(child);
        MixOperator op(&attributes, chunk, 0xB7000F, 4, 1);
        // Without a usable "guid" the test does not fix which id the operator has, only that it is
        // not the stored one.
        EXPECT_EQ(op.getId() == kStoredId, c.idRestored);
        EXPECT_EQ(op.getEvolFlag(), c.evol);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(op.getInputScale(i), c.scales[i]) << i;
            EXPECT_EQ(op.getInputControlMap(i), c.maps[i]) << i;
        }
        EXPECT_EQ(op.attributes.offset, 0); // no "attr": defaults
    }
}

TEST_F(VLOperatorChunkTest, EvolFlagIsCopied)
{
    // Loading is how this test gets a flag other than 0, which the clone must then carry over.
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    chunk->addChild(leaf("evol", {1}));
    MixOperator op(&attributes, chunk);
    std::unique_ptr<VLObject> copy(op.clone());
    EXPECT_EQ(static_cast<MixOperator*>(copy.get())->getEvolFlag(), 1);
}

TEST(VLAttributeBlockTest, ShortPayloadsAreNoStoredBlock)
{
    // The defaults 11 and 22 occur in none of the payloads, so a field that was left alone can be
    // recognised.
    struct Record
    {
        std::int32_t a = 11;
        std::int32_t b = 22;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool hasAttr;
        bool stored;
        std::int32_t a;
        std::int32_t b;
    };
    // A block is taken whole or not at all. With 7 of the 8 bytes, the first field stays 11
    // although its own four bytes, holding 5, are complete. With 10 bytes the first 8 are used.
    const std::vector<Case> cases = {
        {"exact", {1, 0, 0, 0, 2, 0, 0, 0}, true, true, 1, 2},
        {"longer: first bytes", {3, 0, 0, 0, 4, 0, 0, 0, 9, 9}, true, true, 3, 4},
        {"shorter: defaults", {5, 0, 0, 0, 6, 0, 0}, true, false, 11, 22},
        {"empty: defaults", {}, true, false, 11, 22},
        {"no attr: defaults", {}, false, false, 11, 22},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
        if (c.hasAttr)
            chunk->addChild(leaf("attr", c.payload));
        Record record;
        EXPECT_EQ(readAttributeBlock(chunk.get(), record), c.stored);
        EXPECT_EQ(record.a, c.a);
        EXPECT_EQ(record.b, c.b);
    }
    // A null chunk counts as having no stored block and leaves the record alone.
    Record record;
    EXPECT_FALSE(readAttributeBlock(nullptr, record));
    EXPECT_EQ(record.a, 11);

    // A kind without a block takes an empty "attr" as its stored block.
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    chunk->addChild(leaf("attr", {}));
    // No bytes are needed for a size of 0, so the empty payload is long enough and the null
    // destination is never written.
    EXPECT_TRUE(readAttributeBlock(chunk.get(), nullptr, 0));
}

TEST(VLAttributeBlockTest, VersionDefaultsTo1401)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    // The value is built from the first three numbers: 1.4.0 gives 100000 + 4000 = 104000. The
    // fourth number is 1 here and does not show in it.
    EXPECT_EQ(readOperatorVersion(chunk.get()).value(), 104000u);
    EXPECT_EQ(readOperatorVersion(nullptr).fourthNumber, 1);
    // The stored numbers are 1, 3, 2 and 0, which give 100000 + 3000 + 200 = 103200.
    std::vector<std::uint8_t> v(16, 0);
    storeInt32LE(v.data(), 1);
    storeInt32LE(v.data() + 4, 3);
    storeInt32LE(v.data() + 8, 2);
    chunk->addChild(leaf("ver ", v));
    EXPECT_EQ(readOperatorVersion(chunk.get()).value(), 103200u);
}

TEST_F(VLOperatorChunkTest, FactoryLoadsOnlyChunksWithAttributes)
{
    constexpr std::int64_t kStoredId = 4242;
    VLOperatorClassFactory<MixOperator> factory;

    // A null chunk is no failure: the factory still delivers an operator, with defaults.
    std::unique_ptr<VLOperator> fromNothing(
        factory.create(&attributes, VLSmartPtr<VLRiffPacker>()));
    ASSERT_NE(fromNothing, nullptr);
    EXPECT_NE(fromNothing->getId(), kStoredId);

    // The "guid" and "inpt" children are both well formed, yet without an "attr" the factory uses
    // neither, and the operator keeps its own id and the scale 1.0.
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    chunk->addChild(leaf("guid", int64Bytes(kStoredId)));
    VLSmartPtr<VLRiffPacker> scales(new VLRiffPacker(kChunkIdInputs));
    scales->addChild(leaf("insc", doubleBytes(0.5)));
    chunk->addChild(scales);
    std::unique_ptr<VLOperator> withoutAttr(factory.create(&attributes, chunk));
    ASSERT_NE(withoutAttr, nullptr);
    EXPECT_NE(withoutAttr->getId(), kStoredId);
    EXPECT_EQ(withoutAttr->getInputScale(0), 1.0);

    // Adding "attr" to the very same chunk is what makes the id, the scale and the block load.
    chunk->addChild(leaf("attr", int32Bytes(3)));
    std::unique_ptr<VLOperator> withAttr(factory.create(&attributes, chunk));
    ASSERT_NE(withAttr, nullptr);
    EXPECT_EQ(withAttr->getId(), kStoredId);
    EXPECT_EQ(withAttr->getInputScale(0), 0.5);
    EXPECT_EQ(static_cast<MixOperator*>(withAttr.get())->attributes.offset, 3);
    // The chunk went to the factory twice and no operator holds on to it, although both are still
    // alive.
    EXPECT_EQ(chunk.useCount(), 1);
}

} // namespace
