/*
 * Tests a small XML element that keeps its content as text and builds its children from that text
 * when asked. The tests go from reading, with well-formed, odd and cut-off input, to attributes,
 * writing, escaping, copying and the growth of the text buffer. Parsing is lenient: what cannot be
 * read is skipped or ends the scan, so the expected values describe this reader's own grammar and
 * not the XML standard. Writing and reading are tied together by round trips, in which written
 * text must read back to the same text.
 */
#include "foundation/VLXmlElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora
{
namespace
{

// Gives "<null>" for a missing string so that a test can tell it from an empty one.
std::string str(const VLSmartPtr<VLString>& s)
{
    return s && s->cStr() != nullptr ? std::string(s->cStr(), static_cast<std::size_t>(s->length()))
                                     : std::string("<null>");
}

// Uses the stored length and not the terminator, so zero bytes inside the text are compared too.
std::string textOf(const VLXmlElement& e)
{
    return std::string(e.getText(), static_cast<std::size_t>(e.getTextLength()));
}

// Builds a named element with at most one attribute; without an attribute name the value is
// ignored.
VLXmlElement makeElement(const char* name, const char* attribute = nullptr,
                         const char* value = nullptr)
{
    VLXmlElement e;
    e.setName(name);
    if (attribute != nullptr)
        e.getTag().addAttribute(attribute, value);
    return e;
}

TEST(VLXmlElement, DocumentWithOneElement)
{
    VLXmlElement doc("<a x=\"1\"></a>");
    // The document itself has no name. It only holds the text, and the top-level tags in it become
    // its children.
    EXPECT_STREQ(doc.getName(), "");
    ASSERT_EQ(doc.childCount(), 1);
    const VLSmartPtr<VLXmlElement> a = doc.childAt(0);
    EXPECT_STREQ(a->getName(), "a");
    EXPECT_EQ(a->getTag().getKind(), VLXmlTag::kOpening);
    EXPECT_EQ(a->getIntAttribute("x"), 1);
    EXPECT_EQ(a->getTextLength(), 0);
    EXPECT_FALSE(doc.childAt(1));
    EXPECT_FALSE(doc.childAt(-1));
}

// Each case gives the names of the top-level children and the raw text inside the first one.
// Nested tags stay in that text until the child is asked for its own children. In "<a><a></a></a>"
// the first closing tag belongs to the inner element, so equal names have to be counted, and the
// text of the outer one is "<a></a>".
TEST(VLXmlElement, ReaderFollowsItsGrammar)
{
    const struct
    {
        const char* text;
        std::vector<std::string> childNames; // names of the document's children
        std::string firstChildText;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<a></a><b></b>", {"a", "b"}, ""},
        {"<a><a></a></a>", {"a"}, "<a></a>"},
        {"<a />tail<b></b>", {"a", "b"}, ""},
        {"<a/><b></b>", {"a/"}, "<b></b>"},       // the '/' joins the name: an open child
        {"<a><b></b>text", {"a"}, "<b></b>text"}, // never closed: holds the rest
        {"< a  k=\"v\" >x</a>", {"a"}, "x"},
        {"<a x=\"1>2\"></a>", {"a"}, "2\">"}, // the first '>' ends the tag
        {"</z><y></y><>", {"y"}, ""},         // stray closing and nameless tags are skipped
        {"<a><?xml v=\"1\"?><></></a>", {"a"}, "<?xml v=\"1\"?><></>"},
        {"<a><b c=\"<a\"></b></a>", {"a"}, "<b c=\"<a\"></b>"}, // '<' in a value
        {"plain text", {}, ""},
        {"", {}, ""},
    };
    for (const auto& c : cases)
    {
        VLXmlElement doc(c.text);
        ASSERT_EQ(doc.childCount(), static_cast<std::int32_t>(c.childNames.size())) << c.text;
        for (std::size_t i = 0; i < c.childNames.size(); ++i)
        {
            EXPECT_STREQ(doc.childAt(static_cast<std::int32_t>(i))->getName(),
                         c.childNames[i].c_str())
                << c.text;
        }
        if (!c.childNames.empty())
        {
            EXPECT_EQ(textOf(*doc.childAt(0)), c.firstChildText) << c.text;
        }
    }

    // The inner element appears only when the child parses its own text in turn.
    VLXmlElement nested("<a><a></a></a>");
    EXPECT_EQ(nested.childAt(0)->countChildrenNamed("a"), 1);
    VLXmlElement empty("<a k=\"v\" />");
    EXPECT_EQ(empty.childAt(0)->getTag().getKind(), VLXmlTag::kEmptyElement);
    EXPECT_EQ(str(empty.childAt(0)->getAttribute("k")), "v");
    // The value ends at the second quote, so x is "1" and the rest up to the '>' is dropped.
    VLXmlElement cut("<a x=\"1\"2\"></a>");
    EXPECT_EQ(str(cut.childAt(0)->getAttribute("x")), "1");
}

// A tag without its '>' ends the scan and makes no child. Elements completed before it remain, and
// an element already open keeps the rest as its text, cut-off tag included: "<a>text<b" gives "a"
// holding "text<b" and no children.
TEST(VLXmlElement, MalformedTextEndsTheScan)
{
    const struct
    {
        const char* text;
        std::int32_t children;
        std::string firstChildText;
    } cases[] = {
        {"<", 0, ""},
        {"<a", 0, ""},
        {"<a x=\"1", 0, ""},
        {"<a></a><b", 1, ""},
        {"<a>text<b", 1, "text<b"},
        {"<a>text</a", 1, "text</a"},
    };
    for (const auto& c : cases)
    {
        VLXmlElement doc(c.text);
        ASSERT_EQ(doc.childCount(), c.children) << c.text;
        if (c.children > 0)
        {
            EXPECT_EQ(textOf(*doc.childAt(0)), c.firstChildText) << c.text;
            EXPECT_EQ(doc.childAt(0)->childCount(), 0) << c.text;
        }
    }
}

TEST(VLXmlElement, ParseTagReportsTheClosingPositionAndKind)
{
    VLXmlElement doc("xx<a b=\"c\" />yy</a>");
    // Filled beforehand to show that parsing replaces the name and the old attributes and does not
    // add to them.
    VLXmlTag tag("stale");
    tag.addAttribute("old", "1");
    // The tag starts at index 2 and the result is the index of its '>', which is 12.
    EXPECT_EQ(doc.parseTag(tag, 2), 12);
    EXPECT_STREQ(tag.getName(), "a");
    EXPECT_EQ(tag.getKind(), VLXmlTag::kEmptyElement);
    ASSERT_EQ(tag.getAttributeCount(), 1);
    EXPECT_STREQ(tag.getAttributeName(0), "b");
    EXPECT_STREQ(tag.getAttributeValue(0), "c");
    // One byte of name, one of value and a terminator for each: 1 + 1 + 2.
    EXPECT_EQ(tag.getBlockSize(), 4);
    EXPECT_EQ(doc.parseTag(tag, 15), 18);
    EXPECT_EQ(tag.getKind(), VLXmlTag::kClosing);
    // A position outside the text gives 0, on either side.
    EXPECT_EQ(doc.parseTag(tag, 99), 0);
    EXPECT_EQ(doc.parseTag(tag, -1), 0);
}

// Names keep 63 characters and values 4095; the rest is dropped without an error. The attribute is
// stored under its cut name and so has to be looked up by that name.
TEST(VLXmlElement, OverlongNamesAndValuesAreCut)
{
    const std::string longName(70, 'n');
    const std::string longAttribute(70, 'k');
    const std::string longValue(5000, 'v');
    const std::string text =
        "<" + longName + " " + longAttribute + "=\"" + longValue + "\"></" + longName + ">";
    VLXmlElement doc(text.c_str());
    ASSERT_EQ(doc.childCount(), 1);
    const VLSmartPtr<VLXmlElement> child = doc.childAt(0);
    EXPECT_EQ(std::string(child->getName()), longName.substr(0, 63));
    EXPECT_EQ(str(child->getAttribute(longAttribute.substr(0, 63).c_str())),
              longValue.substr(0, 4095));
    EXPECT_EQ(std::string(VLXmlTag(longName.c_str()).getName()).size(), 63u);
}

TEST(VLXmlElement, AttributeGettersAndTheirDefaults)
{
    VLXmlElement doc("<e empty=\"\" num=\" 42\" neg=\"-7\" big=\"4294967297\" bad=\"12a\" "
                     "byte=\"300\" t=\"VL_TRUE\" f=\"vl_true\" =\"nameless\" color_id=\"5\" "
                     "num=\"second\"></e>");
    const VLSmartPtr<VLXmlElement> e = doc.findChildNamed("e");
    ASSERT_TRUE(e);

    EXPECT_EQ(str(e->getAttribute("num")), " 42"); // the first of two
    // All four count as missing for different reasons: no such attribute, an empty value, an empty
    // name (although a nameless attribute exists), and a name that differs only in case. The
    // integer default is -1, and as a byte that is 255.
    for (const char* missing : {"missing", "empty", "", "NUM"})
    {
        EXPECT_FALSE(e->getAttribute(missing)) << missing;
        EXPECT_FALSE(e->getBoolAttribute(missing)) << missing;
        EXPECT_EQ(e->getIntAttribute(missing), -1) << missing;
        EXPECT_EQ(e->getByteAttribute(missing), 255) << missing;
    }
    EXPECT_FALSE(e->getAttribute(nullptr));

    const struct
    {
        const char* name;
        std::int32_t asInt;
        std::uint8_t asByte;
        // Numbers are cut to the width asked for: 4294967297 is 2^32 + 1 and gives 1, 300 as a
        // byte is 300 - 256 = 44, and -7 is 249. "12a" gives 0 and not 12, and only the exact
        // spelling VL_TRUE is true.
        bool asBool;
    } values[] = {{"num", 42, 42, false}, {"neg", -7, 249, false},  {"big", 1, 1, false},
                  {"bad", 0, 0, false},   {"byte", 300, 44, false}, {"t", 0, 0, true},
                  {"f", 0, 0, false}};
    for (const auto& v : values)
    {
        EXPECT_EQ(e->getIntAttribute(v.name), v.asInt) << v.name;
        EXPECT_EQ(e->getByteAttribute(v.name), v.asByte) << v.name;
        EXPECT_EQ(e->getBoolAttribute(v.name), v.asBool) << v.name;
    }
    EXPECT_EQ(e->getColorId(), 5);
    EXPECT_EQ(doc.getColorId(), -1);

    EXPECT_EQ(str(e->getAttributeNameAt(0)), "empty");
    // An empty name or value is reported as null, the same as an index out of range, so null alone
    // does not tell that the attribute is absent.
    EXPECT_FALSE(e->getAttributeValueAt(0)); // empty value
    EXPECT_EQ(str(e->getAttributeValueAt(2)), "-7");
    EXPECT_FALSE(e->getAttributeNameAt(8)); // empty name
    EXPECT_EQ(str(e->getAttributeValueAt(8)), "nameless");
    EXPECT_FALSE(e->getAttributeNameAt(-1));
    // The count itself is the first index past the end.
    EXPECT_FALSE(e->getAttributeNameAt(e->getTag().getAttributeCount()));
}

TEST(VLXmlElement, WritesThePresetListAsIndentedText)
{
    VLXmlElement root;
    root.setName("xml_wrapper");
    VLXmlElement list = makeElement("saved_presets");
    VLXmlElement first = makeElement("preset_file");
    first.setPathAttribute("C:/p/a.qvp");
    list.addChild(first);
    // The child is part of the parent's text right after addChild(), so an element is filled in
    // before it is added to its parent.
    EXPECT_EQ(textOf(list), "<preset_file path=\"C:/p/a.qvp\">\n</preset_file>\n");
    list.addChild(makeElement("preset_file", "path", "b.qvp"));
    root.addChild(list);

    // The root's own name does not appear: only its children are written, four spaces deeper for
    // each level.
    EXPECT_EQ(str(root.toDocumentText()), "<saved_presets>\n"
                                          "    <preset_file path=\"C:/p/a.qvp\">\n"
                                          "    </preset_file>\n"
                                          "    <preset_file path=\"b.qvp\">\n"
                                          "    </preset_file>\n"
                                          "</saved_presets>\n");
    // The argument is the starting level, so one level puts four spaces before the tag; with the
    // line break the first line is 20 characters long.
    EXPECT_EQ(str(root.childAt(0)->toXmlText(1)).substr(0, 20), "    <saved_presets>\n");
}

TEST(VLXmlElement, DocumentTextRoundTripsStructureButNotLooseText)
{
    VLXmlElement root;
    VLXmlElement window = makeElement("window", "width", "640");
    window.getTag().addAttribute("visible", "VL_TRUE");
    VLXmlElement column = makeElement("column", "id", "3");
    column.appendText("loose text");
    window.addChild(column);
    window.addChild(makeElement("column", "id", "4"));
    root.addChild(window);
    root.addChild(makeElement("colours", "color_id", "7"));

    const std::string written = str(root.toDocumentText());
    VLXmlElement reread(written.c_str());
    EXPECT_EQ(str(reread.toDocumentText()), written);
    EXPECT_EQ(written.find("loose text"), std::string::npos);

    const VLSmartPtr<VLXmlElement> w = reread.findChildNamed("window");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getIntAttribute("width"), 640);
    EXPECT_TRUE(w->getBoolAttribute("visible"));
    EXPECT_EQ(w->countChildrenNamed("column"), 2);
    // The index counts only children of that name, so 1 is the second column, whatever stands
    // between them.
    EXPECT_EQ(w->childNamed("column", 1)->getIntAttribute("id"), 4);
    EXPECT_FALSE(w->childNamed("column", 2));
    EXPECT_FALSE(w->childNamed("column", -1));
    const std::vector<VLSmartPtr<VLXmlElement>> columns = w->childrenNamed("column");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0]->getIntAttribute("id"), 3);
    EXPECT_EQ(columns[1]->getIntAttribute("id"), 4);
    // The search covers direct children only; the columns sit one level further down, inside the
    // window.
    EXPECT_TRUE(reread.childrenNamed("column").empty());
    EXPECT_EQ(reread.findChildNamed("colours")->getColorId(), 7);
}

