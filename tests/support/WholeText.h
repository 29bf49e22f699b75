#pragma once

// Whether the text a window shows is whole in the machine's font: JUCE takes the first of
// Verdana, Bitstream Vera Sans, Luxi Sans, Liberation Sans and DejaVu Sans that is installed,
// and their widths differ by a tenth and more. A text is laid out as its look and feel lays it
// out (JUCE's fitted text: narrowed down to its minimum scale, then shortened with an ellipsis)
// and must show every character, inside what its parents let show of it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{

/** Whether the arrangement holds every non-blank character of the text, in order: an
    arrangement that had to shorten the text ends in the dots of an ellipsis instead. */
inline bool showsWholeText(juce::GlyphArrangement& glyphs, const juce::String& text)
{
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (!glyphs.getGlyph(i).isWhitespace())
            shown += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    juce::String wanted;
    for (const juce::juce_wchar c : text)
        if (!juce::CharacterFunctions::isWhitespace(c))
            wanted += juce::String::charToString(c);
    return shown == wanted;
}

/** What of the component shows: its bounds cut by every parent's, in its own coordinates. */
inline juce::Rectangle<int> visiblePart(juce::Component& component)
{
    juce::Rectangle<int> area = component.getLocalBounds();
    for (juce::Component* parent = component.getParentComponent(); parent != nullptr;
         parent = parent->getParentComponent())
        area = area.getIntersection(component.getLocalArea(parent, parent->getLocalBounds()));
    return area;
}

/** The component's class, readable. */
inline juce::String className(const juce::Component& component)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(component).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name != nullptr ? juce::String(name.get())
                                          : juce::String(typeid(component).name());
}

/** Why a fitted text does not show whole in `visible`, empty when it does. */
inline std::string fittedTextFault(const juce::String& text, const juce::Font& font,
                                   juce::Rectangle<int> area, juce::Justification justification,
                                   int maximumLines, float minimumHorizontalScale,
                                   juce::Rectangle<int> visible)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, text, static_cast<float>(area.getX()),
                         static_cast<float>(area.getY()), static_cast<float>(area.getWidth()),
                         static_cast<float>(area.getHeight()), justification, maximumLines,
                         minimumHorizontalScale);
    if (!showsWholeText(glyphs, text))
        return "shortened to fit " + area.toString().toStdString();
    // One pixel of slack: glyph boxes are fractional.
    const juce::Rectangle<float> used = glyphs.getBoundingBox(0, -1, false);
    if (!visible.toFloat().expanded(1.0f).contains(used))
        return "laid out at " + used.toString().toStdString() + ", of which only " +
               visible.toString().toStdString() + " shows";
    return {};
}

/** Every text of a label or a text button below `root` (itself included) that does not show
    whole, with where it lies and why. Hidden components, and labels whose text is drawn in no
    colour (JUCE keeps such a label for screen readers), are passed over. */
inline std::vector<std::string> textsNotWhole(juce::Component& root)
{
    std::vector<std::string> faults;
    const auto note =
        [&faults](juce::Component& c, const juce::String& text, const std::string& fault)
    {
        if (fault.empty())
            return;
        juce::String path;
        for (juce::Component* p = &c; p != nullptr; p = p->getParentComponent())
            path = (p->getName().isNotEmpty() ? p->getName() : className(*p)) +
                   (path.isEmpty() ? juce::String() : " / " + path);
        faults.push_back("\"" + text.toStdString() + "\" in " + path.toStdString() + ": " + fault);
    };
    std::function<void(juce::Component&)> visit = [&](juce::Component& c)
    {
        if (!c.isVisible() || c.getBounds().isEmpty())
            return;
        juce::LookAndFeel& lookAndFeel = c.getLookAndFeel();
        if (auto* label = dynamic_cast<juce::Label*>(&c);
            label != nullptr && label->getText().isNotEmpty() && !label->isBeingEdited() &&
            !label->findColour(juce::Label::textColourId).isTransparent())
        {
            // As LookAndFeel_V2::drawLabel lays it out.
            const juce::Font font = lookAndFeel.getLabelFont(*label);
            const juce::Rectangle<int> area =
                lookAndFeel.getLabelBorderSize(*label).subtractedFrom(label->getLocalBounds());
            note(c, label->getText(),
                 fittedTextFault(label->getText(), font, area, label->getJustificationType(),
                                 std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) /
                                                              font.getHeight())),
                                 label->getMinimumHorizontalScale(), visiblePart(c)));
        }
        if (auto* button = dynamic_cast<juce::TextButton*>(&c);
            button != nullptr && button->getButtonText().isNotEmpty())
        {
            // As LookAndFeel_V2::drawButtonText lays it out.
            const int width = button->getWidth();
            const int height = button->getHeight();
            const juce::Font font = lookAndFeel.getTextButtonFont(*button, height);
            const int yIndent = std::min(4, button->proportionOfHeight(0.3f));
            const int cornerSize = std::min(width, height) / 2;
            const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
            const int leftIndent =
                std::min(fontHeight, 2 + cornerSize / (button->isConnectedOnLeft() ? 4 : 2));
            const int rightIndent =
                std::min(fontHeight, 2 + cornerSize / (button->isConnectedOnRight() ? 4 : 2));
            const juce::Rectangle<int> area(leftIndent, yIndent, width - leftIndent - rightIndent,
                                            height - yIndent * 2);
            note(c, button->getButtonText(),
                 fittedTextFault(button->getButtonText(), font, area, juce::Justification::centred,
                                 2, 0.0f, visiblePart(c)));
        }
        for (juce::Component* child : c.getChildren())
            visit(*child);
    };
    visit(root);
    return faults;
}

} // namespace velmora::test
