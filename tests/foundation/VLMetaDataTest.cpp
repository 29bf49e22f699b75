/*
 * Checks the descriptive record of a sound: its text fields, tags, image, identifier and password
 * lock, and how they are written to and read from nested binary chunks. The expected bytes are
 * built by hand and compared with the written form, and reading is tested with complete, partial
 * and damaged chunks. The stored password hash is observed through the written form. The lock
 * rules run as tables of steps on one object, where each step depends on the state left by the one
 * before.
 */
#include "foundation/VLMetaData.h"
#include "foundation/VLFibonacci.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLUuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
void putInt32(Bytes& out, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

/** A chunk in the serialised layout, built by hand so that the expected bytes do not come
    from the writer under test. */
Bytes chunkBytes(const char (&id)[5], const std::vector<Bytes>& children = {},
                 const Bytes& payload = {})
{
    // The fixed part is 8 header bytes, four 4-byte fields and 4 closing zero bytes, 28 in all. A
    // chunk with a 4-byte payload is therefore 32 bytes long, and a parent adds the full size of
    // each child.
    std::size_t size = 28 + payload.size();
    for (const Bytes& child : children)
        size += child.size();
    Bytes out = {'F', 'R', 'L', 'V', 1, 4, 0, 0};
    putInt32(out, static_cast<std::uint32_t>(makeChunkId(id)));
    putInt32(out, static_cast<std::uint32_t>(size));
    putInt32(out, static_cast<std::uint32_t>(payload.size()));
    putInt32(out, static_cast<std::uint32_t>(children.size()));
    // Children come before the parent's own payload.
    for (const Bytes& child : children)
        out.insert(out.end(), child.begin(), child.end());
    out.insert(out.end(), payload.begin(), payload.end());
    putInt32(out, 0);
    return out;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The text sits in a nested "str " chunk. An empty text has no such child at all, which leaves a
// bare chunk of 28 bytes, while "Ambient" takes 28 + (28 + 7) = 63.
Bytes stringChunk(const char (&id)[5], const std::string& text)
{
    if (text.empty())
        return chunkBytes(id);
    return chunkBytes(id, {chunkBytes("str ", {}, textBytes(text))});
}

Bytes int32Bytes(std::uint32_t value)
{
    Bytes out;
    putInt32(out, value);
    return out;
}

Bytes int64Bytes(std::uint64_t value)
{
    Bytes out;
    for (int k = 0; k < 8; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return out;
}

// The buffer is sized from the chunk's own answer, so a wrong size shows up in the comparison with
// the hand-built bytes.
Bytes serialise(const VLSmartPtr<VLRiffPacker>& chunk)
{
    Bytes out(static_cast<std::size_t>(chunk->chunkSize()), 0);
    EXPECT_TRUE(chunk->writeChunk(out.data(), false));
    return out;
}

// An invalid result is reported as a failure but still returned, so the calling test carries on
// with it.
VLSmartPtr<VLRiffPacker> parse(const Bytes& bytes)
{
    VLSmartPtr<VLRiffPacker> chunk(
        new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), false));
    EXPECT_TRUE(chunk->isValid());
    return chunk;
}

// An empty payload is allowed and gives a chunk of length zero, which the partial-record test
// needs.
VLSmartPtr<VLRiffPacker> leaf(const char (&id)[5], const Bytes& payload)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId(id), payload.data(),
                                                     static_cast<std::int32_t>(payload.size())));
}

// Deliberately carries an id other than "ilog", so that the renaming done by the record can be
// seen.
VLSmartPtr<VLRiffPacker> makeImage()
{
    VLSmartPtr<VLRiffPacker> image(new VLRiffPacker(makeChunkId("img ")));
    image->addChild(leaf("widh", int32Bytes(1)));
    image->addChild(leaf("heit", int32Bytes(2)));
    image->addChild(leaf("data", {1, 2, 3, 4, 5, 6, 7, 8}));
    return image;
}

