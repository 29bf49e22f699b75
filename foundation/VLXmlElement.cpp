/*
 * Reads and writes a small XML dialect, one nesting level at a time. An element holds its tag and
 * the raw text between its tags; the first child access after a change runs parseChildren, which
 * cuts that text into child elements and hands each its inner text unparsed, to be split when that
 * child is asked in turn. Going the other way, addChild appends a child as text, while toXmlText
 * walks the parsed children. Escaping in the writer and decoding in the tag reader must stay each
 * other's inverse.
 */
#include "foundation/VLXmlElement.h"

#include <cstring>
#include <string>

namespace velmora
{

namespace
{

// The escaped form of a value may be up to six times longer than the value itself ("&quot;"),
// so the raw text of a value is read up to that length before it is decoded and cut.
constexpr std::size_t kMaxRawValueLength = 6 * VLXmlElement::kMaxAttributeValueLength;

// Copies unescaped stretches as whole runs: for a<b it appends "a", then "&lt;", and the final
// append takes "b" up to the terminator. The value must not be null.
void appendEscaped(VLString& out, const char* value)
{
    const char* run = value;
    for (const char* c = value; *c != '\0'; ++c)
    {
        const char* entity = nullptr;
        switch (*c)
        {
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            break;
        }
        if (entity != nullptr)
        {
            out.append(run, static_cast<std::int32_t>(c - run));
            out.append(entity);
            run = c + 1;
        }
    }
    out.append(run);
}

/** Decodes the four entities of the writer in one pass, left to right; any other '&' stays.
    The result is cut to the longest value the reader keeps. */
std::string decodeValue(const std::string& raw)
{
    static const struct
    {
        const char* entity;
        std::size_t length;
        char character;
    } entities[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}};

    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        char character = raw[i];
        if (character == '&')
            for (const auto& e : entities)
                if (raw.compare(i, e.length, e.entity) == 0)
                {
                    character = e.character;
                    // Skips all but the entity's last character, which the loop's own step passes.
                    // The decoded character is not looked at again, so "&amp;lt;" yields "&lt;"
                    // and not "<".
                    i += e.length - 1;
                    break;
                }
        decoded.push_back(character);
    }
    // Cutting comes after decoding so that the limit counts real characters. An entity broken off
    // by the raw limit does no harm: the whole characters before it already fill the permitted
    // length, so its remains fall beyond the cut.
    if (decoded.size() > static_cast<std::size_t>(VLXmlElement::kMaxAttributeValueLength))
        decoded.resize(static_cast<std::size_t>(VLXmlElement::kMaxAttributeValueLength));
    return decoded;
}

// Null and empty text both give an empty pointer, so callers of the attribute getters cannot tell
// an absent attribute from an empty one.
VLSmartPtr<VLString> sharedText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return VLSmartPtr<VLString>();
    return VLSmartPtr<VLString>(new VLString(text));
}

} // namespace

VLXmlElement::VLXmlElement() = default;

VLXmlElement::VLXmlElement(const char* text)
{
    if (text == nullptr)
        return;
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    // Raises the step to the text's size for this one append. The tag stays empty: the given text
    // becomes the content, so the top elements of a document are this element's children, parsed
    // on first access.
    setTextGrowth(length + 1);
    appendText(text, length);
    setTextGrowth(kDefaultGrowth);
}

VLXmlElement::VLXmlElement(const VLXmlTag& source) : tag(source) {}

VLXmlElement::VLXmlElement(const VLXmlElement& other) : VLXmlData(other), tag(other.tag) {}

VLXmlElement::~VLXmlElement() = default;

VLObject* VLXmlElement::clone() const
{
    return new VLXmlElement(*this);
}

const char* VLXmlElement::getClassName() const
{
    return "VLXmlElement";
}

std::int32_t VLXmlElement::getTypeId() const
{
    return kTypeId;
}

