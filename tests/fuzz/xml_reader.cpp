// Arbitrary text through the XML reader and every attribute getter; what was read, written
// as a document, must read back to the same document text.

#include "foundation/VLXmlElement.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace velmora;
using velmora::test::require;

namespace
{

// A null string, or one without a buffer, becomes empty text. The explicit length keeps zero bytes
// that a plain C-string copy would stop at.
std::string text(const VLSmartPtr<VLString>& s)
{
    return s && s->cStr() != nullptr ? std::string(s->cStr(), static_cast<std::size_t>(s->length()))
                                     : std::string();
}

void walk(VLXmlElement& element, int depth)
{
    const VLXmlTag& tag = element.getTag();
    // Runs one index past each end on purpose: with two attributes, i takes -1, 0, 1 and 2, so the
    // getters also meet bad indices.
    for (std::int32_t i = -1; i <= tag.getAttributeCount(); ++i)
    {
        const VLSmartPtr<VLString> name = element.getAttributeNameAt(i);
        (void)element.getAttributeValueAt(i);
        if (!name)
            continue;
        const VLSmartPtr<VLString> value = element.getAttribute(name->cStr());
        require(!value || value->length() <= VLXmlElement::kMaxAttributeValueLength);
        (void)element.getBoolAttribute(name->cStr());
        (void)element.getIntAttribute(name->cStr());
        (void)element.getByteAttribute(name->cStr());
    }
    (void)element.getColorId();
    (void)element.getAttribute("path");
    // Strictly less, which leaves room for the terminator within kNameSize.
    require(std::strlen(element.getName()) < VLXmlTag::kNameSize);

    // Bounds the recursion on deeply nested input: an element at depth 16 has its own attributes
    // read, but its children are not visited.
    if (depth >= 16)
        return;
    const std::int32_t count = element.childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const VLSmartPtr<VLXmlElement> child = element.childAt(i);
        require(static_cast<bool>(child));
        // Siblings may share a name, so the count can exceed one.
        require(element.countChildrenNamed(child->getName()) >= 1);
        require(static_cast<bool>(element.findChildNamed(child->getName())));
        walk(*child, depth + 1);
    }
    require(!element.childAt(count));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    // The fuzzer's bytes carry no terminator; the copy supplies the one c_str() needs.
    const std::string input(reinterpret_cast<const char*>(data), size);

    // As a document from zero-terminated text, and as raw bytes with any zero bytes kept.
    VLXmlElement document(input.c_str());
    walk(document, 0);
    VLXmlElement raw;
    raw.appendText(input.data(), static_cast<std::int32_t>(input.size()));
    walk(raw, 0);

    const std::string written = text(document.toDocumentText());
    VLXmlElement reread(written.c_str());
    // Compares two written forms, not the input, which need not be well-formed XML.
    require(text(reread.toDocumentText()) == written);
    return 0;
}
