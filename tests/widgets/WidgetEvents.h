#pragma once

// Mouse and key events sent straight to a component's handlers, and a launcher that records
// what it would start. Header-only.

#include "banks/VLSafeLauncher.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace velmora::test
{

/** A left-button mouse event (or one with the given buttons and keys) at a point of the
    component. */
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    return mouseEventOn(component, position, mods, clicks);
}

inline const juce::ModifierKeys shiftLeft{juce::ModifierKeys::leftButtonModifier |
                                          juce::ModifierKeys::shiftModifier};
inline const juce::ModifierKeys ctrlLeft{juce::ModifierKeys::leftButtonModifier |
                                         juce::ModifierKeys::ctrlModifier};

/** Sends every character of the text to the component as a key press. */
inline void typeText(juce::Component& component, const juce::String& text)
{
    for (const juce::juce_wchar c : text)
        component.keyPressed(juce::KeyPress(static_cast<int>(c), 0, c));
}

/** A launcher that records each argument vector instead of starting anything. */
struct RecordingLauncher
{
    std::vector<std::vector<std::string>> started;
    VLSafeLauncher launcher{[this](const std::vector<std::string>& argv)
                            {
                                started.push_back(argv);
                                return true;
                            }};

    /** The targets opened, in order (the argument after the opener). */
    std::vector<std::string> opened() const
    {
        std::vector<std::string> targets;
        for (const auto& argv : started)
            targets.push_back(argv.size() > 1 ? argv.back() : std::string());
        return targets;
    }
};

} // namespace velmora::test