void VLXmlElement::setName(const char* name)
{
    // Builds a new tag from the name alone, so attributes added earlier are gone; set the name
    // first.
    tag = VLXmlTag(name);
}

bool VLXmlElement::hasName(const char* name) const
{
    return name != nullptr && std::strcmp(tag.getName(), name) == 0;
}

void VLXmlElement::setPathAttribute(const char* value)
{
    tag.addAttribute("path", value);
}

VLSmartPtr<VLString> VLXmlElement::getAttributeNameAt(std::int32_t i) const
{
    return sharedText(tag.getAttributeName(i));
}

VLSmartPtr<VLString> VLXmlElement::getAttributeValueAt(std::int32_t i) const
{
    return sharedText(tag.getAttributeValue(i));
}

VLSmartPtr<VLString> VLXmlElement::getAttribute(const char* name) const
{
    if (name == nullptr || *name == '\0')
        return VLSmartPtr<VLString>();
    return sharedText(tag.findAttribute(name));
}

bool VLXmlElement::getBoolAttribute(const char* name) const
{
    const VLSmartPtr<VLString> value = getAttribute(name);
    return value && value->equals("VL_TRUE");
}

std::int32_t VLXmlElement::getIntAttribute(const char* name) const
{
    const VLSmartPtr<VLString> value = getAttribute(name);
    if (!value)
        return -1;
    // Keeps the low 32 bits of the number: 4294967295 gives -1, which is also the answer for an
    // absent or empty attribute.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->toInt64()));
}

std::uint8_t VLXmlElement::getByteAttribute(const char* name) const
{
    const VLSmartPtr<VLString> value = getAttribute(name);
    if (!value)
        return 255;
    // Keeps the low 8 bits: 256 gives 0. A stored 255 looks the same as an absent attribute.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value->toInt64()));
}

std::int32_t VLXmlElement::getColorId() const
{
    return getIntAttribute("color_id");
}

// Every child accessor passes through here first. Changes made to a child obtained from this
// element do not reach this element's text, so they show in toXmlText only until the next append
// here causes a rebuild.
void VLXmlElement::updateChildren()
{
    if (textChanged)
        parseChildren();
}

std::int32_t VLXmlElement::childCount()
{
    updateChildren();
    return children.size();
}

VLSmartPtr<VLXmlElement> VLXmlElement::childAt(std::int32_t i)
{
    updateChildren();
    return children.itemOr(i, VLSmartPtr<VLXmlElement>());
}

std::int32_t VLXmlElement::countChildrenNamed(const char* name)
{
    updateChildren();
    std::int32_t count = 0;
    for (const auto& child : children)
        if (child->hasName(name))
            ++count;
    return count;
}

VLSmartPtr<VLXmlElement> VLXmlElement::childNamed(const char* name, std::int32_t n)
{
    updateChildren();
    if (n < 0)
        return VLSmartPtr<VLXmlElement>();
    // The count goes down only on a name match, because && skips n-- otherwise. For children a, b,
    // a and n = 1, the first a lowers n to 0, b is passed over and the second a is returned.
    for (const auto& child : children)
        if (child->hasName(name) && n-- == 0)
            return child;
    return VLSmartPtr<VLXmlElement>();
}

VLSmartPtr<VLXmlElement> VLXmlElement::findChildNamed(const char* name)
{
    return childNamed(name, 0);
}

std::vector<VLSmartPtr<VLXmlElement>> VLXmlElement::childrenNamed(const char* name)
{
    updateChildren();
    // The list holds its own shares, so its elements outlive a later rebuild of the children.
    std::vector<VLSmartPtr<VLXmlElement>> named;
    for (const auto& child : children)
        if (child->hasName(name))
            named.push_back(child);
    return named;
}

void VLXmlElement::appendTagText(VLString& out, bool closing) const
{
    out.append(closing ? "</" : "<");
    out.append(tag.getName());
    if (!closing)
        for (std::int32_t i = 0; i < tag.getAttributeCount(); ++i)
        {
            out.append(" ");
            out.append(tag.getAttributeName(i));
            out.append("=\"");
            appendEscaped(out, tag.getAttributeValue(i));
            out.append("\"");
        }
    out.append(">\n");
}

