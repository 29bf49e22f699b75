/*
 * Keeps a byte string in a heap buffer and converts it to and from numbers, chunks and lower case.
 * New text passes through store(), append() or appendByte(), which make room with growTo() and
 * write the closing zero themselves; makeEmpty() and truncate() only shorten the text and keep the
 * buffer. lengthBytes bounds the byte operations, while paths that pass a bare const char* measure
 * it with strlen and stop at the first zero byte. Growing replaces the buffer, so a pointer from
 * cStr() must not be kept across a change of the string.
 */
#include "foundation/VLString.h"

#include "foundation/VLPlatform.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace velmora
{

namespace
{

// Tab (9) and carriage return (13) fail this test, so line feed is the only control byte that
// printableCopy() keeps.
bool isPrintable(std::uint8_t byte)
{
    return byte == 10 || (byte >= 0x20 && byte <= 0x7E);
}

char lowerAscii(char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

} // namespace

std::int32_t textLength(const char* text)
{
    if (text == nullptr)
    {
        return -1;
    }
    const std::size_t n = std::strlen(text);
    // Clamping stops a huge length from turning negative in the cast. A clamped length then makes
    // growTo() throw, because the room asked for exceeds the 32-bit limit.
    return n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(n);
}

void copyText(char* destination, const char* text)
{
    if (destination != nullptr && text != nullptr)
    {
        // The + 1 carries the terminator along, and memmove allows the two ranges to overlap.
        std::memmove(destination, text, std::strlen(text) + 1);
    }
}

VLString::VLString() = default;

// The member initialisers have already set a null buffer and zero sizes, which assign() reads.
// During construction the virtual call resolves to VLString's own assign(), even for a derived
// object.
VLString::VLString(const char* text)
{
    assign(text);
}

VLString::VLString(std::int32_t capacity) : capacityBytes(capacity)
{
    if (capacity > 0)
    {
        buffer = new char[static_cast<std::size_t>(capacity)];
        buffer[0] = 0;
    }
}

VLString::VLString(const VLString& other)
{
    assign(other.buffer);
}

VLString::VLString(VLSmartPtr<VLRiffPacker> chunk)
{
    fromRiff(chunk);
}

VLString& VLString::operator=(const VLString& other)
{
    assign(other);
    return *this;
}

VLString::~VLString()
{
    delete[] buffer;
}

const char* VLString::getClassName() const
{
    return "VLString";
}

VLSmartPtr<VLString> VLString::cloneShared() const
{
    return VLSmartPtr<VLString>(clone());
}

VLString* VLString::clone() const
{
    return new VLString(*this);
}

VLSmartPtr<VLRiffPacker> VLString::toRiff(std::int32_t chunkId) const
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(chunkId));
    // An empty text writes no child, and fromRiff() reads a missing child as empty text, so the
    // two agree.
    if (lengthBytes > 0)
    {
        chunk->addChild(
            VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdString, buffer, lengthBytes)));
    }
    return chunk;
}

void VLString::fromRiff(VLSmartPtr<VLRiffPacker> chunk)
{
    if (chunk.get() == nullptr)
    {
        makeEmpty();
        return;
    }
    const VLSmartPtr<VLRiffPacker> child = chunk->findChild(kChunkIdString, 0);
    if (child.get() == nullptr || child->getPayloadLength() <= 0)
    {
        makeEmpty();
        return;
    }
    // The overload with a count keeps zero bytes inside the payload and needs no terminator after
    // it.
    assign(reinterpret_cast<const char*>(child->getPayload()), child->getPayloadLength());
}

bool VLString::copyTo(char* destination) const
{
    if (destination != nullptr && buffer != nullptr)
    {
        copyText(destination, buffer);
    }
    return true;
}

const char* VLString::cStr() const
{
    return buffer;
}