// A string without a character buffer reads as empty.
std::string text(const VLString& s)
{
    return s.cStr() != nullptr ? std::string(s.cStr(), static_cast<std::size_t>(s.length())) : "";
}

// The same function, with the full pass count, gives the value expected in the "pswd" chunk. The
// terminator is not hashed.
std::uint64_t lockHash(const char* password)
{
    return VLFibonacci::hash(reinterpret_cast<const std::uint8_t*>(password),
                             static_cast<std::int32_t>(std::strlen(password)), kLockHashPasses);
}

/** The stored hash as written in "pswd", or nothing when the form has no "pswd" child. */
std::optional<std::uint64_t> storedHash(const VLMetaData& meta)
{
    const VLSmartPtr<VLRiffPacker> pswd = meta.toRiff()->findChild(makeChunkId("pswd"), 0);
    if (!pswd)
        return std::nullopt;
    EXPECT_EQ(pswd->getPayloadLength(), 8);
    std::uint64_t value = 0;
    // Puts the eight bytes back together lowest first, matching the order the hand-built
    // expectation uses.
    for (int k = 0; k < 8; ++k)
        value |= static_cast<std::uint64_t>(pswd->getPayload()[k]) << (8 * k);
    return value;
}

// Decides two chunks of the form: None writes a flag of 0 and no "pswd", Password writes 1 and the
// hash, WithoutPassword writes 1 and the fixed sentinel.
enum class Lock
{
    None,
    Password,
    WithoutPassword
};

struct FormCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* label;
    Lock lock;
    bool withImage;
    std::vector<std::int32_t> tags;
};

class MetaFormTest : public ::testing::TestWithParam<FormCase>
{
};

