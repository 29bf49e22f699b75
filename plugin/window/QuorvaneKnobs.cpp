/*
 * Carries values both ways between the window's knobs and the model. A user's move arrives in
 * sliderValueChanged, which finds the knob by address and hands the value to the host parameters,
 * the engine controls or the compressor keeper. The show methods go the other way and set values
 * without notification, so a value from the model isn't sent back to it. applyFacts and layout
 * both work from flags for the used knobs: the first sets which knobs show, the second where they
 * stand.
 */
#include "plugin/window/QuorvaneKnobs.h"

#include "plugin/QuorvaneMainComponent.h"
#include "plugin/QuorvaneParameter.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLSlider.h"

namespace velmora
{

namespace
{
// Single-precision constants of the sliders, widened.
constexpr double preCompressionMinimum = static_cast<double>(0.0001f);
constexpr double thresholdMinimum = static_cast<double>(0.1f);
// As a double, 0.99f is about 0.9900000095, so a float 0.99f lands exactly on this end; a plain
// 0.99 would lie below it and clamp the value.
constexpr double thresholdMaximum = static_cast<double>(0.99f);

// The value pop-up is shown inside the window: as a window of its own it would be drawn on
// whatever a desktop without compositing puts behind a translucent window (black).
void makeRotary(VLSlider& slider, juce::Component& popupParent, int decimals)
{
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setPopupDisplayEnabled(true, false, &popupParent);
    slider.setNumDecimalPlacesToDisplay(decimals);
}

void makeCompressorSlider(VLSlider& slider, juce::Component& popupParent, double minimum,
                          double maximum, int decimals, const juce::String& tooltip)
{
    makeRotary(slider, popupParent, decimals);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 0, 0);
    slider.setTextBoxIsEditable(true);
    slider.setRange(minimum, maximum);
    // Knob travel is the square root of the value's share of the range, so low values get more
    // room: halfway round, the roll-off knob (0 to 4) stands at 1, not 2.
    slider.setSkewFactor(0.5);
    slider.setTooltip(tooltip);
}
} // namespace

QuorvaneKnobs::QuorvaneKnobs(QuorvaneMainComponent& windowIn) : window(windowIn)
{
    for (auto& slider : parameterSliders)
    {
        slider = std::make_unique<VLSlider>();
        makeRotary(*slider, window, 2);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider->setRange(0.0, 1.0);
        // A parameter knob reads as the host shows the parameter it drives.
        slider->textFromValueFunction = [](double value)
        { return QuorvaneParameter::valueText(static_cast<float>(value)); };
        window.addAndMakeVisible(*slider);
        // Added last, so nothing set up above calls back into sliderValueChanged.
        slider->addListener(this);
    }
    outputVolume = std::make_unique<VLSlider>();
    makeRotary(*outputVolume, window, 2);
    outputVolume->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    outputVolume->setRange(0.0, 1.0);
    outputVolume->setSkewFactor(0.5);
    outputVolume->setTooltip("Output Volume");
    preCompression = std::make_unique<VLSlider>();
    makeCompressorSlider(*preCompression, window, preCompressionMinimum, 1.0, 4,
                         "Pre-compression Volume");
    rollOff = std::make_unique<VLSlider>();
    makeCompressorSlider(*rollOff, window, 0.0, 4.0, 2, "Compressor Roll-off Time (sec)");
    threshold = std::make_unique<VLSlider>();
    makeCompressorSlider(*threshold, window, thresholdMinimum, thresholdMaximum, 2,
                         "Compressor Activation Threshold");
    for (VLSlider* slider :
         {outputVolume.get(), preCompression.get(), rollOff.get(), threshold.get()})
    {
        window.addAndMakeVisible(*slider);
        slider->addListener(this);
    }
}

// Defaulted here, where VLSlider is a complete type; the header only declares it, and unique_ptr
// can't delete it there.
QuorvaneKnobs::~QuorvaneKnobs() = default;

void QuorvaneKnobs::layout(const QuorvaneWindowLayout::Panels& panels,
                           const std::array<bool, numParameterSliders>& used, int usedCount)
{
    // Counts used knobs only, so they close up: with knobs 0, 3 and 5 in use, knob 3 takes place 1
    // of 3. usedCount must match the number of set flags.
    int placed = 0;
    for (int i = 0; i < numParameterSliders; ++i)
    {
        if (!used[static_cast<size_t>(i)])
            continue;
        getParameterSlider(i).setBounds(
            QuorvaneWindowLayout::parameterSliderBounds(panels.parameter, usedCount, placed));
        ++placed;
    }

    using Layout = QuorvaneWindowLayout;
    const float x = panels.volume.getX();
    const float y = panels.volume.getY();
    const float vw = panels.volume.getWidth();
    // In a panel 100 wide the three compressor knobs start at 2, 38 and 73 from its left edge, and
    // the volume knob below them at 32.
    preCompression->setBounds(Layout::cut(x + 2.0f, y + 25.0f, 24.0f, 24.0f));
    threshold->setBounds(Layout::cut((vw - 24.0f) * 0.5f + x, y + 25.0f, 24.0f, 24.0f));
    rollOff->setBounds(Layout::cut(x + vw - 27.0f, y + 25.0f, 24.0f, 24.0f));
    outputVolume->setBounds(Layout::cut((vw - 36.0f) * 0.5f + x, y + 80.0f, 36.0f, 36.0f));
}