// Works on the magnitude in unsigned arithmetic and applies the sign last: " -42" skips the space,
// notes the sign, builds 4 and then 42, and returns -42. One wrong byte discards the digits read
// so far, so "12x" gives 0.
std::int64_t VLString::parseDecimal() const
{
    if (buffer == nullptr)
    {
        return 0;
    }
    const char* p = buffer;
    while (*p == ' ' || *p == '\t')
    {
        ++p;
    }
    const bool negative = *p == '-';
    if (negative)
    {
        ++p;
    }
    if (*p == 0)
    {
        return 0;
    }
    std::uint64_t value = 0; // unsigned: the accumulation wraps by design
    for (; *p != 0; ++p)
    {
        if (*p < '0' || *p > '9')
        {
            return 0;
        }
        value = value * 10u + static_cast<std::uint64_t>(*p - '0');
    }
    // Subtracting from 0 negates modulo 2^64, so a magnitude of 2^63 gives the smallest 64-bit
    // value without signed overflow.
    if (negative)
    {
        value = 0u - value;
    }
    return static_cast<std::int64_t>(value);
}

std::int32_t VLString::toInt() const
{
    // Going through the unsigned type keeps the low 32 bits: "4294967297" (2^32 + 1) gives 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(parseDecimal()));
}

std::int64_t VLString::toInt64() const
{
    return parseDecimal();
}

double VLString::toDouble() const
{
    if (buffer == nullptr)
    {
        return 0.0;
    }
    // Stored texts always use a decimal point, and a host may have switched the process to a
    // locale whose separator is a comma.
    return VLPlatform::parseDoubleClassic(buffer);
}

std::uint8_t VLString::charAt(std::int32_t position) const
{
    if (position < 0 || position >= lengthBytes)
    {
        return 0;
    }
    return static_cast<std::uint8_t>(buffer[position]);
}

VLString VLString::substring(std::int32_t start, std::int32_t count) const
{
    VLString result;
    // The sum is formed in 64 bits: start 2147483647 with count 1 gives 2147483648 and is
    // rejected, where a 32-bit sum would overflow.
    if (start < 0 || count < 0 ||
        static_cast<std::int64_t>(start) + static_cast<std::int64_t>(count) > lengthBytes)
    {
        return result;
    }
    if (buffer != nullptr)
    {
        result.assign(buffer + start, count);
    }
    return result;
}

VLString VLString::printableCopy() const
{
    VLString result;
    for (std::int32_t i = 0; i < lengthBytes; ++i)
    {
        if (isPrintable(static_cast<std::uint8_t>(buffer[i])))
        {
            result.appendByte(buffer[i]);
        }
    }
    return result;
}

void VLString::copyFrom(const VLString& other)
{
    assign(other);
}

bool VLString::lessThan(const VLString& other) const
{
    const std::int32_t shorter = std::min(lengthBytes, other.lengthBytes);
    for (std::int32_t i = 0; i < shorter; ++i)
    {
        // The explicit signed type fixes the order on platforms where plain char is unsigned: 0xC3
        // counts as -61 and sorts before 'a' (97).
        const auto mine = static_cast<std::int8_t>(buffer[i]);
        const auto theirs = static_cast<std::int8_t>(other.buffer[i]);
        if (mine != theirs)
        {
            return mine < theirs;
        }
    }
    return lengthBytes < other.lengthBytes;
}

bool VLString::greaterOrEqual(const VLString& other) const
{
    return !lessThan(other);
}

std::int32_t VLString::length() const
{
    return lengthBytes;
}

bool VLString::equals(const char* text) const
{
    return text != nullptr && buffer != nullptr && std::strcmp(buffer, text) == 0;
}

bool VLString::equals(VLSmartPtr<VLString> other) const
{
    return other.get() != nullptr && other->buffer != nullptr && equals(other->buffer);
}

