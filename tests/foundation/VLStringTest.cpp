/*
 * Pins down the byte-level behaviour of a string class in which having no buffer is a different
 * state from holding empty text, and in which a zero byte may sit inside the text. Such bytes
 * enter through calls that take an explicit length, while copying, parsing and comparing stop at
 * the first one. Two small helpers build and view strings whole, and the tests use them to check
 * parsing, chunk storage, searching, growth and calls that pass a string its own text.
 */
#include "foundation/VLString.h"
#include "foundation/VLPlatform.h"
#include "foundation/VLRiffPacker.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

using namespace velmora;

namespace
{

// Marks a missing buffer with its own text, so a failed check tells it apart from an empty string.
// Otherwise it goes by the stored length and keeps bytes behind a zero.
std::string text(const VLString& s)
{
    return s.cStr() == nullptr ? std::string("<no buffer>")
                               : std::string(s.cStr(), static_cast<std::size_t>(s.length()));
}

// Passes the length along, so zero bytes are stored as text. The copy constructor cuts at the
// first zero byte, so the local has to reach the caller without such a copy.
VLString fromBytes(const std::string& bytes)
{
    VLString s;
    s.assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return s;
}

} // namespace

TEST(VLStringParse, DecimalRules)
{
    struct Case
    {
        const char* text;
        std::int32_t asInt;
        std::int64_t asInt64;
    };
    // Leading blanks and one minus sign are accepted; any other character, even a trailing blank,
    // makes the whole result 0. The 32-bit result is the low half of the 64-bit one: 4294967295 is
    // 0xFFFFFFFF and reads as -1, while 4294967296 leaves 0.
    const Case cases[] = {
        {"  -42", -42, -42},
        {"\t 7", 7, 7},
        {"42 ", 0, 0},
        {"+42", 0, 0},
        {"4a2", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"--1", 0, 0},
        {"- 1", 0, 0},
        {"4294967296", 0, 4294967296LL},
        {"4294967295", -1, 4294967295LL},
        {"-9223372036854775808", 0, std::numeric_limits<std::int64_t>::min()},
        {"18446744073709551617", 1, 1}, // wraps in 64 bits
    };
    for (const Case& c : cases)
    {
        const VLString s(c.text);
        EXPECT_EQ(s.toInt(), c.asInt) << '"' << c.text << '"';
        EXPECT_EQ(s.toInt64(), c.asInt64) << '"' << c.text << '"';
    }
    // Far more digits than fit still parse without overflow (the value wraps).
    const VLString huge("99999999999999999999999");
    // The text is 10^23 - 1, and the constant is that value modulo 2^64.
    EXPECT_EQ(static_cast<std::uint64_t>(huge.toInt64()), 0x02C7E14AF67FFFFFULL);

    EXPECT_EQ(VLString().toInt(), 0);
    EXPECT_EQ(VLString().toDouble(), 0.0);
    // Only the text up to the first zero byte is parsed.
    EXPECT_EQ(fromBytes(std::string("12\0"
                                    "3",
                                    4))
                  .toInt(),
              12);
}

TEST(VLStringParse, DoubleAsAtofInTheCLocale)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // Unlike the integer parser, this one takes the longest numeric start and ignores the rest, so
    // "1,5" stops at the comma and gives 1. Hexadecimal floats count too: 0x1p4 is 1 times 2^4, or
    // 16.
    const Case cases[] = {
        {"3.5", 3.5},        {"  -2.5e3xyz", -2500.0}, {"abc", 0.0}, {"", 0.0},
        {"1,5", 1.0},        {"0x1p4", 16.0},          {".5", 0.5},  {"\n\t+7e-1", 0.7},
        {"1e400", HUGE_VAL},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VLString(c.text).toDouble(), c.expected) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::isinf(VLString("-inf").toDouble()));
    EXPECT_TRUE(std::isnan(VLString("nan").toDouble()));
}

TEST(VLStringParse, DoubleIgnoresACommaLocale)
{
    const test::os::CommaLocale comma;
    if (comma.name().empty() || std::setlocale(LC_NUMERIC, comma.name().c_str()) == nullptr)
    {
        GTEST_SKIP() << "no locale with a decimal comma on this host";
    }
    // Proves that the comma locale is in force for the C library. Without this the two checks
    // below would pass even if the parser followed the locale.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
    EXPECT_EQ(VLString("1.5").toDouble(), 1.5);
    EXPECT_EQ(VLString("1,5").toDouble(), 1.0);
}