// Fills a record through its setters, builds the same form by hand in the fixed child order, and
// compares the two as whole byte strings. An extra, missing or misplaced child therefore fails as
// surely as a wrong value.
TEST_P(MetaFormTest, WritesChildrenInOrderByteForByte)
{
    const FormCase& c = GetParam();
    VLMetaData meta;
    meta.setName("Glass Pad");
    meta.setAuthor("R. Ortan");
    meta.setCreationTimeNow();
    meta.setDescription("slow, wide");
    meta.setGeo("");
    meta.setGenre("Ambient");
    for (std::int32_t tag : c.tags)
        meta.addTag(tag);
    if (c.lock == Lock::Password)
        meta.setLocked(true, "secret");
    else if (c.lock == Lock::WithoutPassword)
        meta.setLockedWithoutPassword(true);
    VLSmartPtr<VLRiffPacker> image;
    if (c.withImage)
    {
        image = makeImage();
        meta.setImageChunk(image);
    }

    std::vector<Bytes> children;
    if (c.withImage)
        children.push_back(chunkBytes("ilog", {chunkBytes("widh", {}, int32Bytes(1)),
                                               chunkBytes("heit", {}, int32Bytes(2)),
                                               chunkBytes("data", {}, {1, 2, 3, 4, 5, 6, 7, 8})}));
    children.push_back(stringChunk("name", "Glass Pad"));
    children.push_back(stringChunk("auth", "R. Ortan"));
    // Taken from the object instead of the clock, so the comparison holds however long the test
    // runs.
    children.push_back(stringChunk("time", text(meta.getCreationTime())));
    children.push_back(
        chunkBytes("lock", {}, {c.lock == Lock::None ? std::uint8_t{0} : std::uint8_t{1}}));
    if (c.lock == Lock::Password)
        children.push_back(chunkBytes("pswd", {}, int64Bytes(lockHash("secret"))));
    if (c.lock == Lock::WithoutPassword)
        children.push_back(chunkBytes("pswd", {}, int64Bytes(kLockWithoutPasswordSentinel)));
    const auto& id = meta.getUuid().bytes();
    // The identifier is wrapped twice: an outer "uuid" chunk holds an inner one of the same name
    // with the raw bytes.
    children.push_back(chunkBytes("uuid", {chunkBytes("uuid", {}, Bytes(id.begin(), id.end()))}));
    children.push_back(stringChunk("desc", "slow, wide"));
    children.push_back(stringChunk("geo ", ""));
    children.push_back(stringChunk("gnre", "Ambient"));
    // Each tag has its own chunk, in the order added. The cast keeps the bits, so -1 is written as
    // four 0xFF bytes.
    for (std::int32_t tag : c.tags)
        children.push_back(chunkBytes("stag", {}, int32Bytes(static_cast<std::uint32_t>(tag))));

    EXPECT_EQ(serialise(meta.toRiff()), chunkBytes("meta", children));
    if (c.withImage)
    {
        // The shared image chunk itself is renamed.
        EXPECT_EQ(image->getChunkId(), makeChunkId("ilog"));
        EXPECT_EQ(meta.getImageChunk().get(), image.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MetaFormTest,
    ::testing::Values(FormCase{"Unlocked", Lock::None, false, {}},
                      FormCase{"PasswordLocked", Lock::Password, false, {3}},
                      FormCase{"LockedWithoutPassword", Lock::WithoutPassword, false, {}},
                      FormCase{"ImageAndTags", Lock::None, true, {7, -1, 0x12345678}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VLMetaData, DefaultObjectRoundTripsAndGetsCreationTimeOnRead)
{
    VLMetaData source;
    source.setName("Bells");
    source.setAuthor("Ana");
    source.setDescription("bright");
    source.setGeo("51N");
    source.setGenre("Pop");
    source.addTag(4);
    source.addTag(-9);
    source.setLocked(true, "pw");

    // A new record gets its own identifier; checking that the two differ first makes the later
    // equality prove that reading replaced it.
    VLMetaData reader;
    EXPECT_FALSE(reader.getUuid().equals(source.getUuid()));
    reader.fromRiff(parse(serialise(source.toRiff())));

    EXPECT_EQ(text(reader.getName()), "Bells");
    EXPECT_EQ(text(reader.getAuthor()), "Ana");
    EXPECT_EQ(text(reader.getDescription()), "bright");
    EXPECT_EQ(text(reader.getGeo()), "51N");
    EXPECT_EQ(text(reader.getGenre()), "Pop");
    ASSERT_EQ(reader.getTagCount(), 2);
    EXPECT_EQ(reader.getTag(0), 4);
    EXPECT_EQ(reader.getTag(1), -9);
    EXPECT_TRUE(reader.getUuid().equals(source.getUuid()));
    EXPECT_TRUE(reader.isLocked());
    EXPECT_EQ(storedHash(reader), lockHash("pw"));
    // The written time was empty, so the reader stamps the current time.
    const std::string time = text(reader.getCreationTime());
    // 24 characters and a line end, the same length as the text std::ctime gives.
    ASSERT_EQ(time.size(), 25u);
    EXPECT_EQ(time.back(), '\n');
}

TEST(VLMetaData, ReadingPartialRecordsKeepsMissingFieldsAndEmptiesTags)
{
    VLMetaData meta;
    meta.setName("old name");
    meta.setAuthor("old author");
    meta.setCreationTimeNow();
    meta.setDescription("old description");
    meta.setGenre("old genre");
    meta.addTag(1);
    meta.setLocked(true, "pw");
    const VLUuid oldId = meta.getUuid();
    const VLString oldTime = meta.getCreationTime();

    // The outer id is meaningless on purpose: the fields below are still read, so the reader goes
    // by the children and not by the name of the form.
    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(makeChunkId("XXXX")));
    form->addChild(VLString("new name").toRiff(makeChunkId("name")));
    form->addChild(VLString().toRiff(makeChunkId("desc"))); // present without "str ": empty
    form->addChild(leaf("lock", {}));                       // no payload byte: flag kept
    form->addChild(leaf("pswd", {1, 2, 3}));                // short: hash kept
    VLSmartPtr<VLRiffPacker> shortId(new VLRiffPacker(makeChunkId("uuid")));
    // One byte short of a full identifier, so the old one has to stay.
    shortId->addChild(leaf("uuid", Bytes(15, 0xAB)));
    form->addChild(shortId);
    form->addChild(leaf("stag", {9, 0, 0}));    // short tag: skipped
    form->addChild(leaf("stag", {2, 1, 0, 0})); // 258
    meta.fromRiff(form);

    EXPECT_EQ(text(meta.getName()), "new name");
    EXPECT_EQ(text(meta.getAuthor()), "old author");
    EXPECT_EQ(text(meta.getDescription()), "");
    EXPECT_EQ(text(meta.getGenre()), "old genre");
    EXPECT_EQ(text(meta.getCreationTime()), text(oldTime));
    EXPECT_TRUE(meta.getUuid().equals(oldId));
    EXPECT_TRUE(meta.isLocked());
    EXPECT_EQ(storedHash(meta), lockHash("pw"));
    // The old tag 1 is gone and the three-byte tag was skipped, which leaves only 2 + 1 * 256 =
    // 258.
    ASSERT_EQ(meta.getTagCount(), 1);
    EXPECT_EQ(meta.getTag(0), 258);

    // A form without any "stag" child empties the tags; an empty pointer changes nothing.
    meta.fromRiff(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("meta"))));
    EXPECT_EQ(meta.getTagCount(), 0);
    meta.fromRiff(VLSmartPtr<VLRiffPacker>());
    EXPECT_EQ(text(meta.getName()), "new name");
}

// A record that is read as unlocked must not keep a hash from before, or a later lock without
// password would meet the old one.
TEST(VLMetaData, ReadingAnUnlockedRecordClearsTheOldPasswordHash)
{
    VLMetaData meta;
    meta.setLocked(true, "pw");

    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(makeChunkId("meta")));
    form->addChild(leaf("lock", {0}));
    form->addChild(leaf("pswd", int64Bytes(123))); // ignored while unlocked
    meta.fromRiff(form);
    EXPECT_FALSE(meta.isLocked());
    EXPECT_EQ(storedHash(meta), std::nullopt);

    // With no stale hash left, a lock without password works.
    meta.setLockedWithoutPassword(true);
    EXPECT_TRUE(meta.isLocked());
    EXPECT_EQ(storedHash(meta), kLockWithoutPasswordSentinel);

    // A locked record takes its hash, and any nonzero flag byte counts as locked.
    VLSmartPtr<VLRiffPacker> locked(new VLRiffPacker(makeChunkId("meta")));
    locked->addChild(leaf("lock", {7}));
    locked->addChild(leaf("pswd", int64Bytes(0x0102030405060708ull)));
    meta.fromRiff(locked);
    EXPECT_TRUE(meta.isLocked());
    EXPECT_EQ(storedHash(meta), 0x0102030405060708ull);
}