// Takes a snapshot of the child's tag and raw text; later changes to the child do not arrive here.
// The text is finished in a separate string before the append, so an element can even be added to
// itself.
void VLXmlElement::addChild(const VLXmlElement& child)
{
    VLString written;
    child.appendTagText(written, false);
    // The child's text may hold zero bytes; all of it is kept.
    written.append(child.getText(), child.getTextLength());
    child.appendTagText(written, true);
    appendKnownAmount(written.cStr(), written.length());
}

// Writes tags and children only; characters between tags are left out, and an empty-element child
// comes out as an opening and a closing tag. Each level is indented by 4 spaces, so depth 2 starts
// its tags after 8.
VLSmartPtr<VLString> VLXmlElement::toXmlText(std::int32_t depth)
{
    VLSmartPtr<VLString> out(new VLString(""));
    const std::string indent(depth > 0 ? static_cast<std::size_t>(depth) * 4 : 0, ' ');
    out->append(indent.c_str());
    appendTagText(*out, false);
    const std::int32_t count = childCount();
    for (std::int32_t i = 0; i < count; ++i)
        out->append(childAt(i)->toXmlText(depth + 1));
    out->append(indent.c_str());
    appendTagText(*out, true);
    return out;
}

// Leaves out this element's own tag, the counterpart of the constructor that takes a whole
// document as content.
VLSmartPtr<VLString> VLXmlElement::toDocumentText()
{
    VLSmartPtr<VLString> out(new VLString(""));
    const std::int32_t count = childCount();
    for (std::int32_t i = 0; i < count; ++i)
        out->append(childAt(i)->toXmlText(0));
    return out;
}

// Returns the index of the closing '>', or 0 when there is none. Zero is free for that use because
// parseChildren starts at a '<', which puts any '>' at index 1 or later. On failure the tag may be
// partly filled.
std::int32_t VLXmlElement::parseTag(VLXmlTag& into, std::int32_t position) const
{
    into.clear();
    const char* text = getText();
    const std::int32_t length = getTextLength();
    if (position < 0 || position >= length)
        return 0;

    std::string attributeName;
    std::string value;
    int state = 0;
    std::int32_t i = position;
    while (i < length)
    {
        const char c = text[i];
        // Tested before the state, so '>' ends the tag even within a quoted value. Values survive
        // a round trip because appendEscaped writes that character as "&gt;".
        if (c == '>')
            return i;
        // A state that clears this passes the same character on to the next state. In <a b="c">,
        // the 'b' goes through states 4 and 5 into 6, where it is stored; the second quote leaves
        // state 10 and is consumed by 11, which adds the attribute.
        bool advance = true;
        switch (state)
        {
        case 0: // before the name
            if (c != ' ' && c != '<')
            {
                state = 1;
                advance = false;
            }
            break;
        case 1: // '/' makes a closing tag
            if (c == '/')
                into.setKind(VLXmlTag::kClosing);
            else
            {
                into.setKind(VLXmlTag::kOpening);
                advance = false;
            }
            state = 3;
            break;
        case 3: // the name
            if (c == ' ')
                state = 4;
            else
                into.appendToName(c);
            break;
        case 4:
            state = 5;
            advance = false;
            break;
        case 5: // between attributes
            if (c == ' ' || c == '\t')
                break;
            if (c == '/')
            {
                // The '/' of an empty-element tag marks the kind and is no part of a name, so
                // no attribute name starts with '/' and every written tag reads back as an
                // opening tag. A closing tag stays a closing tag.
                if (into.getKind() != VLXmlTag::kClosing)
                    into.setKind(VLXmlTag::kEmptyElement);
                break;
            }
            state = 6;
            advance = false;
            break;
        case 6: // attribute name
            if (c == ' ' || c == '=')
            {
                state = 7;
                advance = false;
            }
            else if (attributeName.size() < static_cast<std::size_t>(kMaxAttributeNameLength))
                attributeName.push_back(c);
            break;
        case 7:
            state = 8;
            advance = false;
            break;
        case 8: // before '='
            if (c == '=')
                state = 9;
            break;
        case 9: // before the value
            if (c == '"' || c == '/')
                state = 10;
            break;
        case 10: // the value
            if (c == '"')
            {
                state = 11;
                advance = false;
            }
            else if (value.size() < kMaxRawValueLength)
                value.push_back(c);
            break;
        default: // 11: the closing '"'
            into.addAttribute(attributeName.c_str(), decodeValue(value).c_str());
            // Both buffers serve the next attribute too; left filled, they would run into its name
            // and value.
            attributeName.clear();
            value.clear();
            state = 5;
            break;
        }
        if (advance)
            ++i;
    }
    return 0;
}