TEST(VLString, BufferlessStringDiffersFromEmptyText)
{
    const VLString none;
    const VLString empty("");
    EXPECT_EQ(none.cStr(), nullptr);
    EXPECT_FALSE(none.equals(""));
    EXPECT_TRUE(empty.equals(""));
    EXPECT_FALSE(empty.equals(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(empty.equals(VLSmartPtr<VLString>()));
    EXPECT_FALSE(empty.equals(VLSmartPtr<VLString>(new VLString())));
    EXPECT_TRUE(empty.equals(VLSmartPtr<VLString>(new VLString(""))));
    EXPECT_EQ(VLString(static_cast<const char*>(nullptr)).cStr(), nullptr);

    char destination[4] = "xyz";
    // With no buffer there is nothing to copy: the call still reports success, leaves the
    // destination as it was and accepts a null one.
    EXPECT_TRUE(none.copyTo(destination));
    EXPECT_STREQ(destination, "xyz");
    EXPECT_TRUE(VLString("ab").copyTo(destination));
    EXPECT_STREQ(destination, "ab");
    EXPECT_TRUE(none.copyTo(nullptr));

    // An integer argument sets the capacity in bytes and gives an empty text. Zero or a negative
    // number gives no buffer at all.
    const VLString sized(10);
    EXPECT_EQ(sized.capacity(), 10);
    EXPECT_TRUE(sized.equals(""));
    EXPECT_EQ(VLString(0).cStr(), nullptr);
    EXPECT_EQ(VLString(-3).cStr(), nullptr);
}

TEST(VLString, ZeroBytesAreKeptButCopiesStopAtTheFirst)
{
    const VLString s = fromBytes(std::string("a\0b", 3));
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s.charAt(2), 'b');

    const VLSmartPtr<VLRiffPacker> chunk = s.toRiff(makeChunkId("name"));
    // The chunk stores all three bytes, whereas each kind of copy below ends up with length 1.
    const VLSmartPtr<VLRiffPacker> str = chunk->findChild(kChunkIdString);
    ASSERT_FALSE(str.isNull());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(str->getPayload()), 3),
              std::string("a\0b", 3));

    const VLString copy(s);
    std::unique_ptr<VLString> clone(s.clone());
    VLString assigned("zzzz");
    assigned = s;
    const VLSmartPtr<VLString> shared = s.cloneShared();
    for (const VLString* other :
         {&copy, const_cast<const VLString*>(clone.get()), const_cast<const VLString*>(&assigned),
          const_cast<const VLString*>(shared.get())})
    {
        EXPECT_EQ(other->length(), 1);
        EXPECT_EQ(text(*other), "a");
    }
    // The comparison ends at the first zero byte, so three stored bytes equal the one-letter text.
    EXPECT_TRUE(s.equals("a"));
    EXPECT_STREQ(s.getClassName(), "VLString");
}

TEST(VLString, ChunkFormRoundTrip)
{
    const std::int32_t id = makeChunkId("desc");
    const VLString original = fromBytes(std::string("text\0\xff", 6));
    const VLSmartPtr<VLRiffPacker> chunk = original.toRiff(id);
    EXPECT_EQ(chunk->getChunkId(), id);
    ASSERT_EQ(chunk->childCount(), 1);

    // Through the serialised bytes and back.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chunk->chunkSize()));
    // Two nested chunks take 28 bytes each around the six bytes of text, 62 in all.
    ASSERT_EQ(bytes.size(), 28u + 28u + 6u);
    chunk->writeChunk(bytes.data(), true);
    const VLSmartPtr<VLRiffPacker> parsed(
        new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), true));
    const VLString restored(parsed);
    EXPECT_EQ(restored.length(), 6);
    // Seven bytes are compared: the six of the text and the terminator, which must follow even
    // though the text holds a zero of its own.
    EXPECT_EQ(std::memcmp(restored.cStr(), "text\0\xff", 7), 0);

    // An empty string has no child, and reads back empty.
    EXPECT_EQ(VLString("").toRiff(id)->childCount(), 0);
    EXPECT_EQ(VLString(VLString().toRiff(id)).length(), 0);

    // The first "str " child counts; others and the outer payload are ignored.
    VLSmartPtr<VLRiffPacker> mixed(new VLRiffPacker(id, "outer", 5));
    mixed->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("othr"), "no", 2)));
    mixed->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdString, "first", 5)));
    mixed->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdString, "second", 6)));
    EXPECT_EQ(text(VLString(mixed)), "first");

    // A missing child, an empty payload or no chunk at all empty the string.
    VLSmartPtr<VLRiffPacker> emptyChild(new VLRiffPacker(id));
    emptyChild->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdString)));
    for (const VLSmartPtr<VLRiffPacker>& source :
         {VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id)), emptyChild, VLSmartPtr<VLRiffPacker>()})
    {
        // Starts with text so that the clearing shows. The string keeps a buffer afterwards, since
        // one without a buffer would not equal "".
        VLString s("previous");
        s.fromRiff(source);
        EXPECT_EQ(s.length(), 0);
        EXPECT_TRUE(s.equals(""));
    }
}