// The input itself need not come back, since loose parts are dropped or rewritten. What must hold
// is that the first written form is stable: read again and written again, it is identical.
TEST(VLXmlElement, WrittenTextOfAnyReadTextReadsBackUnchanged)
{
    const char* inputs[] = {
        "<p><p /x=\"1\"><q></q></p>",                    // a '/' before an attribute name
        "<a><  /<b x=\"1\" /><c></c></a>",               // a closing tag with a '/' later on
        "<a<b k=\"<\"><c></c></a<b>",                    // '<' inside a name and a value
        "<a x=\"1\" x=\"2\" =\"3\"><a><a /></a></a><b>", // repeated and nameless attributes
    };
    for (const char* input : inputs)
    {
        VLXmlElement first(input);
        const std::string written = str(first.toDocumentText());
        VLXmlElement second(written.c_str());
        EXPECT_EQ(str(second.toDocumentText()), written) << input;
    }
    // A '/' after the name marks the tag as an empty element even when an attribute follows it,
    // and that attribute is still read.
    VLXmlElement slash("<p /x=\"1\"></p>");
    EXPECT_EQ(slash.childAt(0)->getTag().getKind(), VLXmlTag::kEmptyElement);
    EXPECT_EQ(slash.childAt(0)->getIntAttribute("x"), 1);
}

