#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** One line of text that fades out: show() makes it visible at full colour, then every tick
    lowers its alpha to remaining / total and takes the tick's length off the remaining time;
    when less than 1 ms remains the timer stops and the component hides. It never takes the
    mouse.

    Message thread only. */
class VLFadingTextAlert : public juce::Component, private juce::Timer
{
public:
    VLFadingTextAlert(const juce::String& text, const juce::Font& font, juce::Colour colour,
                      int fadeMilliseconds = 1000, int tickMilliseconds = 20);
    ~VLFadingTextAlert() override;

    /** Starts the fade at full colour. */
    void show();
    /** One tick of the fade (what the timer runs). */
    void tick();

    juce::Colour getCurrentColour() const { return colour; }
    int getRemaining() const { return remaining; }
    bool isFading() const { return isTimerRunning(); }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void handleCommandMessage(int commandId) override;

private:
    void timerCallback() override { tick(); }

    juce::String text;
    juce::Font font;
    juce::Colour baseColour;
    juce::Colour colour;
    int total;
    int remaining = 0;
    int tickMs;
};

} // namespace velmora
