/*
 * Keeps a growing, zero-terminated text whose append methods all end in the counted appendText.
 * That one method makes room, copies the bytes, moves the terminator and marks the text as
 * changed. A refused append returns before any of this, so text, length and flag stay as they
 * were.
 */
#include "foundation/VLXmlData.h"

#include "foundation/VLString.h"
#include "foundation/VLXmlElement.h"

#include <cstring>
#include <limits>
#include <new>

namespace velmora
{

VLXmlData::VLXmlData() : text(new char[kInitialCapacity])
{
    text[0] = '\0';
}

VLXmlData::VLXmlData(const VLXmlData& other)
    : VLObject(), parsing(false), textChanged(other.textChanged),
      text(new char[static_cast<std::size_t>(other.capacity)]), growthStep(other.growthStep),
      length(other.length), capacity(other.capacity)
{
    std::memcpy(text.get(), other.text.get(), static_cast<std::size_t>(other.length) + 1);
    // Stale children are not copied: the copied flag makes the new object rebuild them from its
    // own text on first access.
    if (!other.textChanged)
        for (const auto& child : other.children)
            children.append(VLSmartPtr<VLXmlElement>(new VLXmlElement(*child)));
}

VLXmlData::~VLXmlData() = default;

VLObject* VLXmlData::clone() const
{
    return new VLXmlData(*this);
}

const char* VLXmlData::getClassName() const
{
    return "VLXmlData";
}

void VLXmlData::appendText(const char* bytes, std::int32_t count)
{
    if (bytes == nullptr || count <= 0)
        return;
    // Counted in 64 bits so that the sum cannot overflow, with one byte for the terminator. With
    // length 250, count 300, capacity 256 and step 128, 551 bytes are needed; the 295 missing
    // round up to 3 steps, giving capacity 640.
    const std::int64_t needed = static_cast<std::int64_t>(length) + count + 1;
    if (needed > capacity)
    {
        // As many growth steps as the characters need, taken in one allocation.
        const std::int64_t steps = (needed - capacity + growthStep - 1) / growthStep;
        const std::int64_t newCapacity = capacity + steps * growthStep;
        if (newCapacity > std::numeric_limits<std::int32_t>::max())
            return;
        char* grown = new (std::nothrow) char[static_cast<std::size_t>(newCapacity)];
        if (grown == nullptr)
            return;
        std::memcpy(grown, text.get(), static_cast<std::size_t>(length));
        // The bytes may lie in the old buffer, so they are copied before it is freed.
        std::memcpy(grown + length, bytes, static_cast<std::size_t>(count));
        text.reset(grown);
        capacity = static_cast<std::int32_t>(newCapacity);
    }
    else
    {
        // The source may be part of this same buffer, and memcpy does not allow an overlap.
        std::memmove(text.get() + length, bytes, static_cast<std::size_t>(count));
    }
    length += count;
    text[static_cast<std::size_t>(length)] = '\0';
    textChanged = true;
}

void VLXmlData::appendText(const char* zeroTerminated)
{
    if (zeroTerminated != nullptr)
        appendText(zeroTerminated, static_cast<std::int32_t>(std::strlen(zeroTerminated)));
}

void VLXmlData::appendString(const VLSmartPtr<VLString>& string)
{
    if (string && string->cStr() != nullptr)
        appendText(string->cStr());
}

void VLXmlData::appendChar(char character)
{
    appendText(&character, 1);
}

void VLXmlData::appendKnownAmount(const char* bytes, std::int32_t count)
{
    const std::int32_t saved = growthStep;
    // Length and terminator already fit the capacity, so at most count bytes are missing and one
    // step of that size covers them.
    setTextGrowth(count);
    appendText(bytes, count);
    growthStep = saved;
}

void VLXmlData::setTextGrowth(std::int32_t n)
{
    growthStep = n < kDefaultGrowth ? kDefaultGrowth : n;
}

} // namespace velmora
