#pragma once

// Small whole patches as "ptch" trees, built on a scratch voice and saved through the voice's
// own writer, for tests and benchmarks that load patches through a part.

#include "engine/VLPolyPatch.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOperatorRegistry.h"

namespace velmora::test
{

/** Frames the Output operator's compressor delays its signal by. */
constexpr std::int32_t kOutputLookAheadFrames = 32;

/** Input channel 0 into the Output operator's mono input; `volume` (0.001 to 1) is the
    Output's pre-compressed volume, its default when not given. */
inline VLSmartPtr<VLRiffPacker> inputToOutputPatch(double volume = 0.0)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    voice.addNode(0, new VLOpInput(&engine));
    auto* output = new VLOpOutput(&engine);
    if (volume > 0.0)
        output->setRealValue(2, volume);
    voice.addNode(0, output);
    voice.connect(0, 0, 0, 1, 0, false);
    return voice.saveLayerPatch(0);
}

/** The speed-comparison patch: a 440 Hz sine, scaled to amplitude 0.5 by a pass-through's
    input scale, into a low-pass biquad at 1140 Hz, Q 0.67 (at 48 kHz about b0 0.0055, b1
    0.011, b2 0.0055, a1 -1.78, a2 0.80), into the Output operator's mono input, which feeds
    every output channel. One constant source of 1.0 drives the oscillator's frequency and
    the filter's settings through input scales. (The biquad does not apply its signal input's
    scale, so the 0.5 sits on the pass-through.) sineHz puts the sine elsewhere and a
    threshold above 0 sets the Output's compressor threshold, for measuring the filter's
    response without the limiter. */
inline VLSmartPtr<VLRiffPacker> referencePatch(double sineHz = 440.0, double outputThreshold = 0.0)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    auto* one = new VLOpConstantPcm(&engine);
    auto* oscillator = new VLOpOscillator(&engine);
    oscillator->setInputScale(0, sineHz);
    auto* half = new VLOpPassThrough(&engine);
    half->setInputScale(0, 0.5);
    auto* filter = new VLOpBiquad(&engine);
    filter->setChoiceIndex(0, 0); // low-pass
    filter->setInputScale(0, 1140.0);
    filter->setInputScale(1, 0.67);
    auto* output = new VLOpOutput(&engine);
    if (outputThreshold > 0.0)
        output->setRealValue(4, outputThreshold);
    voice.addNode(0, one);
    voice.addNode(0, oscillator);
    voice.addNode(0, half);
    voice.addNode(0, filter);
    voice.addNode(0, output);
    voice.connect(0, 0, 0, 1, 0, false); // 1.0 -> frequency
    voice.connect(0, 0, 0, 3, 0, false); // 1.0 -> centre frequency
    voice.connect(0, 0, 0, 3, 1, false); // 1.0 -> Q
    voice.connect(0, 1, 0, 2, 0, false); // sine -> half
    voice.connect(0, 2, 0, 3, 3, false); // half the sine -> filter input
    voice.connect(0, 3, 0, 4, 0, false); // filtered -> mono mix
    return voice.saveLayerPatch(0);
}

} // namespace velmora::test