bool VLString::matchesAt(const char* text, std::int32_t position) const
{
    if (text == nullptr || buffer == nullptr || position < 0)
    {
        return false;
    }
    const std::size_t n = std::strlen(text);
    // This bound comes before memcmp so that no byte past the text is read. An empty text matches
    // at each position up to and including length(), provided there is a buffer.
    if (static_cast<std::uint64_t>(position) + n > static_cast<std::uint64_t>(lengthBytes))
    {
        return false;
    }
    return std::memcmp(buffer + position, text, n) == 0;
}

std::int32_t VLString::indexOf(std::uint8_t byte, std::int32_t start) const
{
    if (start < 0 || start >= lengthBytes)
    {
        return -1;
    }
    for (std::int32_t p = start; p < lengthBytes; ++p)
    {
        if (static_cast<std::uint8_t>(buffer[p]) == byte)
        {
            return p;
        }
    }
    return -1;
}

void VLString::append(const char* bytes, std::int32_t count)
{
    if (bytes == nullptr || count < 0)
    {
        return;
    }
    // The bytes may lie in our own buffer, which growing frees: keep their offset instead.
    const bool ownBytes = buffer != nullptr && std::less_equal<const char*>()(buffer, bytes) &&
                          std::less<const char*>()(bytes, buffer + capacityBytes);
    // std::less orders even unrelated pointers consistently, which the built-in comparison does
    // not promise.
    const std::ptrdiff_t offset = ownBytes ? bytes - buffer : 0;
    const std::int64_t length = lengthBytes;
    // The 1 is for the terminator. With length 10, capacity 12 and count 5, 16 bytes are needed
    // and growTo() gets 10 + 256 + 1 = 267, leaving room for further short appends. A count of 0
    // on a string without buffer also allocates one.
    if (length + count + 1 > capacityBytes)
    {
        growTo(length + std::max<std::int64_t>(static_cast<std::int64_t>(count) + 1, 256) + 1);
    }
    // growTo() has copied the old text, so own bytes sit at the same offset in the new buffer.
    // Appending "ab" to itself copies from offset 0 to offset 2 and gives "abab".
    std::memmove(buffer + lengthBytes, ownBytes ? buffer + offset : bytes,
                 static_cast<std::size_t>(count));
    lengthBytes += count;
    buffer[lengthBytes] = 0;
}

void VLString::append(VLSmartPtr<VLString> other)
{
    if (other.get() != nullptr)
    {
        append(other->buffer);
    }
}

void VLString::append(const char* text)
{
    if (text != nullptr)
    {
        append(text, textLength(text));
    }
}

void VLString::truncate(std::int32_t newLength)
{
    if (newLength >= 0 && newLength < lengthBytes)
    {
        lengthBytes = newLength;
        buffer[newLength] = 0;
    }
}

// When the other string has no buffer, this one becomes empty but keeps any buffer it has, so
// equals("") can then differ between the two.
void VLString::assign(const VLString& other)
{
    assign(other.buffer);
}

void VLString::assign(const char* bytes, std::int32_t count)
{
    if (bytes == nullptr || count <= 0)
    {
        makeEmpty();
        return;
    }
    store(bytes, count);
}

void VLString::assign(const char* text)
{
    if (text == nullptr)
    {
        makeEmpty();
        return;
    }
    // An empty text goes through store() too, which allocates; that is why VLString("") has a
    // buffer while a null text leaves none.
    store(text, textLength(text));
}

void VLString::reserve(std::int32_t n)
{
    growTo(static_cast<std::int64_t>(n) + 1);
}

void VLString::store(const char* bytes, std::int32_t count)
{
    // The bytes may lie in this string's own buffer, which growing would free.
    const bool ownBytes = buffer != nullptr && std::less_equal<const char*>()(buffer, bytes) &&
                          std::less<const char*>()(bytes, buffer + capacityBytes);
    const std::ptrdiff_t offset = ownBytes ? bytes - buffer : 0;
    // This must come after the offset is taken, since it may free the buffer that bytes points
    // into. The request is at least 2 even for count 0, so a buffer exists for the final zero.
    growTo(static_cast<std::int64_t>(count) + 2);
    std::memmove(buffer, ownBytes ? buffer + offset : bytes, static_cast<std::size_t>(count));
    lengthBytes = count;
    buffer[count] = 0;
}