TEST(VLString, SubstringBounds)
{
    const VLString s("abcdef");
    struct Case
    {
        std::int32_t start;
        std::int32_t count;
        const char* expected;
    };
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    // A range that leaves the text gives an empty result and is not clipped: start 4 with count 3
    // needs 7 characters of 6, so the answer is "" and not "ef". The entries with the largest
    // integer check that start plus count cannot wrap into a valid range.
    const Case cases[] = {
        {2, 3, "cde"}, {4, 3, ""},  {0, 6, "abcdef"}, {5, 1, "f"},  {6, 0, ""},
        {-1, 2, ""},   {1, -1, ""}, {max, 1, ""},     {1, max, ""}, {max, max, ""},
    };
    for (const Case& c : cases)
    {
        const VLString sub = s.substring(c.start, c.count);
        EXPECT_EQ(sub.length(), static_cast<std::int32_t>(std::strlen(c.expected)))
            << c.start << ", " << c.count;
        // An empty result may have no buffer, which the helper would show as its marker text, so
        // only the length is compared then.
        if (sub.length() > 0)
        {
            EXPECT_EQ(text(sub), c.expected);
        }
    }
    EXPECT_EQ(VLString().substring(0, 0).length(), 0);
}

TEST(VLString, PrintableCopyAndLowerCase)
{
    EXPECT_EQ(text(fromBytes("a\tb\nc").printableCopy()), "ab\nc");
    // Bytes 0x20 to 0x7E survive, and newline as the check above shows. The zero byte is dropped
    // like the others and does not end the scan, so the final '!' is still reached.
    EXPECT_EQ(text(fromBytes(std::string("\x1f \x7e\x7f\x80\0\r!", 8)).printableCopy()), " ~!");
    EXPECT_EQ(VLString("\t").printableCopy().cStr(), nullptr);

    // '@', '[' and '`' are direct neighbours of the letter ranges and must stay, as must the byte
    // above 0x7F.
    EXPECT_EQ(text(fromBytes("AbZ@[`az\xC0").toLowerCase()), "abz@[`az\xC0");
    const VLString lowered = VLString().toLowerCase();
    EXPECT_EQ(lowered.length(), 0);
    EXPECT_TRUE(lowered.equals(""));
}

TEST(VLString, OrderTreatsBytesAsSigned)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // Byte 0xE9 counts as -23 and sorts before 'a' at 97, and 0x80 counts as -128, below 0x7F. A
    // text that is the start of another sorts first.
    const Case cases[] = {
        {"abc", "abd", true},  {"abc", "abcd", true}, {"abc", "abc", false},
        {"abd", "abc", false}, {"\xE9", "a", true},   {"a", "\xE9", false},
        {"", "a", true},       {"a", "", false},      {"\x7F", "\x80", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VLString(c.a).lessThan(VLString(c.b)), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(VLString(c.a).greaterOrEqual(VLString(c.b)), !c.less);
    }
    EXPECT_FALSE(VLString().lessThan(VLString()));
    EXPECT_TRUE(VLString().lessThan(VLString("a")));
}

