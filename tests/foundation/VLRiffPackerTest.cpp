/*
 * Builds chunk trees, writes them to bytes and parses them back, comparing against hand-made bytes
 * so that a fault shared by writer and parser still shows. The current layout is a 24-byte header,
 * the children, the payload and a 4-byte trailer; an older layout with a 12-byte header must stay
 * readable. Helpers at the top build trees or raw bytes, and the parse tests damage single words
 * of a good buffer to see it refused. The remaining tests cover lookups, sharing, deep copies and
 * the version record stored as a child chunk.
 */
#include "foundation/VLRiffPacker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace velmora;

namespace
{

using Bytes = std::vector<std::uint8_t>;
using Chunk = VLSmartPtr<VLRiffPacker>;

// The array parameter admits just four characters plus the terminator, so an id of the wrong
// length does not compile. The length comes from the string and not from a terminator, so a
// payload may contain zero bytes.
Chunk leaf(const char (&id)[5], const std::string& payload = "")
{
    return Chunk(new VLRiffPacker(makeChunkId(id), payload.data(),
                                  static_cast<std::int32_t>(payload.size())));
}

Bytes serialise(const VLRiffPacker& chunk, bool withChecksum)
{
    // The buffer is sized by chunkSize() and filled with 0xEE, so a byte that writeChunk() leaves
    // out shows up in the exact comparisons instead of passing as a zero.
    Bytes bytes(static_cast<std::size_t>(chunk.chunkSize()), 0xEE);
    EXPECT_TRUE(chunk.writeChunk(bytes.data(), withChecksum));
    return bytes;
}

std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

void putU32(Bytes& bytes, std::uint32_t value)
{
    // Lowest byte first, on any host, as the file layout has it: 28 becomes 1c 00 00 00.
    for (int i = 0; i < 4; ++i)
    {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void putText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

/** The older layout, built by hand: id, size, child count, children, payload. */
Bytes legacyChunk(const char (&id)[5], const std::vector<Bytes>& children,
                  const std::string& payload)
{
    Bytes body;
    for (const Bytes& child : children)
    {
        body.insert(body.end(), child.begin(), child.end());
    }
    putText(body, payload);
    Bytes bytes;
    putU32(bytes, static_cast<std::uint32_t>(makeChunkId(id)));
    // The size counts the chunk's own 12-byte header, its children and its payload. A leaf with
    // payload "abc" has size 15.
    putU32(bytes, static_cast<std::uint32_t>(12 + body.size()));
    putU32(bytes, static_cast<std::uint32_t>(children.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

/** The older layout's verified root: a checksum word at offset 8, over the S - 12 bytes that
    start at offset 12; everything after it moves by four bytes. */
Bytes withLegacyChecksum(const Bytes& legacy)
{
    const std::int64_t size = static_cast<std::int64_t>(legacy.size());
    Bytes bytes(legacy.begin(), legacy.begin() + 8);
    // The rest starts with the child count, which moves to offset 12.
    const Bytes rest(legacy.begin() + 8, legacy.end());
    // The size word keeps the old S although the buffer grows to S + 4. For S = 43, the rest is 35
    // bytes and the checksum covers the first 31, so the last four bytes of the file are not
    // covered.
    putU32(bytes, chunkChecksum(rest.data(), size - 12));
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

std::string payloadText(const VLRiffPacker& chunk)
{
    return std::string(reinterpret_cast<const char*>(chunk.getPayload()),
                       static_cast<std::size_t>(chunk.getPayloadLength()));
}

/** The current layout of `levels` nested empty chunks, built without recursion. */
Bytes nestedBytes(std::uint32_t levels)
{
    Bytes bytes;
    // Headers come first, outermost to innermost, and the trailers all follow at the end. Each
    // level adds 28 bytes, so with two levels the size words are 56 and 28, and only the innermost
    // has child count 0.
    for (std::uint32_t i = 0; i < levels; ++i)
    {
        putU32(bytes, kChunkMagic);
        putU32(bytes, 0x00000401u);
        putU32(bytes, static_cast<std::uint32_t>(makeChunkId("node")));
        putU32(bytes, 28u * (levels - i));
        putU32(bytes, 0);
        putU32(bytes, i + 1 < levels ? 1u : 0u);
    }
    bytes.resize(bytes.size() + 4u * levels, 0);
    return bytes;
}

/** A chain of nested chunks, `levels` deep counting the outermost. */
Chunk chain(int levels)
{
    Chunk root = leaf("node");
    Chunk tip = root;
    // The root counts as level 1, so the loop adds levels - 1 chunks, each below the last one.
    for (int i = 1; i < levels; ++i)
    {
        Chunk next = leaf("node");
        tip->addChild(next);
        tip = next;
    }
    return root;
}

} // namespace

TEST(ChunkChecksum, KnownValues)
{
    struct Case
    {
        Bytes bytes;
        std::uint32_t expected;
    };
    Bytes pattern;
    for (int i = 0; i < 70000; ++i)
    {
        pattern.push_back(static_cast<std::uint8_t>((i * 7 + 3) % 256));
    }
    const Case cases[] = {
        {{97, 98, 99}, 692},
        {{}, 0},
        {{255}, 31},
        // Long enough for the position term to wrap at 32767 and the sum at 2^27 - 1.
        {pattern, 10976101},
        {Bytes(100000, 0x80), 130166110},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(chunkChecksum(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size())),
                  c.expected)
            << c.bytes.size() << " bytes";
    }
    // A null pointer answers 0 even with a positive length, without being read. The check after
    // this one chains single steps from 97, with 98 at position 1 and 99 at position 2, and must
    // reach the same 692 as the whole buffer 97, 98, 99.
    EXPECT_EQ(chunkChecksum(nullptr, 5), 0u);
    // The step alone serves position counts of other containers.
    EXPECT_EQ(chunkChecksumStep(chunkChecksumStep(97, 98, 1), 99, 2), 692u);
}

TEST(ChunkId, FirstCharacterIsMostSignificant)
{
    // 'm' is 0x6D and takes the top byte. Ids are stored low byte first, so the name appears
    // reversed in the file: "meta" becomes 61 74 65 6d. Names of three letters are filled up with
    // a space, 0x20.
    EXPECT_EQ(makeChunkId("meta"), 0x6D657461);
    EXPECT_EQ(kChunkIdString, 0x73747220);
    EXPECT_EQ(kChunkIdVersion, 0x76657220);
}

TEST(RiffPackerWrite, EmptyChunkIsTwentyEightBytes)
{
    VLRiffPacker chunk(makeChunkId("meta"));
    ASSERT_EQ(chunk.chunkSize(), 28);
    EXPECT_EQ(hex(serialise(chunk, false)),
              "46524c56010400006174656d1c000000000000000000000000000000");
    // With the checksum only the flag and the trailer differ.
    const Bytes bytes = serialise(chunk, true);
    // Byte 7 is the checksum flag. It lies within the 24 bytes that the trailer covers, so the
    // flag must be set before the sum is taken.
    EXPECT_EQ(bytes[7], 1);
    std::uint32_t trailer;
    std::memcpy(&trailer, bytes.data() + 24, 4);
    EXPECT_EQ(trailer, chunkChecksum(bytes.data(), 24));
}

TEST(RiffPackerWrite, TreeLayoutIsExact)
{
    VLRiffPacker root(makeChunkId("root"), "P", 1);
    root.addChild(leaf("leaf", "xy"));
    root.addChild(leaf("empt"));
    // The root's own 28 bytes and 1 payload byte, plus 30 for the leaf with "xy" and 28 for the
    // empty one, make 87. The older layout needs 12 bytes per chunk and has no trailer here.
    ASSERT_EQ(root.chunkSize(), 87);
    ASSERT_EQ(root.legacySize(), 12 + 1 + (12 + 2) + 12);

    // Seven bytes only: the eighth is the flag, which the comparisons below add as 01 or 00.
    const std::string magic = "46524c56010400";
    const std::string rest = "746f6f72"
                             "57000000"
                             "01000000"
                             "02000000" // root: size 87, L 1, N 2
                             "46524c5601040000"
                             "6661656c"
                             "1e000000"
                             "02000000"
                             "00000000"
                             "7879"
                             "00000000" // leaf "xy"
                             "46524c5601040000"
                             "74706d65"
                             "1c000000"
                             "00000000"
                             "00000000"
                             "00000000" // empty child
                             "50";      // root payload "P"
    // Root trailer: the checksum (49561) of the 83 bytes before it; children always carry
    // flag 0 and a zero trailer.
    EXPECT_EQ(hex(serialise(root, true)), magic + "01" + rest + "99c10000");
    EXPECT_EQ(hex(serialise(root, false)), magic + "00" + rest + "00000000");
}

TEST(RiffPackerParse, RoundTripWithAndWithoutVerification)
{
    VLRiffPacker root(makeChunkId("root"), "payload", 7);
    Chunk inner = leaf("innr");
    inner->addChild(leaf("deep", "abc"));
    root.addChild(inner);
    root.addChild(leaf("leaf", "xy"));

    for (bool withChecksum : {false, true})
    {
        const Bytes bytes = serialise(root, withChecksum);
        VLRiffPacker parsed(bytes.data(), static_cast<std::int64_t>(bytes.size()), withChecksum);
        ASSERT_TRUE(parsed.isValid());
        EXPECT_EQ(parsed.getChunkId(), makeChunkId("root"));
        ASSERT_EQ(parsed.childCount(), 2);
        EXPECT_EQ(payloadText(*parsed.findDescendant(makeChunkId("deep"))), "abc");
        // Writing the parsed tree again must give the same bytes, which covers child order,
        // payloads and lengths in one comparison.
        EXPECT_EQ(serialise(parsed, withChecksum), bytes);
    }
}

TEST(RiffPackerParse, ChecksumIsVerifiedOnlyWhenAsked)
{
    VLRiffPacker root(makeChunkId("root"), "payload", 7);
    root.addChild(leaf("leaf", "xy"));
    const Bytes good = serialise(root, true);
    ASSERT_TRUE(VLRiffPacker(good.data(), static_cast<std::int64_t>(good.size()), true).isValid());

    // Any change of the trailer or of the bytes it covers fails a verifying parse; a
    // non-verifying parse of a changed trailer still succeeds.
    for (std::size_t at : {good.size() - 4, good.size() - 1, std::size_t{24 + 10}, good.size() - 5})
    {
        Bytes bad = good;
        bad[at] ^= 0x01;
        EXPECT_FALSE(
            VLRiffPacker(bad.data(), static_cast<std::int64_t>(bad.size()), true).isValid())
            << at;
    }
    Bytes badTrailer = good;
    badTrailer.back() ^= 0x40;
    EXPECT_TRUE(VLRiffPacker(badTrailer.data(), static_cast<std::int64_t>(badTrailer.size()), false)
                    .isValid());
    // A tree written without checksum has a zero trailer, which verification refuses.
    const Bytes plain = serialise(root, false);
    EXPECT_FALSE(
        VLRiffPacker(plain.data(), static_cast<std::int64_t>(plain.size()), true).isValid());
}

TEST(RiffPackerParse, MalformedRangesGiveAnEmptyInvalidChunk)
{
    VLRiffPacker root(makeChunkId("root"), "pq", 2);
    root.addChild(leaf("leaf", "xy"));
    const Bytes good = serialise(root, false); // 60 bytes: child at 24..53, payload 54..55

    // Works on a copy, so each case differs from the good buffer in a single word. Size is at
    // offset 12, payload length at 16 and child count at 20; the child's own fields lie 24 further
    // on.
    auto patched = [&](std::size_t at, std::uint32_t value)
    {
        Bytes bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // The size must equal the content exactly, not just hold it. A payload length of 33 needs 61
    // bytes where the size says 60, while a length of 1 accounts for only 59. With child count 2,
    // the second child would start at 54, where just 6 bytes are left. The child really takes 30
    // bytes, so both 29 and 31 are refused.
    const Case cases[] = {
        {"fifteen bytes", Bytes(good.begin(), good.begin() + 15)},
        {"truncated", Bytes(good.begin(), good.end() - 1)},
        {"size above the range", patched(12, 61)},
        {"size below 28", patched(12, 27)},
        {"huge size", patched(12, 0xFFFFFFFFu)},
        {"payload longer than the size allows", patched(16, 33)},
        {"payload length disagrees", patched(16, 1)},
        {"lying child count", patched(20, 2)},
        {"huge child count", patched(20, 0xFFFFFFFFu)},
        {"child size below its content", patched(24 + 12, 29)},
        {"child size above its content", patched(24 + 12, 31)},
        {"child payload length lies", patched(24 + 16, 0x7FFFFFFFu)},
    };
    // A failed parse must leave nothing behind of what it had already read: no id, no children and
    // no payload.
    for (const Case& c : cases)
    {
        VLRiffPacker parsed(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), false);
        EXPECT_FALSE(parsed.isValid()) << c.name;
        EXPECT_EQ(parsed.getChunkId(), 0) << c.name;
        EXPECT_EQ(parsed.childCount(), 0) << c.name;
        EXPECT_EQ(parsed.getPayloadLength(), 0) << c.name;
        EXPECT_EQ(parsed.getPayload(), nullptr) << c.name;
    }
    EXPECT_FALSE(VLRiffPacker(nullptr, 100, false).isValid());
    EXPECT_FALSE(VLRiffPacker(good.data(), -1, false).isValid());

    // Bytes after the outermost chunk are ignored.
    Bytes longer = good;
    longer.resize(good.size() + 40, 0xAB);
    EXPECT_TRUE(
        VLRiffPacker(longer.data(), static_cast<std::int64_t>(longer.size()), false).isValid());
}

TEST(RiffPackerParse, LegacyLayoutWithAndWithoutVerification)
{
    // The second child starts at 27 and is 12 bytes long, but 16 of the 43 bytes remain there,
    // exactly the minimum. With a shorter root payload this tree would not parse.
    const Bytes legacy =
        legacyChunk("root", {legacyChunk("leaf", {}, "abc"), legacyChunk("void", {}, "")}, "zzzz");
    ASSERT_EQ(legacy.size(), 12u + 15u + 12u + 4u);
    // Any chunk needs 16 available bytes to be read at all: the root's payload after the
    // 12-byte last child provides them.

    VLRiffPacker parsed(legacy.data(), static_cast<std::int64_t>(legacy.size()), false);
    ASSERT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.getChunkId(), makeChunkId("root"));
    ASSERT_EQ(parsed.childCount(), 2);
    EXPECT_EQ(payloadText(*parsed.childAt(0)), "abc");
    EXPECT_EQ(parsed.childAt(1)->getPayloadLength(), 0);
    EXPECT_EQ(payloadText(parsed), "zzzz");
    EXPECT_EQ(parsed.legacySize(), static_cast<std::int32_t>(legacy.size()));

    const Bytes verified = withLegacyChecksum(legacy);
    ASSERT_EQ(verified.size(), legacy.size() + 4);
    VLRiffPacker checked(verified.data(), static_cast<std::int64_t>(verified.size()), true);
    ASSERT_TRUE(checked.isValid());
    // Both older forms must lead to the same tree, so writing them in the current layout gives
    // equal bytes.
    EXPECT_EQ(serialise(checked, false), serialise(parsed, false));

    Bytes wrongSum = verified;
    // Offset 8 holds the first byte of the checksum word, so the content is intact and only the
    // stored sum is wrong.
    wrongSum[8] ^= 1;
    EXPECT_FALSE(
        VLRiffPacker(wrongSum.data(), static_cast<std::int64_t>(wrongSum.size()), true).isValid());
    // The verified form's payload ends four bytes after S: a range that stops at S is short.
    EXPECT_FALSE(
        VLRiffPacker(verified.data(), static_cast<std::int64_t>(legacy.size()), true).isValid());
    // Read without verification, the checksum word is taken as the child count.
    EXPECT_FALSE(
        VLRiffPacker(verified.data(), static_cast<std::int64_t>(verified.size()), false).isValid());
}

TEST(RiffPackerParse, LegacyLayoutRefusals)
{
    // Takes the buffer by value, so the good bytes are never altered. In this layout the size is
    // at offset 4 and the child count at offset 8.
    auto withWord = [](Bytes bytes, std::size_t at, std::uint32_t value)
    {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const Bytes good = legacyChunk("root", {}, "abcdefgh"); // S = 20
    ASSERT_TRUE(VLRiffPacker(good.data(), 20, false).isValid());
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // The count is first held against the size: 5 × 4 = 20 is not below S = 20. A count of 1
    // passes that test, but the 8 bytes after the header are too few for a child. 0xFFFFFFF0 is
    // -16 when read as a signed size.
    const Case cases[] = {
        {"size above the range", withWord(good, 4, 21)},
        {"size below the header", withWord(good, 4, 11)},
        {"negative size", withWord(good, 4, 0xFFFFFFF0u)},
        {"child count times four not below the size", withWord(good, 8, 5)},
        {"child count without children", withWord(good, 8, 1)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(VLRiffPacker(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), false)
                         .isValid())
            << c.name;
    }
}

TEST(RiffPackerParse, TreesDeeperThanSixtyFourLevelsAreRefused)
{
    for (const auto& [levels, valid] : {std::pair{64, true}, std::pair{65, false}})
    {
        // The limit belongs to the parser: a tree of 65 levels can still be built and written, and
        // only reading it back fails.
        const Chunk root = chain(levels);
        for (bool verify : {false, true})
        {
            const Bytes bytes = serialise(*root, verify);
            EXPECT_EQ(VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), verify)
                          .isValid(),
                      valid)
                << levels << " levels";
        }
    }
    // The older layout nests as well: 65 levels of it are refused too.
    Bytes legacy = legacyChunk("node", {}, "....");
    // Wraps 64 times around the first chunk, which makes 65 levels. The four payload bytes bring
    // the innermost chunk to the 16 bytes a read needs, so the depth is what gets it refused.
    for (int i = 1; i < 65; ++i)
    {
        legacy = legacyChunk("node", {legacy}, "....");
    }
    EXPECT_FALSE(
        VLRiffPacker(legacy.data(), static_cast<std::int64_t>(legacy.size()), false).isValid());
    // A hostile file nesting far deeper is refused without exhausting the stack.
    ASSERT_EQ(nestedBytes(64), serialise(*chain(64), false));
    // The assertion just above shows that the hand-built bytes match the writer's at 64 levels, so
    // this buffer is refused for its depth and not for a wrong layout. At 28 bytes a level it is
    // 5,600,000 bytes long.
    const Bytes deepBytes = nestedBytes(200000);
    EXPECT_FALSE(VLRiffPacker(deepBytes.data(), static_cast<std::int64_t>(deepBytes.size()), false)
                     .isValid());
}

TEST(RiffPackerTree, AddChildRefusesCycles)
{
    Chunk a = leaf("aaaa");
    Chunk b = leaf("bbbb");
    Chunk c = leaf("cccc");
    ASSERT_TRUE(a->addChild(b));
    ASSERT_TRUE(b->addChild(c));
    // The chain is a, b, c. A chunk that contained itself, directly or through others, would have
    // no finite size, so the test has to look through the whole subtree and not only at direct
    // children. Refused calls, the null chunk included, leave the child counts as they were.
    EXPECT_FALSE(a->addChild(a));
    EXPECT_FALSE(c->addChild(a));
    EXPECT_FALSE(c->addChild(b));
    EXPECT_FALSE(c->addChild(Chunk()));
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_EQ(b->childCount(), 1);
    EXPECT_EQ(c->childCount(), 0);
    EXPECT_EQ(a->chunkSize(), 3 * 28);

    // Sharing without a cycle stays allowed: one chunk in two places of a tree.
    EXPECT_TRUE(a->addChild(c));
    EXPECT_TRUE(a->addChild(c));
    // A shared chunk is counted at each place it appears: a, b, c below b, and c twice below a
    // make five.
    EXPECT_EQ(a->chunkSize(), 5 * 28);
    EXPECT_FALSE(c->addChild(a));
}

TEST(RiffPackerTree, LookupsFollowChildOrder)
{
    const std::int32_t idA = makeChunkId("aaaa");
    const std::int32_t idQ = makeChunkId("qqqq");
    VLRiffPacker root(makeChunkId("root"));
    Chunk first = leaf("aaaa", "1");
    Chunk branch = leaf("bbbb");
    Chunk second = leaf("aaaa", "2");
    Chunk deepQ = leaf("qqqq", "deep");
    Chunk laterBranch = leaf("cccc");
    Chunk laterQ = leaf("qqqq", "later");
    branch->addChild(deepQ);
    laterBranch->addChild(laterQ);
    root.addChild(first);
    root.addChild(branch);
    root.addChild(second);
    root.addChild(laterBranch);

    EXPECT_EQ(root.findChild(idA, 0), first);
    // The second argument counts only children with that id, from 0, so 1 gives the child at
    // position 2. An index out of range gives a null pointer.
    EXPECT_EQ(root.findChild(idA, 1), second);
    EXPECT_TRUE(root.findChild(idA, 2).isNull());
    EXPECT_TRUE(root.findChild(idA, -1).isNull());
    EXPECT_EQ(root.countChildren(idA), 2);
    // Only direct children are counted; both chunks with this id lie one level further down.
    EXPECT_EQ(root.countChildren(idQ), 0);
    EXPECT_EQ(root.childAt(3), laterBranch);
    EXPECT_TRUE(root.childAt(-1).isNull());
    EXPECT_TRUE(root.childAt(4).isNull());
    // Depth first, in child order.
    EXPECT_EQ(root.findDescendant(idQ), deepQ);
    EXPECT_TRUE(root.findDescendant(makeChunkId("none")).isNull());
    // A direct child wins over one found deeper in an earlier child.
    Chunk directQ = leaf("qqqq", "direct");
    // Added last on purpose, after both branches, so that a plain depth-first walk would still
    // return deepQ.
    root.addChild(directQ);
    EXPECT_EQ(root.findDescendant(idQ), directQ);
}

TEST(RiffPackerTree, CopyIsDeepAndSerialisesTheSame)
{
    VLRiffPacker root(makeChunkId("root"), "payload", 7);
    Chunk child = leaf("leaf", "xy");
    root.addChild(child);
    root.setActive(true); // a chunk keeps no active state
    EXPECT_FALSE(root.isActive());

    // clone() hands back a raw pointer, which the smart pointer takes over. The copy has its own
    // id, its own children and its own payload buffer, yet writes the same bytes.
    const Chunk copy(root.clone());
    EXPECT_EQ(serialise(*copy, true), serialise(root, true));
    EXPECT_NE(copy->getId(), root.getId());
    EXPECT_FALSE(copy->isActive());
    EXPECT_NE(copy->childAt(0), child);
    EXPECT_NE(copy->getPayload(), root.getPayload());
    EXPECT_TRUE(copy->isClass("VLRiffPacker"));
    EXPECT_EQ(copy->getTypeId(), 0xC0000E);

    // Renaming a shared child shows in every tree holding it, not in the copy.
    child->setChunkId(makeChunkId("renm"));
    EXPECT_EQ(root.findChild(makeChunkId("renm")), child);
    EXPECT_TRUE(copy->findChild(makeChunkId("renm")).isNull());
}

TEST(VersionRecord, WritesOneFourZeroOne)
{
    VLRiffPacker form(makeChunkId("op  "));
    addVersionRecord(form);
    const Chunk record = form.findChild(kChunkIdVersion);
    ASSERT_FALSE(record.isNull());
    EXPECT_EQ(record->childCount(), 0);
    // The payload is four 32-bit words, low byte first: 1, 4, 0 and 1.
    EXPECT_EQ(hex(Bytes(record->getPayload(), record->getPayload() + record->getPayloadLength())),
              "01000000040000000000000001000000");
}

TEST(VersionRecord, ValuesAndComparison)
{
    struct Case
    {
        VLVersionRecord record;
        std::uint32_t value;
        bool readable;
    };
    // The value is first × 100000 + second × 1000 + third × 100, modulo 2^32, so 0, 9, 3 gives
    // 9300. The fourth number does not enter it, which is why 99 stays readable. A first number of
    // -1 wraps to 2^32 - 100000, a very large unsigned value, and counts as too new rather than as
    // old.
    const Case cases[] = {
        {{1, 4, 0, 1}, 104000, true},
        {{1, 4, 0, 99}, 104000, true},
        {{1, 5, 0, 1}, 105000, false},
        {{1, 4, 1, 0}, 104100, false},
        {{0, 9, 3, 1}, 9300, true},
        {{-1, 0, 0, 0}, 4294867296u, false},
        {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0}, 4294866196u, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.record.value(), c.value);
        VLRiffPacker form(makeChunkId("ptch"));
        form.addChild(c.record.toRiff());
        EXPECT_EQ(isVersionReadable(form), c.readable) << c.value;
        // Starts from zeros instead of the defaults, so matching values can only have come from
        // the form.
        VLVersionRecord read{0, 0, 0, 0};
        ASSERT_TRUE(read.readFrom(form));
        EXPECT_EQ(read.fourthNumber, c.record.fourthNumber);
        EXPECT_EQ(read.value(), c.value);
    }
    EXPECT_LT(compareVersions({0, 9, 3, 1}, {1, 4, 0, 1}), 0);
    // Records that differ only in the fourth number compare as equal.
    EXPECT_EQ(compareVersions({1, 4, 0, 7}, {1, 4, 0, 1}), 0);
    EXPECT_GT(compareVersions({1, 5, 0, 1}, {1, 4, 0, 1}), 0);
}

TEST(VersionRecord, MissingOrShortRecordCountsAsMissing)
{
    VLRiffPacker none(makeChunkId("ptch"));
    VLRiffPacker shortRecord(makeChunkId("ptch"));
    // One byte short of the 16 a record needs. The bytes are 9, so a partial read would show in
    // the values checked below, which must still be the defaults.
    shortRecord.addChild(leaf("ver ", std::string(15, '\x09')));
    for (const VLRiffPacker* form : {&none, &shortRecord})
    {
        VLVersionRecord record;
        EXPECT_FALSE(record.readFrom(*form));
        EXPECT_EQ(record.value(), kCurrentVersionValue); // operator loaders' assumption
        EXPECT_EQ(record.fourthNumber, 1);
        EXPECT_TRUE(isVersionReadable(*form)); // the engine's readers skip the test
    }
}
