// The factory bank's patches, each built operator by operator. Every patch parameter adds to a
// fixed base through a sum, so that a parameter at 0 (where a new instance starts) still gives
// a useful sound and moving it up moves the sound.
//
// A node hears each source through one route only (the builder refuses a second): a signal
// that needs a gain a knob moves goes through a product with that gain.

#include "tools/QuorvaneFactoryPatches.h"

#include "foundation/VLException.h"

#include "network/operators/VLOpAdsrEnvelope.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpDelay.h"
#include "network/operators/VLOpExponential.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpMidiKeyIn.h"
#include "network/operators/VLOpNoise.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpQuelmark.h"
#include "network/operators/VLOpSignalShaper.h"
#include "network/operators/VLOpSum.h"
#include "network/operators/VLOpTimeSequencer.h"
#include "network/operators/VLOpValueSequencer.h"
#include "tools/VLPatchBuilder.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace velmora
{
namespace
{

enum Waveform : std::int32_t
{
    sine = 1,
    square = 2,
    triangle = 3,
    sawtooth = 4
};

/** The Output operator's compressor threshold parameter. */
constexpr std::int32_t kOutputThreshold = 4;

enum FilterType : std::int32_t
{
    lowPass = 1,
    highPass = 2,
    bandPass = 3
};

/** A signal into a sum: source node and output, times `scale`. */
struct Term
{
    std::int32_t node;
    std::int32_t output;
    double scale;
};

/** A named patch parameter that moves one term of a sum. */
struct Knob
{
    std::int32_t parameter;
    const char* name;
    const char* description;
};

class Patch
{
public:
    Patch()
    {
        one = constant(1.0);
        reach = constant(1.0);
    }

    VLPatchBuilder& builder() { return b; }
    VLRenderEngineAttributes* engine() { return b.getEngine(); }

    /** One connection into an operator being placed: output `output` of `node` into input
        `input`. */
    struct Wire
    {
        std::int32_t node;
        std::int32_t output;
        std::int32_t input;
    };

    /** Makes an operator of kind Op with `attributes` applied and its inputs wired; returns its
        index. */
    template <class Op, class Attributes>
    std::int32_t place(const Attributes& attributes, std::initializer_list<Wire> wires)
    {
        std::int32_t index = -1;
        b.make<Op>(&index).applyAttributes(&attributes);
        for (const Wire& wire : wires)
            b.connect(wire.node, wire.output, index, wire.input);
        return index;
    }

    std::int32_t constant(double value)
    {
        VLOpConstantPcm::Attributes attributes;
        attributes.value = value;
        return place<VLOpConstantPcm>(attributes, {});
    }

    /** The sum of the terms; the last term is moved by `knob` when one is given. */
    std::int32_t sum(std::initializer_list<Term> terms, const Knob* knob = nullptr)
    {
        std::int32_t index = -1;
        auto& op = b.make<VLOpSum>(&index);
        op.setPortCount(VLNetNode::kInputPort, static_cast<std::int32_t>(terms.size()));
        std::int32_t input = 0;
        for (const Term& term : terms)
        {
            op.setInputScale(input, term.scale);
            b.connect(term.node, term.output, index, input);
            ++input;
        }
        if (knob != nullptr)
            b.bind(index, input - 1, knob->parameter, knob->name, knob->description);
        return index;
    }

    /** base + range x knob, as a signal. */
    std::int32_t knobbed(double base, double range, const Knob& knob)
    {
        return sum({{one, 0, base}, {reach, 0, range}}, &knob);
    }

    /** The product of the two signals. */
    std::int32_t product(std::int32_t first, std::int32_t second)
    {
        std::int32_t index = -1;
        b.make<VLOpProduct>(&index).setPortCount(VLNetNode::kInputPort, 2);
        b.connect(first, 0, index, 0);
        b.connect(second, 0, index, 1);
        return index;
    }

    /** The signal times (base + range x knob). */
    std::int32_t scaled(std::int32_t signal, double base, double range, const Knob& knob)
    {
        return product(signal, knobbed(base, range, knob));
    }

    std::int32_t oscillator(Waveform waveform, std::int32_t frequencyNode, double scale = 1.0,
                            double phase = 0.0)
    {
        std::int32_t index = -1;
        auto& op = b.make<VLOpOscillator>(&index);
        VLOpOscillator::Attributes attributes;
        attributes.waveform = waveform;
        attributes.phase = phase;
        op.applyAttributes(&attributes);
        op.setInputScale(0, scale);
        b.connect(frequencyNode, 0, index, 0);
        return index;
    }

    std::int32_t filter(FilterType type, std::int32_t signal, std::int32_t centre, std::int32_t q)
    {
        VLOpBiquad::Attributes attributes;
        attributes.filterType = type;
        return place<VLOpBiquad>(attributes, {{centre, 0, 0}, {q, 0, 1}, {signal, 0, 3}});
    }

    std::int32_t adsr(std::int32_t signal, std::int32_t trigger, double attack, double decay,
                      double sustain, double release)
    {
        VLOpAdsrEnvelope::AdsrAttributes attributes;
        attributes.attack = attack;
        attributes.decay = decay;
        attributes.sustain = sustain;
        attributes.release = release;
        // Any key velocity starts it: the on-screen keyboard plays softly near its top edge.
        attributes.threshold = 0.02;
        return place<VLOpAdsrEnvelope>(attributes, {{signal, 0, 0}, {trigger, 1, 1}});
    }

    std::int32_t hit(std::int32_t signal, std::int32_t pulses, double decay)
    {
        VLOpExponential::ExponentialAttributes attributes;
        attributes.attackDuration = 0.01;
        attributes.decayDuration = decay;
        attributes.decayVelocity = 0.3;
        return place<VLOpExponential>(attributes, {{signal, 0, 0}, {pulses, 0, 1}});
    }

    /** Pulses every `stepSeconds`. The rate input is left alone: a stage's length is fixed
        when it begins, from the rate's first sample, and a computed rate is still 0 in the
        very first block, which would make the first step last many seconds. */
    std::int32_t clock(double stepSeconds)
    {
        std::int32_t index = -1;
        auto& op = b.make<VLOpTimeSequencer>(&index);
        const double stage = std::sqrt(stepSeconds);
        double stages[VLOpTimeSequencer::kStageCount];
        for (double& value : stages)
            value = stage;
        op.setValueList(0, VLOpTimeSequencer::kStageCount, stages);
        // Every stage, first to last, stated rather than left to unconnected inputs.
        b.connect(constant(0.0), 0, index, 1);
        b.connect(one, 0, index, 2);
        return index;
    }

    std::int32_t input()
    {
        std::int32_t index = -1;
        b.make<VLOpInput>(&index);
        return index;
    }

    std::int32_t keys()
    {
        std::int32_t index = -1;
        b.make<VLOpMidiKeyIn>(&index);
        return index;
    }

    VLSmartPtr<VLRiffPacker> out(std::int32_t signal) { return out(signal, nullptr); }

    /** Into an Output with its attribute block set by `setUp`. A patch whose routes the
        builder refused is a fault of this file: the generator stops on it. */
    template <class SetUp> VLSmartPtr<VLRiffPacker> out(std::int32_t signal, SetUp setUp)
    {
        std::int32_t index = -1;
        auto& output = b.make<VLOpOutput>(&index);
        if constexpr (!std::is_same_v<SetUp, std::nullptr_t>)
            setUp(output);
        b.connect(signal, 0, index, 0);
        VLSmartPtr<VLRiffPacker> tree = b.build();
        if (tree.isNull())
            throw VLException(kResultBadArgument, ("Error:  factory patch: " + b.fault()).c_str());
        return tree;
    }

    /** The constant 1 that every knob's base is taken from. */
    std::int32_t one = -1;
    /** The constant 1 that every knob's range is taken from (a sum hears `one` once). */
    std::int32_t reach = -1;

private:
    VLPatchBuilder b;
};

const Knob brightness{0, "Brightness", "Opens the filter"};

/** The end of most instruments: a low-pass whose corner Brightness raises from `corner` by up
    to `range`, at a fixed Q, into the Output. */
VLSmartPtr<VLRiffPacker> brightnessOut(Patch& p, std::int32_t signal, double corner, double range,
                                       double q)
{
    return p.out(p.filter(lowPass, signal, p.knobbed(corner, range, brightness), p.constant(q)));
}

VLSmartPtr<VLRiffPacker> keysPatch()
{
    Patch p;
    const std::int32_t key = p.keys();
    const std::int32_t tone = p.oscillator(sawtooth, key);
    const std::int32_t shaped = p.adsr(tone, key, 0.005, 0.4, 0.6, 0.3);
    const Knob resonance{1, "Resonance", "Emphasis at the filter's corner"};
    return p.out(p.filter(lowPass, shaped, p.knobbed(700.0, 5000.0, brightness),
                          p.knobbed(0.7, 6.0, resonance)));
}

VLSmartPtr<VLRiffPacker> padPatch()
{
    Patch p;
    const std::int32_t key = p.keys();
    const Knob detune{1, "Detune", "Spreads the second oscillator away from the first"};
    const std::int32_t second = p.scaled(key, 1.003, 0.02, detune);
    const std::int32_t mix =
        p.sum({{p.oscillator(sawtooth, key), 0, 0.5}, {p.oscillator(sawtooth, second), 0, 0.5}});
    const std::int32_t shaped = p.adsr(mix, key, 0.8, 1.0, 0.8, 1.5);
    return brightnessOut(p, shaped, 900.0, 3000.0, 0.8);
}

VLSmartPtr<VLRiffPacker> bassPatch()
{
    Patch p;
    const std::int32_t key = p.keys();
    const Knob sub{1, "Sub", "Adds a sine an octave below"};
    const std::int32_t body = p.oscillator(square, key, 0.5);
    const std::int32_t low = p.oscillator(sine, key, 0.25);
    const std::int32_t mix = p.sum({{body, 0, 0.6}, {p.scaled(low, 0.2, 0.6, sub), 0, 1.0}});
    const std::int32_t shaped = p.adsr(mix, key, 0.003, 0.25, 0.7, 0.12);
    return brightnessOut(p, shaped, 300.0, 2200.0, 1.5);
}

VLSmartPtr<VLRiffPacker> pluckPatch()
{
    Patch p;
    const std::int32_t key = p.keys();
    const std::int32_t tone = p.oscillator(triangle, key);
    const std::int32_t bright = p.oscillator(sawtooth, key, 2.0);
    const std::int32_t mix = p.sum({{tone, 0, 0.7}, {bright, 0, 0.3}});
    const Knob body{1, "Body", "Adds the octave above to the pluck"};
    const std::int32_t shaped = p.adsr(mix, key, 0.002, 0.35, 0.02, 0.25);
    const std::int32_t octave = p.adsr(p.oscillator(sine, key, 2.0), key, 0.002, 0.25, 0.02, 0.2);
    const std::int32_t ring = p.sum({{shaped, 0, 1.0}, {octave, 0, 0.6}}, &body);
    return brightnessOut(p, ring, 1500.0, 6000.0, 1.2);
}

VLSmartPtr<VLRiffPacker> dronePatch()
{
    Patch p;
    const Knob pitch{1, "Pitch", "Raises the drone by up to an octave"};
    const std::int32_t root = p.knobbed(55.0, 55.0, pitch);
    const std::int32_t mix = p.sum({{p.oscillator(sawtooth, root), 0, 0.4},
                                    {p.oscillator(sawtooth, root, 1.5), 0, 0.3},
                                    {p.oscillator(sine, root, 2.003), 0, 0.3}});
    return brightnessOut(p, mix, 350.0, 2500.0, 2.0);
}

VLSmartPtr<VLRiffPacker> sequencePatch()
{
    Patch p;
    const std::int32_t pulses = p.clock(0.15);
    std::int32_t notes = -1;
    auto& sequencer = p.builder().make<VLOpValueSequencer>(&notes);
    // Stage values times 880 Hz: a little minor figure around A 220.
    const double stages[VLOpValueSequencer::kStageCount] = {
        0.25, 0.25, 0.2973, 0.25, 0.3337, 0.25, 0.2973, 0.375,
        0.25, 0.25, 0.2973, 0.25, 0.2227, 0.25, 0.1875, 0.2227};
    sequencer.setValueList(0, VLOpValueSequencer::kStageCount, stages);
    p.builder().connect(pulses, 0, notes, 0);
    const Knob glide{1, "Glide", "Slides from each note to the next"};
    p.builder().connect(p.knobbed(0.01, 0.98, glide), 0, notes, 2);
    p.builder().connect(p.one, 0, notes, 4); // the whole pattern, stage 0 to 15
    const std::int32_t tone = p.oscillator(square, notes, 880.0);
    const std::int32_t struck = p.hit(tone, pulses, 0.14);
    return brightnessOut(p, struck, 800.0, 5000.0, 3.0);
}

VLSmartPtr<VLRiffPacker> percussionPatch()
{
    Patch p;
    const std::int32_t pulses = p.clock(0.25);
    std::int32_t noise = -1;
    p.builder().make<VLOpNoise>(&noise);
    const Knob tone{0, "Tone", "Moves the noise from a thud to a hiss"};
    const std::int32_t hiss = p.filter(highPass, p.hit(noise, pulses, 0.08),
                                       p.knobbed(500.0, 7000.0, tone), p.constant(0.9));
    const Knob thump{1, "Thump", "Adds a low drum under the noise"};
    const std::int32_t drum = p.hit(p.oscillator(sine, p.constant(55.0)), pulses, 0.2);
    return p.out(p.sum({{hiss, 0, 1.0}, {p.scaled(drum, 0.1, 0.9, thump), 0, 1.0}}));
}

/** A slow sine that starts at its peak, so that its depth is heard from the first moment. */
std::int32_t lfo(Patch& p, double rate, double range, const Knob& rateKnob)
{
    return p.oscillator(sine, p.knobbed(rate, range, rateKnob), 1.0, 0.25);
}

/** The band's centre times (1 + swing x the oscillator): at full Depth the swing is 2, so the
    band falls to the filter's floor for a third of each period and rises to three times the
    centre. The filter glides to each new setting with a time constant of a second, so the
    oscillator stays slow (a period of 20 s to 4 s): a faster one would be smoothed away
    before the band got an octave from where it was. */
VLSmartPtr<VLRiffPacker> sweepPatch()
{
    Patch p;
    const Knob centre{0, "Centre", "Where the band sits, from low to bright"};
    const Knob depth{1, "Depth", "How far the sweep reaches around the centre"};
    const Knob rate{2, "Rate", "Speed of the sweep: once in 20 seconds up to once in 4"};
    const std::int32_t slow = lfo(p, 0.05, 0.2, rate);
    const std::int32_t swing = p.sum({{p.one, 0, 1.0}, {p.scaled(slow, 0.5, 1.5, depth), 0, 1.0}});
    const std::int32_t band = p.product(p.knobbed(400.0, 2000.0, centre), swing);
    return p.out(p.filter(bandPass, p.input(), band, p.constant(2.0)));
}

/** The direct sound and the delay each read the input through an Input of their own: a node
    reached a second time through another branch is read from its previous block, which
    would put the echo one internal block (256 frames) after its time. */
VLSmartPtr<VLRiffPacker> delayPatch()
{
    Patch p;
    const std::int32_t in = p.input();
    const Knob time{0, "Time", "Delay time, up to a second"};
    const Knob level{1, "Echo level", "Loudness of the echo"};
    VLOpDelay::Attributes attributes;
    attributes.postDelayScalar = 0.7;
    attributes.maximumDelay = 1.0;
    const std::int32_t echo = p.place<VLOpDelay>(attributes, {{in, 0, 0}});
    // The time's sum is made after the delay, so the nodes keep their order in the stored patch.
    p.builder().connect(p.knobbed(0.3, 0.7, time), 0, echo, 1);
    return p.out(p.sum({{p.input(), 0, 1.0}, {p.scaled(echo, 0.4, 0.6, level), 0, 1.0}}));
}

VLSmartPtr<VLRiffPacker> vocalPatch()
{
    Patch p;
    const std::int32_t in = p.input();
    const Knob vowelX{0, "Vowel X", "Moves across the vowel map"};
    const Knob vowelY{1, "Vowel Y", "Moves down the vowel map"};
    std::int32_t voice = -1;
    p.builder().make<VLOpQuelmark>(&voice);
    p.builder().connect(in, 0, voice, 0);
    p.builder().connect(p.knobbed(0.2, 0.6, vowelX), 0, voice, 1);
    p.builder().connect(p.knobbed(0.3, 0.6, vowelY), 0, voice, 2);
    p.builder().connect(p.constant(0.5), 0, voice, 3);
    // 0.25 leaves the formants where the map puts them.
    p.builder().connect(p.constant(0.25), 0, voice, 5);
    return p.out(voice);
}

VLSmartPtr<VLRiffPacker> shaperPatch()
{
    Patch p;
    const std::int32_t in = p.input();
    const Knob drive{0, "Drive", "Pushes the signal harder into the curve"};
    const std::int32_t driven = p.scaled(in, 1.0, 4.0, drive);
    std::int32_t curve = -1;
    auto& shaper = p.builder().make<VLOpSignalShaper>(&curve);
    const double points[] = {0.0, 0.0,  0.2,  0.08, 0.35, 0.28, 0.5,
                             0.5, 0.65, 0.72, 0.8,  0.92, 1.0,  1.0};
    shaper.setBreakpoints(0, 7, points);
    p.builder().connect(driven, 0, curve, 0);
    return p.out(p.sum({{curve, 0, 0.7}}));
}

VLSmartPtr<VLRiffPacker> tremoloPatch()
{
    Patch p;
    const std::int32_t in = p.input();
    const Knob rate{0, "Rate", "Speed of the tremolo"};
    const Knob depth{1, "Depth", "How deep the level dips"};
    const std::int32_t wobble = lfo(p, 3.0, 9.0, rate);
    const std::int32_t gain =
        p.sum({{p.one, 0, 0.75}, {p.scaled(wobble, 0.1, 0.4, depth), 0, 1.0}});
    return p.out(p.product(in, gain));
}

/** The input times (1 + boost). Its output stage limits only what would clip (above 0.99),
    so that the input passes as it came at a boost of 0, loud parts too. */
VLSmartPtr<VLRiffPacker> cleanPatch()
{
    Patch p;
    const std::int32_t in = p.input();
    const Knob boost{0, "Volume boost", "Up to twice as loud; at 0 the input passes unchanged"};
    return p.out(p.scaled(in, 1.0, 1.0, boost),
                 [](VLOpOutput& output) { output.setRealValue(kOutputThreshold, 0.99); });
}

using M = QuorvaneFactoryPatch::Motif;

} // namespace

const std::vector<QuorvaneFactoryPatch>& quorvaneFactoryPatches()
{
    static const std::vector<QuorvaneFactoryPatch> patches = {
        {"Keys", "Sawtooth keys: key input, oscillator, envelope and a low-pass filter.", true,
         false, 0xff1d3557, 0xff457b9d, M::wave, keysPatch},
        {"Pad", "Two slow sawtooth oscillators, one detuned, under a soft filter.", true, false,
         0xff3d2c5e, 0xff9d7cd8, M::rings, padPatch},
        {"Bass", "Square wave an octave down with a sine below it.", true, false, 0xff2b2d42,
         0xffef233c, M::wave, bassPatch},
        {"Pluck", "Triangle and sawtooth with a short decay, like a plucked string.", true, false,
         0xff264653, 0xffe9c46a, M::arc, pluckPatch},
        {"Drone", "Three oscillators at fixed pitches; plays without keys.", false, false,
         0xff0b3d20, 0xff52b788, M::rings, dronePatch},
        {"Sequence",
         "A time sequencer steps a value sequencer through a 16-step figure; plays by itself.",
         false, false, 0xff3a0ca3, 0xff4cc9f0, M::steps, sequencePatch},
        {"Noise Beat", "Noise and a low drum struck by a time sequencer; plays by itself.", false,
         false, 0xff432818, 0xffbb9457, M::burst, percussionPatch},
        {"Filter Sweep", "Effect: a band-pass filter swept by a slow oscillator.", false, true,
         0xff003049, 0xfff77f00, M::arc, sweepPatch},
        {"Echo", "Effect: the input with a delayed copy.", false, true, 0xff14213d, 0xfffca311,
         M::steps, delayPatch},
        {"Vocal Colour", "Effect: formant filters give the input a vowel.", false, true, 0xff5f0f40,
         0xfffb8b24, M::rings, vocalPatch},
        {"Shaper", "Effect: the input pushed through a soft saturation curve.", false, true,
         0xff370617, 0xffe85d04, M::burst, shaperPatch},
        {"Tremolo", "Effect: an oscillator moves the input's level.", false, true, 0xff1b4332,
         0xffb7e4c7, M::wave, tremoloPatch},
        {"Clean", "Effect: the input unchanged, with a volume boost.", false, true, 0xff343a40,
         0xffadb5bd, M::arc, cleanPatch},
    };
    return patches;
}

} // namespace velmora
