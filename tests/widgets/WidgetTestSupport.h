#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::test
{

/** JUCE's message manager and desktop for one test; the test program runs under Xvfb. */
struct GuiSession
{
    juce::ScopedJuceInitialiser_GUI gui;

    /** Lets posted messages, async calls and timers run for the given time. */
    static void pump(int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    }
};

} // namespace velmora::test