TEST(VLString, Searching)
{
    struct IgnoreCase
    {
        const char* haystack;
        const char* needle;
        std::int32_t expected;
    };
    // ' ' and '@', like '[' and '{', lie 32 apart, as the two cases of a letter do, but are not
    // letters and must not match. In "aaab" the try at 0 fails on its third character, and the
    // search has to resume at 1, not behind the part already matched.
    const IgnoreCase ignoreCase[] = {
        {"Sine WAVE", "wave", 5}, {"Sine WAVE", "WAVE", 5}, {"abc", "", 0},      {"", "", 0},
        {" ", "@", -1},           {"[", "{", -1},           {"abc", "abcd", -1}, {"xAbAB", "ab", 1},
        {"abc", "B", 1},          {"aaab", "aab", 1},       {"ab", "b", 1},
    };
    for (const IgnoreCase& c : ignoreCase)
    {
        EXPECT_EQ(VLString(c.haystack).indexOfIgnoreCase(VLString(c.needle)), c.expected)
            << c.haystack << " / " << c.needle;
    }
    EXPECT_EQ(VLString().indexOfIgnoreCase(VLString()), 0);
    EXPECT_EQ(VLString().indexOfIgnoreCase(VLString("a")), -1);

    const VLString s("abcabc");
    EXPECT_EQ(s.indexOf('c', 0), 2);
    EXPECT_EQ(s.indexOf('c', 3), 5);
    EXPECT_EQ(s.indexOf('a', 4), -1);
    // A start outside the text finds nothing; it is not moved to the nearest valid position.
    EXPECT_EQ(s.indexOf('a', -1), -1);
    EXPECT_EQ(s.indexOf('a', 6), -1);
    EXPECT_EQ(s.indexOf(0, 0), -1); // the terminator is never found
    // The character is given as a value from 0 to 255, so it has to match even where plain char is
    // signed. Reading a character follows the same rule and yields 0xFF, not -1.
    EXPECT_EQ(fromBytes("x\xE9").indexOf(0xE9, 0), 1);

    EXPECT_TRUE(s.matchesAt("cab", 2));
    // Position 6 is the end of the text, where only an empty pattern fits. A string without a
    // buffer does not match even that.
    EXPECT_TRUE(s.matchesAt("", 6));
    EXPECT_FALSE(s.matchesAt("abcd", 3));
    EXPECT_FALSE(s.matchesAt("a", -1));
    EXPECT_FALSE(s.matchesAt("a", std::numeric_limits<std::int32_t>::max()));
    EXPECT_FALSE(s.matchesAt(nullptr, 0));
    EXPECT_FALSE(VLString().matchesAt("", 0));

    EXPECT_EQ(s.charAt(1), 'b');
    EXPECT_EQ(fromBytes("\xFF").charAt(0), 0xFF);
    // Outside the text the result is 0, which a stored zero byte gives as well; only the length
    // tells them apart.
    EXPECT_EQ(s.charAt(-1), 0);
    EXPECT_EQ(s.charAt(6), 0);
}

TEST(VLString, GrowthSteps)
{
    VLString s(10);
    s.assign("123456789");
    // Assigning nine characters raises the capacity to 11 although 10 bytes would hold them with
    // the terminator. Appending the same text below stays at 10.
    ASSERT_EQ(s.capacity(), 11);
    VLString tight(10);
    tight.append("123456789"); // fits exactly: the capacity stays 10
    ASSERT_EQ(tight.capacity(), 10);
    tight.append("0");
    // Ten characters and a terminator no longer fit in 10 bytes, so the buffer becomes the old
    // length 9 plus a step of 256 plus 1, which is 266.
    EXPECT_EQ(tight.capacity(), 9 + 256 + 1);
    EXPECT_EQ(text(tight), "1234567890");

    // Reserving never shrinks and keeps the text.
    tight.reserve(5);
    EXPECT_EQ(tight.capacity(), 266);
    tight.reserve(300);
    // The request counts characters; one byte is added for the terminator.
    EXPECT_EQ(tight.capacity(), 301);
    EXPECT_EQ(text(tight), "1234567890");

    // A big append reserves exactly what it needs.
    VLString big;
    big.append(std::string(1000, 'x').c_str());
    EXPECT_EQ(big.capacity(), 1002);
    EXPECT_EQ(big.length(), 1000);

    // Appending nothing to a string without buffer gives it one.
    VLString none;
    none.append("", 0);
    EXPECT_TRUE(none.equals(""));
}