// The first two go through the call that takes a password, the other two through the call that
// takes none.
enum class Step
{
    Lock,
    Unlock,
    LockWithoutPassword,
    UnlockWithoutPassword
};

struct LockStep
{
    Step step;
    // Not used by the steps without password, which pass an empty text here.
    const char* password;
    // The expected state after the step, which also tells whether an attempt was refused.
    bool lockedAfter;
};

struct LockCase
{
    const char* label;
    std::vector<LockStep> steps;
};

class MetaLockTest : public ::testing::TestWithParam<LockCase>
{
};

TEST_P(MetaLockTest, FollowsTheLockRules)
{
    // One object serves the whole sequence, so every step starts from the state the previous one
    // left.
    VLMetaData meta;
    int index = 0;
    for (const LockStep& s : GetParam().steps)
    {
        switch (s.step)
        {
        case Step::Lock:
            meta.setLocked(true, s.password);
            break;
        case Step::Unlock:
            meta.setLocked(false, s.password);
            break;
        case Step::LockWithoutPassword:
            meta.setLockedWithoutPassword(true);
            break;
        case Step::UnlockWithoutPassword:
            meta.setLockedWithoutPassword(false);
            break;
        }
        EXPECT_EQ(meta.isLocked(), s.lockedAfter) << "step " << index;
        ++index;
    }
}