// Finds the direct children only. While one is open, everything up to its matching closing tag is
// copied into its text, nested tags included. Text outside a child is dropped. Old children are
// released first, though callers holding a share keep theirs.
void VLXmlElement::parseChildren()
{
    children.clear();
    parsing = true;

    const char* text = getText();
    const std::int32_t length = getTextLength();
    std::int32_t depth = 0; // of tags inside the open child, its own opening tag included
    VLSmartPtr<VLXmlElement> open;
    VLXmlTag scratch;
    std::int32_t i = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            // Characters between tags: copied to the open child as one run.
            std::int32_t end = i;
            while (end < length && text[end] != '<')
                ++end;
            if (open)
                open->appendText(text + i, end - i);
            i = end;
            continue;
        }

        const std::int32_t close = parseTag(scratch, i);
        if (close == 0)
        {
            // A tag without '>': nothing after it can be read.
            if (open)
                open->appendText(text + i, length - i);
            break;
        }
        // A declaration, or a tag without a name, is no element and counts for nothing.
        const bool counts =
            scratch.getName()[0] != '\0' && std::strcmp(scratch.getName(), "?xml") != 0;

        if (open)
        {
            // The kind is added as a number, which works only while an opening tag counts 1, a
            // closing tag -1 and an empty element 0. In <a><a></a></a> the depth runs 1, 2, 1, 0,
            // so the inner closing tag does not end the outer child.
            if (counts)
                depth += scratch.getKind();
            if (counts && depth == 0 && open->hasName(scratch.getName()))
            {
                open->setTextGrowth(kDefaultGrowth);
                // The list still holds the finished child; only the role of open child ends here.
                open.release();
            }
            else
            {
                // A nested tag goes to the open child's text whole, so that a '<' inside it
                // is not taken for the start of another tag.
                open->appendText(text + i, close + 1 - i);
            }
        }
        else if (counts && scratch.getKind() == VLXmlTag::kOpening)
        {
            VLSmartPtr<VLXmlElement> child(new VLXmlElement(scratch));
            children.append(child);
            // No more than the rest of the text can go into this child, so its buffer grows at
            // most once: with 1000 characters left, from 256 to 1256 bytes.
            child->setTextGrowth(length - (close + 1));
            open = child;
            depth = 1;
        }
        else if (counts && scratch.getKind() == VLXmlTag::kEmptyElement)
        {
            // Never becomes the open child, so the next tag is read as its sibling.
            children.append(VLSmartPtr<VLXmlElement>(new VLXmlElement(scratch)));
        }
        // Outside a child a closing tag has nothing to close and is skipped.
        i = close + 1;
    }
    // A child whose closing tag never came stays in the list with the text gathered so far; only
    // its growth step needs resetting.
    if (open)
        open->setTextGrowth(kDefaultGrowth);

    parsing = false;
    // Clears this element's flag alone. New children start with theirs set, which is what makes
    // them parse their own text later.
    textChanged = false;
}

} // namespace velmora