TEST(VLXmlElement, ValuesAreEscapedOnWritingAndDecodedOnReading)
{
    // Each value holds characters that are markup in the text. Unescaped, the second would end its
    // attribute and start another tag, which the count of one child below would reveal. The third
    // looks escaped already and must come back as it is, so '&' has to be escaped as well.
    const char* values[] = {"C:\\My <Patches>\\R&B \"best\".qvp",
                            "x\"><evil path=\"y",
                            "&amp; &lt; stays",
                            "&",
                            "\"\"",
                            "<>"};
    for (const char* value : values)
    {
        VLXmlElement root;
        VLXmlElement list = makeElement("list");
        VLXmlElement item = makeElement("item");
        item.setPathAttribute(value);
        list.addChild(item);
        root.addChild(list);
        const std::string written = str(root.toDocumentText());

        VLXmlElement reread(written.c_str());
        const VLSmartPtr<VLXmlElement> readList = reread.findChildNamed("list");
        ASSERT_TRUE(readList) << value;
        ASSERT_EQ(readList->childCount(), 1) << value;
        EXPECT_EQ(str(readList->childAt(0)->getAttribute("path")), value);
    }

    VLXmlElement escaped;
    escaped.addChild(makeElement("a", "v", "<&>\""));
    EXPECT_EQ(textOf(escaped), "<a v=\"&lt;&amp;&gt;&quot;\">\n</a>\n");

    // Text written before values were escaped keeps its lone ampersands.
    VLXmlElement old("<a v=\"R&B &amp;lt; &quot;q&quot; &unknown; &\"></a>");
    // Decoding makes a single pass: "&amp;lt;" becomes "&lt;" and not "<". An '&' that starts no
    // known entity stays as it is.
    EXPECT_EQ(str(old.childAt(0)->getAttribute("v")), "R&B &lt; \"q\" &unknown; &");
}