TEST(VLString, AppendAndAssignEdgeCases)
{
    VLString s("ab");
    s.append("cd", -1);
    s.append(static_cast<const char*>(nullptr));
    s.append(nullptr, 3);
    s.append(VLSmartPtr<VLString>());
    EXPECT_EQ(text(s), "ab");
    // The new bytes go behind the stored length, not at the first zero byte. The length therefore
    // grows from 2 to 4, and the next append lands behind the embedded zero.
    s.append(std::string("\0x", 2).data(), 2);
    EXPECT_EQ(s.length(), 4);
    s.append(VLSmartPtr<VLString>(new VLString("yz")));
    EXPECT_EQ(s.length(), 6);
    EXPECT_EQ(std::string(s.cStr(), 6), std::string("ab\0xyz", 6));

    // Only a length from 0 to one below the current length cuts the text; 6, the length itself,
    // also changes nothing.
    for (std::int32_t bad : {-1, 6, 7})
    {
        VLString t("abcdef");
        t.truncate(bad);
        EXPECT_EQ(text(t), "abcdef") << bad;
    }
    VLString t("abcdef");
    t.truncate(2);
    EXPECT_EQ(text(t), "ab");
    t.truncate(0);
    EXPECT_TRUE(t.equals(""));

    VLString u("abc");
    u.assign("xyz", 0);
    EXPECT_TRUE(u.equals(""));
    u.assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(u.equals(""));
    u.assign("q\0r", 3);
    EXPECT_EQ(u.length(), 3);
    u.copyFrom(VLString("longer text"));
    EXPECT_EQ(text(u), "longer text");
    u.assign(VLString());
    EXPECT_EQ(u.length(), 0);
}

TEST(VLString, OwnTextAsArgument)
{
    // Each of these reads the string's own buffer while the string grows or is rewritten.
    VLString s("abc");
    s.append(s.cStr(), 3); // grows, freeing the buffer the argument points into
    EXPECT_EQ(text(s), "abcabc");
    s.append(s.cStr());
    EXPECT_EQ(text(s), "abcabcabcabc");
    // The source is the last three of twelve characters in the very buffer being rewritten. In the
    // next call source and target overlap by one byte, so the bytes must be moved in an
    // overlap-proof way.
    s.assign(s.cStr() + 9);
    EXPECT_EQ(text(s), "abc");
    s.assign(s.cStr() + 1, 2);
    EXPECT_EQ(text(s), "bc");
    const VLString& alias = s;
    s = alias;
    s.copyFrom(alias);
    s.assign(s);
    EXPECT_EQ(text(s), "bc");

    VLSmartPtr<VLString> shared(new VLString("xy"));
    for (int i = 0; i < 9; ++i)
    {
        // Source and target are one object, so each round doubles the length: 2 times 2^9 is 1024.
        shared->append(shared);
    }
    EXPECT_EQ(shared->length(), 1024);
    EXPECT_EQ(shared->indexOf('x', 1), 2);
}

TEST(VLString, TextHelpers)
{
    // Null gives -1, which keeps it apart from the empty text with length 0.
    EXPECT_EQ(textLength(nullptr), -1);
    EXPECT_EQ(textLength(""), 0);
    EXPECT_EQ(textLength("abc"), 3);
    char destination[8] = "zzzzzzz";
    copyText(destination, "hi");
    EXPECT_STREQ(destination, "hi");
    copyText(destination, nullptr);
    copyText(nullptr, "hi");
    EXPECT_STREQ(destination, "hi");
}

TEST(VLString, CurrentTimeTextIsAsctimeOfLocalTime)
{
    // Retried in case the second changes between the readings.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::time_t before = std::time(nullptr);
        const VLString now = VLString::currentTimeText();
        const std::time_t after = std::time(nullptr);
        // Equal readings on both sides mean the text was made within that same second; otherwise
        // the expected text could differ by one.
        if (before != after)
        {
            continue;
        }
        std::tm local{};
        ASSERT_TRUE(VLPlatform::localTime(before, local));
        // asctime's layout, written out: Windows' C library has no asctime_r.
        static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
                      days[local.tm_wday], months[local.tm_mon], local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, 1900 + local.tm_year);
        // With a four-digit year the layout always takes 25 characters, the newline included.
        EXPECT_EQ(now.length(), 25);
        EXPECT_EQ(text(now), expected);
        return;
    }
    FAIL() << "the clock kept changing seconds";
}
