#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLXmlData.h"
#include "foundation/VLXmlTag.h"

#include <cstdint>
#include <vector>

namespace velmora
{

/** A small XML element of the system's own making, used for structured settings values.

    An element is a tag (name and attributes) and its inner content kept as raw text; the
    child elements are parsed from that text on demand, and again after every change of the
    text. An element made from text is a document: its own tag is empty and its children are
    the top-level elements of the text. It is not a general XML parser: there are no
    comments, namespaces or character references. Attribute values are the one exception:
    the writer escapes '<', '>', '&' and '"' in them as &lt; &gt; &amp; &quot;, and the
    reader decodes these four (any other '&' stays as it is), so that a value such as a file
    path or a typed name can hold any character.

    Writing: make an empty root, build each child (setName, getTag().addAttribute), append it
    to its parent with addChild, and store toDocumentText of the root. Reading: make an
    element from the stored text and walk it with findChildNamed, countChildrenNamed,
    childNamed and the attribute getters.

    Reading rules, for text that does not follow the grammar:
    - a tag runs to the first '>' (also inside a quoted value); a tag name runs to the first
      space or '>', so "<a/>" is an opening tag named "a/" while "<a />" is an empty element;
    - a name longer than 63 characters, an attribute name longer than 63 and a value longer
      than 4095 are cut;
    - inside an open child, every tag counts in a depth (+1 opening, -1 closing, 0 empty), and
      the child closes at the closing tag of its name that brings the depth back to 0; nested
      tags are copied whole into the child's text;
    - an opening tag whose closing tag never comes gives a child holding the rest of the text;
    - a declaration (a tag named "?xml") and a tag without a name are skipped and count in no
      depth, and so is a closing tag outside any child;
    - at a '<' whose tag has no '>' before the end of the text the scan stops; an open child
      keeps the rest of the text.
    Nothing is reported: a missing element gives an empty pointer, a missing attribute the
    default of its getter. An attribute with an empty name never matches a lookup, and an
    attribute with an empty value reads as missing.

    Elements are shared through VLSmartPtr. A child handed out survives a rebuild of its
    parent but is then no longer the parent's child. Not synchronised: one thread at a time. */
class VLXmlElement : public VLXmlData
{
public:
    static constexpr std::int32_t kTypeId = 0xC00014;
    /** Longest attribute name and value that the reader keeps. */
    static constexpr std::int32_t kMaxAttributeNameLength = 63;
    static constexpr std::int32_t kMaxAttributeValueLength = 4095;

    /** Empty text, a tag with an empty name, kind 0 and no attributes. */
    VLXmlElement();
    /** A document: the text is a copy of the given text (null gives empty text) and the tag
        is empty. */
    explicit VLXmlElement(const char* text);
    /** A copy of the tag (name, kind, attributes) and empty text. */
    explicit VLXmlElement(const VLXmlTag& tag);
    /** Copies the text and the tag; deep copies of the children when they are up to date. */
    VLXmlElement(const VLXmlElement& other);
    ~VLXmlElement() override;

    VLObject* clone() const override;
    /** "VLXmlElement". */
    const char* getClassName() const override;
    /** 0xC00014. */
    std::int32_t getTypeId() const override;

    // Name and attributes.

    const char* getName() const { return tag.getName(); }
    /** Replaces the tag by a new one with the name (cut to 63 characters), kind 0 and no
        attributes. */
    void setName(const char* name);
    /** True when the tag name equals the name exactly (false for null). */
    bool hasName(const char* name) const;
    VLXmlTag& getTag() { return tag; }
    const VLXmlTag& getTag() const { return tag; }

    /** Adds the attribute "path" with the value. */
    void setPathAttribute(const char* value);
    /** Name or value of attribute i as a new string; empty when i is outside the attributes
        or that text is empty. */
    VLSmartPtr<VLString> getAttributeNameAt(std::int32_t i) const;
    VLSmartPtr<VLString> getAttributeValueAt(std::int32_t i) const;
    /** The value of the first attribute whose name equals the name exactly, as a new string;
        empty when there is none, when its value is empty or when the name is empty. */
    VLSmartPtr<VLString> getAttribute(const char* name) const;
    /** True only when the attribute exists and its value is exactly "VL_TRUE". */
    bool getBoolAttribute(const char* name) const;
    /** The value parsed as a decimal 64-bit integer (VLString::toInt64, so text that is not a
        plain number gives 0) and returned as its low 32 bits; -1 when missing. */
    std::int32_t getIntAttribute(const char* name) const;
    /** The same parse cut to its low 8 bits; 255 when missing. */
    std::uint8_t getByteAttribute(const char* name) const;
    /** getIntAttribute ("color_id"). */
    std::int32_t getColorId() const;

    // Children: each access rebuilds the children first when the text has changed.

    std::int32_t childCount();
    /** Child i, or empty when i is out of range. */
    VLSmartPtr<VLXmlElement> childAt(std::int32_t i);
    /** Number of children whose name equals the name exactly. */
    std::int32_t countChildrenNamed(const char* name);
    /** The n-th child (from 0) with that name; empty when there are fewer. */
    VLSmartPtr<VLXmlElement> childNamed(const char* name, std::int32_t n);
    /** childNamed (name, 0). */
    VLSmartPtr<VLXmlElement> findChildNamed(const char* name);
    /** The children with that name, in order; empty when there are none. */
    std::vector<VLSmartPtr<VLXmlElement>> childrenNamed(const char* name);

    // Writing.

    /** Appends the child, written as text, to this element's text: its opening tag with its
        attributes (values escaped), a line break, the child's own text unchanged, its closing
        tag and a line break. */
    void addChild(const VLXmlElement& child);
    /** The element as text indented by 4 x depth spaces: the opening tag with its attributes,
        each child one level deeper, then the closing tag, each on a line of its own. Only
        child elements are written, not the other characters of the text. */
    VLSmartPtr<VLString> toXmlText(std::int32_t depth);
    /** toXmlText (0) of every child, concatenated; the element's own tag is not written. */
    VLSmartPtr<VLString> toDocumentText();

    // The reader.

    /** Reads the tag that starts at the '<' at the position into the given tag (which is
        cleared first). Returns the position of the tag's '>', or 0 when the text ends
        first or the position is outside the text. */
    std::int32_t parseTag(VLXmlTag& into, std::int32_t position) const;
    /** Replaces the children with those parsed from the whole text and marks them up to
        date. */
    void parseChildren();

private:
    void updateChildren();
    void appendTagText(VLString& out, bool closing) const;

    VLXmlTag tag;
};

} // namespace velmora