TEST(VLXmlElement, ChildrenAreRebuiltAfterTheTextChanges)
{
    VLXmlElement doc("<a></a>");
    const VLSmartPtr<VLXmlElement> before = doc.childAt(0);
    // While the text is unchanged the same child object is returned. Appending even one space
    // marks the text as changed, and the next access builds new children, so a pointer taken
    // earlier no longer belongs to the document.
    EXPECT_EQ(doc.childAt(0).get(), before.get());
    EXPECT_FALSE(doc.isTextChanged());
    doc.appendChar(' ');
    EXPECT_TRUE(doc.isTextChanged());
    const VLSmartPtr<VLXmlElement> after = doc.childAt(0);
    ASSERT_TRUE(after);
    EXPECT_NE(after.get(), before.get());
    EXPECT_STREQ(before->getName(), "a"); // the old child lives on while held
    doc.appendText("<b/ >");
    EXPECT_EQ(doc.childCount(), 2);
}

TEST(VLXmlElement, CopiesAreDeep)
{
    VLXmlElement doc("<a k=\"1\"><b></b></a>");
    doc.setName("root");
    ASSERT_EQ(doc.childCount(), 1);
    VLXmlElement copy(doc);
    EXPECT_FALSE(copy.isTextChanged());
    ASSERT_EQ(copy.childCount(), 1);
    // The copy has child objects of its own, equal in content, so a change to one side does not
    // reach the other's children.
    EXPECT_NE(copy.childAt(0).get(), doc.childAt(0).get());
    EXPECT_EQ(copy.childAt(0)->getIntAttribute("k"), 1);
    EXPECT_STREQ(copy.getName(), "root");
    EXPECT_EQ(textOf(copy), textOf(doc));

    // clone() returns a raw pointer that the caller owns, and the copy gets an id of its own.
    std::unique_ptr<VLObject> clone(doc.clone());
    EXPECT_TRUE(clone->isClass("VLXmlElement"));
    EXPECT_EQ(clone->getTypeId(), 0xC00014);
    EXPECT_NE(clone->getId(), doc.getId());

    VLXmlData data;
    EXPECT_STREQ(data.getClassName(), "VLXmlData");
    EXPECT_EQ(data.getTypeId(), 0);
}

