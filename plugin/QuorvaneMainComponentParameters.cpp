/*
 * Passes slider movements in the window on to the part that keeps the value. parameterIndexOf
 * sorts them: a parameter knob goes to hostParameters, with its drag reported as a gesture around
 * the changes, and the output volume and compressor sliders go to their keepers under the engine
 * lock.
 */
#include "plugin/QuorvaneMainComponent.h"

#include "widgets/VLCommandIds.h"
#include "widgets/VLSlider.h"

namespace velmora
{

// ---------------------------------------------------------------------------------------------
// Sliders

int QuorvaneMainComponent::parameterIndexOf(const juce::Slider* slider) const
{
    // The slider must not be null, since an empty slot would match it.
    for (int k = numParameterSliders - 1; k >= 0; --k)
        if (parameterSliders[static_cast<size_t>(k)].get() == slider)
            return k;
    return -1;
}

void QuorvaneMainComponent::sliderValueChanged(juce::Slider* slider)
{
    const double value = slider->getValue();
    if (const int k = parameterIndexOf(slider); k >= 0)
    {
        if (!hostParameters.setFromWindow(k, value))
            return;
    }
    else
    {
        // The lock spans the engine test and the write, so the engine cannot go in between for
        // anyone who honours it. It is released before the repaint is posted; without an engine
        // the change is dropped and nothing is repainted.
        const juce::ScopedLock lock(engineHost.lock());
        if (!engineHost.hasEngine())
            return;
        if (slider == outputVolumeSlider.get())
        {
            engineControls.setOutputVolume(value);
        }
        else if (slider == preCompressionSlider.get())
        {
            compressor.setFromWindow(QuorvaneCompressorKeeper::Field::preCompression, value);
        }
        else if (slider == rollOffSlider.get())
        {
            compressor.setFromWindow(QuorvaneCompressorKeeper::Field::rollOff, value);
        }
        else if (slider == thresholdSlider.get())
        {
            compressor.setFromWindow(QuorvaneCompressorKeeper::Field::threshold, value);
        }
    }
    postCommandMessage(commandRepaint);
}

void QuorvaneMainComponent::sliderDragStarted(juce::Slider* slider)
{
    if (const int k = parameterIndexOf(slider); k >= 0)
        hostParameters.beginGestureFromWindow(k);
}

void QuorvaneMainComponent::sliderDragEnded(juce::Slider* slider)
{
    if (const int k = parameterIndexOf(slider); k >= 0)
        hostParameters.endGestureFromWindow(k);
}

} // namespace velmora
