#pragma once

#include <cstdint>
#include <vector>

namespace velmora
{

/** The name, kind and attributes of one XML tag.

    The name holds at most 63 characters (longer names are cut). The attributes are kept in
    one block, back to back, each as its zero-terminated name followed by its zero-terminated
    value, in the order they were added; lookups walk the block.

    Owned by its VLXmlElement, or a scratch object of the tokenizer. Not synchronised. */
class VLXmlTag
{
public:
    /** Size of the name field, terminator included. */
    static constexpr int kNameSize = 64;

    /** Kinds of tag. A tag made from a name, and a tag not yet read, is kEmptyElement. */
    static constexpr std::int32_t kClosing = -1;
    static constexpr std::int32_t kEmptyElement = 0;
    static constexpr std::int32_t kOpening = 1;

    /** Empty name, kind kEmptyElement, no attributes. */
    VLXmlTag();
    /** The name (cut to 63 characters; null gives the empty name), kind kEmptyElement, no
        attributes. */
    explicit VLXmlTag(const char* name);
    VLXmlTag(const VLXmlTag& other) = default;
    VLXmlTag& operator=(const VLXmlTag& other) = default;
    virtual ~VLXmlTag();

    /** The zero-terminated name. */
    const char* getName() const { return name; }
    std::int32_t getKind() const { return kind; }
    void setKind(std::int32_t newKind) { kind = newKind; }

    /** Appends one character to the name; characters beyond the 63rd are dropped. */
    void appendToName(char character);

    /** Empties the name and the attributes and sets the kind to kEmptyElement. */
    void clear();

    /** Appends the pair to the attribute block (null texts count as empty); the count grows
        by 1 and the block by the two lengths plus 2. */
    void addAttribute(const char* attributeName, const char* value);

    std::int32_t getAttributeCount() const { return attributeCount; }
    /** Bytes in the attribute block. */
    std::int32_t getBlockSize() const { return static_cast<std::int32_t>(block.size()); }

    /** Name or value of attribute i; null when i is outside 0..count-1. Valid until the
        attributes change. */
    const char* getAttributeName(std::int32_t i) const;
    const char* getAttributeValue(std::int32_t i) const;

    /** The value of the first attribute whose name equals the given one exactly; null when
        there is none. */
    const char* findAttribute(const char* attributeName) const;

private:
    /** Offset of attribute i's name in the block, or -1. */
    std::int64_t offsetOf(std::int32_t i) const;

    char name[kNameSize] = {};
    std::int32_t nameLength = 0;
    std::int32_t kind = kEmptyElement;
    std::int32_t attributeCount = 0;
    std::vector<char> block;
};

} // namespace velmora