TEST(VLXmlElement, TextBufferGrowsByItsStep)
{
    VLXmlElement e;
    EXPECT_EQ(e.getCapacity(), 256);
    EXPECT_EQ(e.getTextGrowth(), 128);
    const std::string chunk255(255, 'x');
    e.appendText(chunk255.c_str());
    // 255 characters and the terminator fill the 256 bytes exactly, so the buffer does not grow
    // yet.
    EXPECT_EQ(e.getCapacity(), 256);
    e.appendChar('y');
    // One more character needs 257 bytes and adds one step: 256 + 128.
    EXPECT_EQ(e.getCapacity(), 384);
    EXPECT_EQ(e.getText()[256], '\0');

    // Too small a step is ignored and the old one stays.
    e.setTextGrowth(10);
    EXPECT_EQ(e.getTextGrowth(), 128);
    e.setTextGrowth(500);
    EXPECT_EQ(e.getTextGrowth(), 500);

    // A known amount grows the buffer once.
    const std::string text1000(1000, 'z');
    VLXmlElement big(text1000.c_str());
    // 1000 characters and a terminator are added to the initial size in one go, not in steps of
    // 128, and the step itself stays as it was.
    EXPECT_EQ(big.getCapacity(), 256 + 1001);
    EXPECT_EQ(big.getTextGrowth(), 128);
    EXPECT_EQ(big.getTextLength(), 1000);

    // Zero bytes appended with a length are kept.
    VLXmlElement bytes;
    bytes.appendText("a\0b", 3);
    EXPECT_EQ(bytes.getTextLength(), 3);
    // A null text, a negative length and a null string append nothing, so three bytes and "cd"
    // make the five below.
    bytes.appendText(nullptr, 5);
    bytes.appendText("zz", -1);
    bytes.appendString(VLSmartPtr<VLString>());
    bytes.appendString(VLSmartPtr<VLString>(new VLString("cd")));
    EXPECT_EQ(textOf(bytes), std::string("a\0bcd", 5));
}

