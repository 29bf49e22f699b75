/*
 * Builds a tag name character by character in a fixed buffer and packs the attributes into one
 * byte block. addAttribute writes each pair with its terminators, and the lookups find entries
 * again by walking those terminators from the start. attributeCount and block must therefore
 * change together, as they do in addAttribute and clear.
 */
#include "foundation/VLXmlTag.h"

#include <cstring>

namespace velmora
{

VLXmlTag::VLXmlTag() = default;

VLXmlTag::VLXmlTag(const char* text)
{
    if (text != nullptr)
        for (const char* c = text; *c != '\0'; ++c)
            appendToName(*c);
}

VLXmlTag::~VLXmlTag() = default;

void VLXmlTag::appendToName(char character)
{
    // Keeps the last byte for the terminator, so the 64th character is dropped.
    if (nameLength >= kNameSize - 1)
        return;
    name[nameLength++] = character;
    name[nameLength] = '\0';
}

void VLXmlTag::clear()
{
    name[0] = '\0';
    nameLength = 0;
    kind = kEmptyElement;
    attributeCount = 0;
    block.clear();
}

void VLXmlTag::addAttribute(const char* attributeName, const char* value)
{
    const char* n = attributeName != nullptr ? attributeName : "";
    const char* v = value != nullptr ? value : "";
    // The + 1 copies the terminator too: "id" and "7" add 5 bytes. Neither text may point into
    // this block, since inserting can move it.
    block.insert(block.end(), n, n + std::strlen(n) + 1);
    block.insert(block.end(), v, v + std::strlen(v) + 1);
    ++attributeCount;
}

std::int64_t VLXmlTag::offsetOf(std::int32_t i) const
{
    if (i < 0 || i >= attributeCount)
        return -1;
    // Every entry is two zero-terminated texts, so skipping 2 * i terminators finds entry i.
    std::size_t offset = 0;
    // With entries a=b and c=d, i = 1 skips two terminators and ends at offset 4, where "c"
    // starts.
    for (std::int32_t skipped = 0; skipped < 2 * i; ++skipped)
    {
        const void* end = std::memchr(block.data() + offset, '\0', block.size() - offset);
        if (end == nullptr)
            return -1;
        offset = static_cast<std::size_t>(static_cast<const char*>(end) - block.data()) + 1;
    }
    return offset < block.size() ? static_cast<std::int64_t>(offset) : -1;
}

const char* VLXmlTag::getAttributeName(std::int32_t i) const
{
    const std::int64_t offset = offsetOf(i);
    return offset < 0 ? nullptr : block.data() + offset;
}

const char* VLXmlTag::getAttributeValue(std::int32_t i) const
{
    const std::int64_t offset = offsetOf(i);
    if (offset < 0)
        return nullptr;
    const char* attributeName = block.data() + offset;
    return attributeName + std::strlen(attributeName) + 1;
}

// Steps over whole entries, so a value that equals the wanted name is never taken for a name.
const char* VLXmlTag::findAttribute(const char* attributeName) const
{
    if (attributeName == nullptr)
        return nullptr;
    std::size_t offset = 0;
    for (std::int32_t i = 0; i < attributeCount && offset < block.size(); ++i)
    {
        const char* entryName = block.data() + offset;
        const char* value = entryName + std::strlen(entryName) + 1;
        if (std::strcmp(entryName, attributeName) == 0)
            return value;
        offset = static_cast<std::size_t>(value - block.data()) + std::strlen(value) + 1;
    }
    return nullptr;
}

} // namespace velmora