void VLString::growTo(std::int64_t bytes)
{
    if (bytes <= capacityBytes)
    {
        return;
    }
    if (bytes > std::numeric_limits<std::int32_t>::max())
    {
        throw std::bad_alloc();
    }
    bytes = std::max<std::int64_t>(bytes, 1);
    // The new block is allocated before the old one is freed, so a failed allocation leaves the
    // string unchanged. Its size is exactly the request; spare room is added by the callers.
    char* grown = new char[static_cast<std::size_t>(bytes)];
    if (lengthBytes > 0)
    {
        std::memcpy(grown, buffer, static_cast<std::size_t>(lengthBytes) + 1);
    }
    else
    {
        grown[0] = 0;
    }
    delete[] buffer;
    buffer = grown;
    capacityBytes = static_cast<std::int32_t>(bytes);
}

void VLString::appendByte(char byte)
{
    // The byte and its terminator need two places beyond the current length.
    if (static_cast<std::int64_t>(lengthBytes) + 2 > capacityBytes)
    {
        growTo(static_cast<std::int64_t>(lengthBytes) + 257);
    }
    buffer[lengthBytes] = byte;
    ++lengthBytes;
    buffer[lengthBytes] = 0;
}

// Keeps the buffer and its capacity for reuse; a string without buffer stays without one.
void VLString::makeEmpty()
{
    lengthBytes = 0;
    if (buffer != nullptr && capacityBytes > 0)
    {
        buffer[0] = 0;
    }
}

VLString VLString::currentTimeText()
{
    static const char weekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm local = currentLocalTime();
    // asctime's own layout, formatted here because asctime shares one static buffer
    // between threads.
    char text[64];
    // The remainders keep the table indexes in range whatever the fields hold. tm_year counts from
    // 1900, so 93 prints as 1993, and %3d pads a one-digit day to keep the columns fixed.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
                  weekdays[static_cast<unsigned>(local.tm_wday) % 7u],
                  months[static_cast<unsigned>(local.tm_mon) % 12u], local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, 1900 + local.tm_year);
    return VLString(text);
}

VLString VLString::toLowerCase() const
{
    VLString result;
    // Reserving n gives at least n + 1 bytes, exactly what the last appendByte() needs at length n
    // - 1, so the loop never reallocates. It also gives the result a buffer when this string has
    // none.
    result.reserve(lengthBytes);
    for (std::int32_t i = 0; i < lengthBytes; ++i)
    {
        result.appendByte(lowerAscii(buffer[i]));
    }
    return result;
}

std::int32_t VLString::indexOfIgnoreCase(const VLString& other) const
{
    const std::int32_t n = other.lengthBytes;
    const VLString needle = other.toLowerCase();
    // Subtracting p avoids overflow in p + n, and a needle longer than the text ends the loop at
    // once. Searching "xAb" for "AB": the needle becomes "ab", 'x' fails at 0, then 'A' and 'b'
    // match and 1 is returned.
    for (std::int32_t p = 0; n <= lengthBytes - p; ++p)
    {
        if (n == 0)
        {
            return p;
        }
        std::int32_t i = 0;
        while (i < n)
        {
            const char mine = buffer[p + i];
            const char wanted = needle.buffer[i];
            // The needle is already lowered, so only this string's capitals still need folding.
            if (mine != wanted && !(mine >= 'A' && mine <= 'Z' && lowerAscii(mine) == wanted))
            {
                break;
            }
            ++i;
        }
        if (i == n)
        {
            return p;
        }
    }
    return -1;
}

} // namespace velmora