// Sets no bounds: a knob that comes into use keeps its old place until layout runs with the new
// flags.
void QuorvaneKnobs::applyFacts(const std::array<bool, numParameterSliders>& used,
                               const std::array<juce::String, numParameterSliders>& descriptions)
{
    for (int i = 0; i < numParameterSliders; ++i)
    {
        const auto k = static_cast<size_t>(i);
        VLSlider& slider = getParameterSlider(i);
        slider.setTooltip(descriptions[k]);
        slider.setEnabled(used[k]);
        slider.setVisible(used[k]);
    }
}

void QuorvaneKnobs::showValues(const QuorvaneEngineControls::ShownValues& shown, double keptVolume)
{
    // Bit k of the mask stands for knob k: a mask of 5 sets knobs 0 and 2, and the others keep
    // what they show.
    for (int k = 0; k < numParameterSliders; ++k)
        if ((shown.parameters & (1u << k)) != 0)
            getParameterSlider(k).setValue(shown.values[static_cast<size_t>(k)],
                                           juce::dontSendNotification);
    outputVolume->setValue(shown.outputVolume.value_or(keptVolume), juce::dontSendNotification);
}

void QuorvaneKnobs::showMovedParameters()
{
    const QuorvaneEngineControls::MovedValues taken =
        window.getInstance().controls().takeMovedParameterValues();
    for (int k = 0; k < numParameterSliders; ++k)
        if ((taken.moved & (1u << k)) != 0)
            getParameterSlider(k).setValue(taken.values[static_cast<size_t>(k)],
                                           juce::dontSendNotification);
}

// A value outside a knob's range shows as the nearest end, so a threshold of 1.0 reads 0.99, while
// the model keeps its own value, since nothing is notified.
void QuorvaneKnobs::showCompressor(const QuorvaneStateRecord::CompressorValues& values)
{
    preCompression->setValue(values.preCompression, juce::dontSendNotification);
    rollOff->setValue(values.rollOff, juce::dontSendNotification);
    threshold->setValue(values.threshold, juce::dontSendNotification);
}

void QuorvaneKnobs::registerForLearning()
{
    const QuorvaneEngineHost& host = window.getInstance().engine();
    for (int i = 0; i < numParameterSliders; ++i)
    {
        const std::uint16_t id = host.parameterControlId(i);
        // An id of 0 marks a parameter without a control value; its knob isn't registered.
        if (id != 0)
            window.registerChildCCReceiver(id, &getParameterSlider(i), {});
    }
}

// Compares addresses. The volume and compressor knobs give -1, which keeps them out of the gesture
// calls in the drag callbacks.
int QuorvaneKnobs::parameterIndexOf(const juce::Slider* slider) const
{
    for (int k = numParameterSliders - 1; k >= 0; --k)
        if (parameterSliders[static_cast<size_t>(k)].get() == slider)
            return k;
    return -1;
}

void QuorvaneKnobs::sliderValueChanged(juce::Slider* slider)
{
    using Field = QuorvaneCompressorKeeper::Field;
    const double value = slider->getValue();
    bool reached = false;
    if (const int k = parameterIndexOf(slider); k >= 0)
        reached = window.getInstance().parameters().setFromWindow(k, value);
    else if (slider == outputVolume.get())
        reached = window.getInstance().controls().setOutputVolume(value);
    else if (slider == preCompression.get())
        reached = window.getInstance().compressor().setFromWindow(Field::preCompression, value);
    else if (slider == rollOff.get())
        reached = window.getInstance().compressor().setFromWindow(Field::rollOff, value);
    else if (slider == threshold.get())
        reached = window.getInstance().compressor().setFromWindow(Field::threshold, value);
    // Posted rather than called, so the window handles the command after this callback returns.
    if (reached)
        window.postCommandMessage(commandRepaint);
}

// Opens the gesture that sliderDragEnded closes, so the value changes of one drag reach the
// parameter between the two calls.
void QuorvaneKnobs::sliderDragStarted(juce::Slider* slider)
{
    if (const int k = parameterIndexOf(slider); k >= 0)
        window.getInstance().parameters().beginGestureFromWindow(k);
}

void QuorvaneKnobs::sliderDragEnded(juce::Slider* slider)
{
    if (const int k = parameterIndexOf(slider); k >= 0)
        window.getInstance().parameters().endGestureFromWindow(k);
}

} // namespace velmora
