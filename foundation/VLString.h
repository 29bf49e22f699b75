#pragma once

#include "foundation/VLSmartPtr.h"

#include <cstdint>

namespace velmora
{

class VLRiffPacker;

/** The system's string: a growable buffer of 8-bit bytes with an explicit length.

    There is no character-set conversion; letter case is ASCII only. When the string has a
    buffer, the byte after the text is always 0. A string that was never given text has no
    buffer at all, and that is observable: cStr() returns null and equals() is false for it,
    even against "" (VLString().equals("") is false, VLString("").equals("") is true).

    The text may hold zero bytes when it was set from bytes and a count; copying, cloning,
    assigning from another VLString and the equality tests see the text only up to its first
    zero byte, while length(), toRiff() and the byte operations see all of it.

    Appends grow the buffer by at least 256 bytes at a time. Arguments that point into the
    string's own buffer (appending or assigning a string to itself) are safe. Positions and
    counts are checked in 64-bit arithmetic, so huge values give the empty results stated
    below instead of overflowing. Growth beyond 2^31 - 2 bytes throws std::bad_alloc.

    Not synchronised: a string is used by one thread at a time. Not for the audio thread
    (most operations may allocate). */
class VLString
{
public:
    /** No buffer, capacity 0, length 0. */
    VLString();
    /** A copy of a NUL-terminated text; a null text gives a string without buffer. */
    VLString(const char* text);
    /** An empty string with room for n bytes, terminator included: when n > 0 a buffer of n
        bytes whose first byte is 0, otherwise no buffer. */
    explicit VLString(std::int32_t capacity);
    /** The text of the other string up to its first zero byte. */
    VLString(const VLString& other);
    /** The text stored in a chunk's "str " child (see fromRiff()). */
    explicit VLString(VLSmartPtr<VLRiffPacker> chunk);
    /** Same as assign(other). */
    VLString& operator=(const VLString& other);
    /** Frees the buffer. */
    virtual ~VLString();

    /** "VLString". */
    virtual const char* getClassName() const;
    /** A shared pointer holding a clone(). */
    virtual VLSmartPtr<VLString> cloneShared() const;
    /** A new heap string with the text up to its first zero byte; the caller owns it. */
    virtual VLString* clone() const;

    /** A new chunk with the given id. When the string is not empty it has exactly one child
        "str " whose payload is all length() bytes, without terminator; an empty string gives
        the chunk without children. */
    virtual VLSmartPtr<VLRiffPacker> toRiff(std::int32_t chunkId) const;
    /** Replaces the text with the payload of the chunk's first "str " child. No such child,
        an empty payload or an empty pointer gives the empty string. Other children and the
        chunk's own payload are ignored. */
    virtual void fromRiff(VLSmartPtr<VLRiffPacker> chunk);

    /** Copies the text up to its first zero byte, with the terminator, into a buffer the
        caller made large enough. Nothing when the destination is null or the string has no
        buffer. Always true. */
    virtual bool copyTo(char* destination) const;
    /** The buffer, or null for a string without buffer. */
    virtual const char* cStr() const;

    /** Decimal parse: spaces and tabs skipped, one optional '-', then only digits up to the
        end of the text (anything else, '+' or a trailing space included, gives 0). The value
        accumulates with 64-bit wrap-around; toInt returns its low 32 bits. */
    virtual std::int32_t toInt() const;
    /** As toInt(), all 64 bits. */
    virtual std::int64_t toInt64() const;
    /** The text converted as atof does in the "C" locale, whatever the process locale:
        leading white space skipped, the longest valid floating-point prefix, 0.0 when there
        is none. */
    virtual double toDouble() const;

    /** The byte at the position as 0..255; 0 for a position outside 0..length()-1. */
    virtual std::uint8_t charAt(std::int32_t position) const;
    /** count bytes from start, or the empty string when start or count is negative or
        start + count exceeds the length. */
    virtual VLString substring(std::int32_t start, std::int32_t count) const;
    /** Only the bytes 10 (line feed) and 0x20..0x7E of this string, in order. */
    virtual VLString printableCopy() const;
    /** Same as assign(other). */
    virtual void copyFrom(const VLString& other);

    /** Byte order with each byte taken as a signed 8-bit value (0x80..0xFF sort before
        0x00..0x7F); a proper prefix is less than the longer string. */
    virtual bool lessThan(const VLString& other) const;
    /** !lessThan(other). */
    virtual bool greaterOrEqual(const VLString& other) const;
    /** Number of text bytes. */
    virtual std::int32_t length() const;

    /** Equality with a NUL-terminated text, up to and including the first zero byte. False
        when this string has no buffer or the text is null. */
    virtual bool equals(const char* text) const;
    /** Equality with another string's text; false when either has no buffer or the pointer
        is empty. */
    virtual bool equals(VLSmartPtr<VLString> other) const;
    /** True when the text's bytes occur at the position (false for a null text, a negative
        position, or one too near the end). */
    virtual bool matchesAt(const char* text, std::int32_t position) const;
    /** First position at or after start holding the byte, or -1 (also when start is outside
        0..length()-1). */
    virtual std::int32_t indexOf(std::uint8_t byte, std::int32_t start) const;

    /** Appends count bytes (zero bytes allowed). A negative count or null bytes append
        nothing. */
    virtual void append(const char* bytes, std::int32_t count);
    /** Appends the other string's text up to its first zero byte; an empty pointer appends
        nothing. */
    virtual void append(VLSmartPtr<VLString> other);
    /** Appends a NUL-terminated text; a null text appends nothing. */
    virtual void append(const char* text);
    /** Shortens the text to newLength when 0 <= newLength < length(); otherwise nothing. */
    virtual void truncate(std::int32_t newLength);
    /** Replaces the text with the other's text up to its first zero byte. */
    virtual void assign(const VLString& other);
    /** Replaces the text with count bytes; null bytes or count <= 0 give the empty string. */
    virtual void assign(const char* bytes, std::int32_t count);
    /** Replaces the text with a NUL-terminated text; a null text gives the empty string. */
    virtual void assign(const char* text);
    /** Makes room for n text bytes and the terminator (the capacity becomes at least n + 1);
        the text is unchanged. */
    virtual void reserve(std::int32_t n);

    /** The capacity: a lower bound of the buffer's size, terminator included. */
    std::int32_t capacity() const { return capacityBytes; }

    /** The current local date and time as asctime formats it: 24 characters and a line feed
        ("Wed Jun 30 21:49:08 1993\n"), with English names whatever the locale. Any
        thread. */
    static VLString currentTimeText();
    /** A copy with 'A'..'Z' lowered to 'a'..'z', every other byte unchanged. */
    VLString toLowerCase() const;
    /** First position at which the other string's text occurs with ASCII letter case
        ignored, or -1. An empty needle is found at 0, also in an empty string. */
    std::int32_t indexOfIgnoreCase(const VLString& other) const;

private:
    /** Copies count bytes (0 or more, possibly from this string's own buffer) and ends them. */
    void store(const char* bytes, std::int32_t count);
    /** Grows the buffer to at least `bytes` bytes, keeping the text. */
    void growTo(std::int64_t bytes);
    void appendByte(char byte);
    void makeEmpty();
    std::int64_t parseDecimal() const;

    char* buffer = nullptr;
    std::int32_t capacityBytes = 0;
    std::int32_t lengthBytes = 0;
};

/** The number of bytes before the terminator, or -1 for a null pointer. */
std::int32_t textLength(const char* text);
/** Copies the text and its terminator; nothing when either pointer is null. */
void copyText(char* destination, const char* text);

} // namespace velmora