TEST(VLXmlElement, NamesAndTags)
{
    VLXmlElement e = makeElement("node", "a", "1");
    EXPECT_TRUE(e.hasName("node"));
    // The whole name must match; a prefix is not enough.
    EXPECT_FALSE(e.hasName("nod"));
    EXPECT_FALSE(e.hasName(nullptr));
    e.setName("other");
    // Renaming an element also drops its attributes.
    EXPECT_EQ(e.getTag().getAttributeCount(), 0);
    EXPECT_EQ(e.getTag().getBlockSize(), 0);

    VLXmlTag tag("t");
    tag.addAttribute("ab", "cde");
    // Null name and value are stored as two empty strings. They count as an attribute and take two
    // terminator bytes, so the block is 2 + 3 + 2 for the first pair and 2 for this one.
    tag.addAttribute(nullptr, nullptr);
    EXPECT_EQ(tag.getAttributeCount(), 2);
    EXPECT_EQ(tag.getBlockSize(), 2 + 3 + 2 + 2);
    VLXmlElement fromTag(tag);
    EXPECT_STREQ(fromTag.getName(), "t");
    EXPECT_EQ(str(fromTag.getAttribute("ab")), "cde");
    EXPECT_EQ(fromTag.getTextLength(), 0);
}

} // namespace
} // namespace velmora
