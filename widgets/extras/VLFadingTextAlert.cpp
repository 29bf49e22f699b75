/*
 * Fades a line of text by counting down a nominal time on a timer. Showing it refills the time and
 * starts the timer, and each tick derives the alpha from what is left until the component hides
 * itself. Showing it again during a fade starts over.
 */
#include "widgets/extras/VLFadingTextAlert.h"

#include "widgets/VLCommandIds.h"

#include <algorithm>

namespace velmora
{

VLFadingTextAlert::VLFadingTextAlert(const juce::String& alertText, const juce::Font& alertFont,
                                     juce::Colour alertColour, int fadeMilliseconds,
                                     int tickMilliseconds)
    : text(alertText), font(alertFont), baseColour(alertColour), colour(alertColour),
      total(std::max(1, fadeMilliseconds)), tickMs(std::max(1, tickMilliseconds))
{
}

VLFadingTextAlert::~VLFadingTextAlert()
{
    stopTimer();
}

void VLFadingTextAlert::show()
{
    remaining = total;
    colour = baseColour;
    setVisible(true);
    startTimer(tickMs);
    repaint();
}

void VLFadingTextAlert::tick()
{
    // Checked before the alpha is set, so the last faint step stays for one tick: with 1000 and 20
    // ms the 50th tick draws at 20 / 1000 = 0.02 and the 51st hides the text.
    if (remaining < 1)
    {
        stopTimer();
        setVisible(false);
        return;
    }
    colour = colour.withAlpha(static_cast<float>(remaining) / static_cast<float>(total));
    remaining -= tickMs;
    postCommandMessage(commandRepaint);
}

bool VLFadingTextAlert::hitTest(int, int)
{
    // Clicks go through to whatever lies beneath.
    return false;
}

void VLFadingTextAlert::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.setFont(font);
    g.drawFittedText(text, getLocalBounds(), juce::Justification::centred, 1);
}

void VLFadingTextAlert::handleCommandMessage(int commandId)
{
    if (commandId == commandRepaint)
        repaint();
}

} // namespace velmora