// Passwords and the lock without password exclude each other: whichever locked first has to do the
// unlocking. When "B" is set on a record locked with "A", the call is ignored, so "B" fails
// afterwards and "A" opens it. Only a lock with an empty password yields to any password.
INSTANTIATE_TEST_SUITE_P(Sequences, MetaLockTest,
                         ::testing::Values(LockCase{"WrongPasswordKeepsLock",
                                                    {{Step::Lock, "A", true},
                                                     {Step::Unlock, "B", true},
                                                     {Step::Unlock, "", true},
                                                     {Step::Unlock, "A", false}}},
                                           LockCase{"RelockingKeepsFirstPassword",
                                                    {{Step::Lock, "A", true},
                                                     {Step::Lock, "B", true},
                                                     {Step::Unlock, "B", true},
                                                     {Step::Unlock, "A", false}}},
                                           LockCase{"EmptyPasswordOpensWithAnyPassword",
                                                    {{Step::Lock, "", true},
                                                     {Step::Unlock, "anything", false}}},
                                           LockCase{"PasswordLockIgnoresLockWithoutPassword",
                                                    {{Step::Lock, "A", true},
                                                     {Step::LockWithoutPassword, "", true},
                                                     {Step::UnlockWithoutPassword, "", true},
                                                     {Step::Unlock, "A", false}}},
                                           LockCase{"LockWithoutPasswordOpensOnlyWithoutPassword",
                                                    {{Step::LockWithoutPassword, "", true},
                                                     {Step::Unlock, "", true},
                                                     {Step::Unlock, "x", true},
                                                     {Step::Lock, "A", true},
                                                     {Step::UnlockWithoutPassword, "", false}}},
                                           LockCase{"UnlockWithoutPasswordOnUnlockedDoesNothing",
                                                    {{Step::UnlockWithoutPassword, "", false},
                                                     {Step::Unlock, "x", false}}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VLMetaData, LockStoresHashesAndCopiesKeepThem)
{
    VLMetaData meta;
    meta.setLocked(true, "");
    // An empty password is stored as 0 and still written, which differs from the unlocked state,
    // where the form has no "pswd" child.
    EXPECT_EQ(storedHash(meta), 0u);
    meta.setLocked(false, "whatever");
    EXPECT_EQ(storedHash(meta), std::nullopt);

    meta.setLocked(true, "s3cret");
    EXPECT_EQ(storedHash(meta), lockHash("s3cret"));
    VLMetaData copy(meta);
    // The caller owns the clone, so the smart pointer deletes it through the base class.
    std::unique_ptr<VLObject> clone(meta.clone());
    auto* cloned = dynamic_cast<VLMetaData*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    // Both ways of copying must carry the hash along: the wrong password has to fail before the
    // right one succeeds.
    for (VLMetaData* m : {&copy, cloned})
    {
        m->setLocked(false, "wrong");
        EXPECT_TRUE(m->isLocked());
        m->setLocked(false, "s3cret");
        EXPECT_FALSE(m->isLocked());
    }
    // Unlocking the copies leaves the original locked, so the lock state is not shared.
    EXPECT_TRUE(meta.isLocked());
}

TEST(VLMetaData, TagsGrowWithZerosAndOutOfRangeReadsGiveMinusOne)
{
    VLMetaData meta;
    meta.addTag(10);
    meta.addTag(11);
    EXPECT_EQ(meta.getTag(2), -1);
    EXPECT_EQ(meta.getTag(-1), -1);
    // A negative index is ignored, whereas an index past the end makes the list grow.
    meta.setTag(-1, 99);
    EXPECT_EQ(meta.getTagCount(), 2);
    // Two tags grow to six: slots 2 to 4 are filled with zeros and slot 5 takes the 7.
    meta.setTag(5, 7);
    const std::vector<std::int32_t> expected = {10, 11, 0, 0, 0, 7};
    ASSERT_EQ(meta.getTagCount(), 6);
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(meta.getTag(i), expected[static_cast<std::size_t>(i)]);
    meta.setTag(1, -3);
    EXPECT_EQ(meta.getTag(1), -3);
}

TEST(VLMetaData, MatchesSearchesNameAuthorAndDescriptionIgnoringCase)
{
    VLMetaData meta;
    meta.setName("Sine WAVE Lead");
    meta.setAuthor("Jo Marl");
    meta.setDescription("dark pad");
    meta.setGenre("Techno");
    meta.setGeo("Berlin");
    // Genre and place are set but not searched, so "techno" and "berlin" fail. "waves" fails
    // because the whole text has to occur in a field, and an empty text matches even a blank
    // record.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"", true},         {"wave", true},    {"LEAD", true},    {"marl", true},
                 {"DARK PAD", true}, {"techno", false}, {"berlin", false}, {"waves", false}};
    for (const auto& c : cases)
        EXPECT_EQ(meta.matches(c.text), c.expected) << c.text;
    EXPECT_TRUE(VLMetaData().matches(""));
}

TEST(VLMetaData, ImageIsSharedOnReadAndDeepCopiedByCopies)
{
    VLMetaData source;
    source.setImageChunk(makeImage());
    const Bytes written = serialise(source.toRiff());

    VLMetaData reader;
    const VLSmartPtr<VLRiffPacker> form = parse(written);
    reader.fromRiff(form);
    const VLSmartPtr<VLRiffPacker> image = reader.getImageChunk();
    ASSERT_TRUE(image);
    // Reading keeps the very chunk object that hangs in the form, so a change to one would be seen
    // through the other.
    EXPECT_EQ(image.get(), form->findChild(makeChunkId("ilog"), 0).get());
    EXPECT_EQ(image->getChunkId(), makeChunkId("ilog"));
    EXPECT_EQ(serialise(image), serialise(source.getImageChunk()));

    VLMetaData copy(reader);
    ASSERT_TRUE(copy.getImageChunk());
    // A copied record gets its own image chunk with equal bytes, unlike a record that was read.
    EXPECT_NE(copy.getImageChunk().get(), image.get());
    EXPECT_EQ(serialise(copy.getImageChunk()), serialise(image));

    // An empty pointer removes the image, and the written form then has no "ilog" child.
    reader.setImageChunk(VLSmartPtr<VLRiffPacker>());
    EXPECT_FALSE(reader.getImageChunk());
    EXPECT_FALSE(reader.toRiff()->findChild(makeChunkId("ilog"), 0));
}

TEST(VLMetaData, ObjectIdentity)
{
    VLMetaData meta;
    meta.setActive(true);
    EXPECT_STREQ(meta.getClassName(), "VLMetaData");
    EXPECT_EQ(meta.getTypeId(), 0);
    std::unique_ptr<VLObject> clone(meta.clone());
    EXPECT_TRUE(clone->isClass("VLMetaData"));
    // The object's id and active flag belong to the single instance and are not cloned, while the
    // identifier that is written to the file is carried over.
    EXPECT_NE(clone->getId(), meta.getId());
    EXPECT_FALSE(clone->isActive());
    EXPECT_TRUE(dynamic_cast<VLMetaData*>(clone.get())->getUuid().equals(meta.getUuid()));
}

TEST(VLMetaData, CurrentTimeSecondsIsPresentDay)
{
    EXPECT_GT(currentTimeSeconds(), 1600000000); // after September 2020
}

} // namespace
} // namespace velmora
