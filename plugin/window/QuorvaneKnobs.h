#pragma once

#include "plugin/files/QuorvaneStateRecord.h"
#include "plugin/model/QuorvaneEngineControls.h"
#include "plugin/window/QuorvaneWindowLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace velmora
{

class QuorvaneMainComponent;
class VLSlider;

/** The window's knobs: the 16 parameter sliders, the output volume and the compressor's three
    (pre-compression, roll-off, threshold), all children of the window. A knob the user moves
    goes to the model: a parameter through the host parameters (which tell the host), the volume
    through the engine controls, the compressor through its keeper; each does nothing without an
    engine, and the window repaints only when the move reached one. What the model moves the
    knobs show without notification.

    Message thread. */
class QuorvaneKnobs : private juce::Slider::Listener
{
public:
    static constexpr int numParameterSliders = 16;

    /** Makes the knobs and adds them to the window, whose value pop-ups they show inside it. */
    explicit QuorvaneKnobs(QuorvaneMainComponent& window);
    ~QuorvaneKnobs() override;

    /** The knobs at their places in the panels: the compressor's and the volume in the volume
        panel, the used parameter knobs (usedCount of them, in order) in the parameter panel;
        an unused one keeps its place. */
    void layout(const QuorvaneWindowLayout::Panels& panels,
                const std::array<bool, numParameterSliders>& used, int usedCount);
    /** A patch's facts: the used parameter knobs show, with the patch's description of their
        parameter as tooltip; the others hide and take no input. */
    void applyFacts(const std::array<bool, numParameterSliders>& used,
                    const std::array<juce::String, numParameterSliders>& descriptions);
    /** The values of the engine: each parameter knob with a control value, and the volume,
        which shows keptVolume while the engine has none in use (or no engine stands). */
    void showValues(const QuorvaneEngineControls::ShownValues& shown, double keptVolume);
    /** The parameter knobs whose control values the audio thread moved take their values. */
    void showMovedParameters();
    /** The compressor knobs show the values. */
    void showCompressor(const QuorvaneStateRecord::CompressorValues& values);
    /** Each parameter knob with a control value of the engine is a MIDI-learn control of the
        window. The window has cleared its controls before; the engine stands. */
    void registerForLearning();

    // What a user does with a parameter knob; the host hears of each drag.
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

    VLSlider& getParameterSlider(int index) const
    {
        return *parameterSliders[static_cast<size_t>(index)];
    }
    VLSlider& getOutputVolumeSlider() const { return *outputVolume; }
    VLSlider& getPreCompressionSlider() const { return *preCompression; }
    VLSlider& getRollOffSlider() const { return *rollOff; }
    VLSlider& getThresholdSlider() const { return *threshold; }

private:
    /** The parameter knob's index, or -1 for another slider. */
    int parameterIndexOf(const juce::Slider* slider) const;

    QuorvaneMainComponent& window;
    std::array<std::unique_ptr<VLSlider>, numParameterSliders> parameterSliders;
    std::unique_ptr<VLSlider> outputVolume;
    std::unique_ptr<VLSlider> preCompression;
    std::unique_ptr<VLSlider> rollOff;
    std::unique_ptr<VLSlider> threshold;
};

} // namespace velmora
