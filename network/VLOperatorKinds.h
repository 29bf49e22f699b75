#pragma once

#include <cstdint>

namespace velmora
{

/** Operator type ids: 0xB70000 + the kind number n (0x01 to 0x1B, 0x0A unassigned). A patch
    stores the id in the "clas" child of every operator chunk; readers use only its low 16
    bits. */
constexpr std::int32_t kOpTypeAdsrEnvelope = 0xB70001;
constexpr std::int32_t kOpTypeConstantPcm = 0xB70002;
constexpr std::int32_t kOpTypeDelay = 0xB70003;
constexpr std::int32_t kOpTypeMidiKeyIn = 0xB70004;
constexpr std::int32_t kOpTypeOscillator = 0xB70005;
constexpr std::int32_t kOpTypeOutput = 0xB70006;
constexpr std::int32_t kOpTypeProduct = 0xB70007;
constexpr std::int32_t kOpTypeSignalShaper = 0xB70008;
constexpr std::int32_t kOpTypeSum = 0xB70009;
constexpr std::int32_t kOpTypePassThrough = 0xB7000B;
constexpr std::int32_t kOpTypeInput = 0xB7000C;
constexpr std::int32_t kOpTypeEnvFollower = 0xB7000D;
constexpr std::int32_t kOpTypePitchTracker = 0xB7000E;
constexpr std::int32_t kOpTypeBiquad = 0xB7000F;
constexpr std::int32_t kOpTypeExponential = 0xB70010;
constexpr std::int32_t kOpTypeSampler = 0xB70011;
constexpr std::int32_t kOpTypeNoise = 0xB70012;
constexpr std::int32_t kOpTypeFreqTweaker = 0xB70013;
constexpr std::int32_t kOpTypeValueSequencer = 0xB70014;
constexpr std::int32_t kOpTypeTimeSequencer = 0xB70015;
constexpr std::int32_t kOpTypeSampleHold = 0xB70016;
constexpr std::int32_t kOpTypePulseWidthModulator = 0xB70017;
constexpr std::int32_t kOpTypeRouter = 0xB70018;
constexpr std::int32_t kOpTypeQuelmark = 0xB70019;
constexpr std::int32_t kOpTypeGate = 0xB7001A;
constexpr std::int32_t kOpTypeSmoother = 0xB7001B;

/** Not an operator: what the engine's accessors answer for an object id that no operator
    has. */
constexpr std::int32_t kOpTypeNone = 0xB7001D;

/** The base of every type id; a stored id's low 16 bits are added to it. */
constexpr std::int32_t kOpTypeBase = 0xB70000;

/** Number of operator kinds. */
constexpr std::int32_t kOperatorKindCount = 26;

/** The fixed identity of one operator kind. The texts are the system's own and are shown to
    users exactly as they are (runs of blanks included); attrSize is the byte length of the
    kind's attribute block and so of the "attr" payload its chunk carries. */
struct VLOperatorKindInfo
{
    std::int32_t typeId;
    const char* className;
    const char* shortName;
    const char* description;
    std::int32_t attrSize;
};

/** The 26 kinds in rising type-id order. */
inline constexpr VLOperatorKindInfo kOperatorKinds[kOperatorKindCount] = {
    {kOpTypeAdsrEnvelope, "VLOpAdsrEnvelope", "ADSR-Env",
     "A signal-triggered ADSR envelope generator/filter with attack, decay, sustain, release "
     "parts.",
     40},
    {kOpTypeConstantPcm, "VLOpConstantPcm", "Constant",
     "Generation of a constant, unvarying value.", 8},
    {kOpTypeDelay, "VLOpDelay", "Delay", "A signal delay of variant time duration.", 16},
    {kOpTypeMidiKeyIn, "VLOpMidiKeyIn", "Midi Key In",
     "A midi key-value to frequency value translator, with event velocity and percussive mode.",
     24},
    {kOpTypeOscillator, "VLOpOscillator", "Oscillator",
     "An oscillating waveform generator.  Available waveforms are SINE, SQUARE, SAWTOOTH, "
     "TRIANGLE.",
     16},
    {kOpTypeOutput, "VLOpOutput", "Output",
     "A signal output for a patch.  Signal directed to this operator is what will be mixed and "
     "heard/seen.",
     40},
    // 52 blanks between "directs" and "the".
    {kOpTypeProduct, "VLOpProduct", "Product",
     "Multiplies all of its inputs (by signal type) and directs"
     "                                                    "
     "the arithmetic product to its output.",
     4},
    {kOpTypeSignalShaper, "VLOpSignalShaper", "Signal Shaper",
     "A signal distortortion curve mapper.", 132},
    {kOpTypeSum, "VLOpSum", "Sum",
     "Adds all of its inputs (by signal type) and directs the arithmetic sum to its output.", 4},
    {kOpTypePassThrough, "VLOpWire", "Thru",
     "An inactive operator, which simply copies its input to its output", 0},
    {kOpTypeInput, "VLOpInput", "Input", "Input audio signal from OS-routed sources.", 4},
    {kOpTypeEnvFollower, "VLOpEnvFollower", "Env Follower",
     "An implementation of a positive value asignal amplitude envelope follower, varying decay "
     "time.",
     8},
    // 53 blanks between "generates" and "a".
    {kOpTypePitchTracker, "VLOpPitchTracker", "Pitch Tracker",
     "Performs a frequency analysis of PCM input signal and generates"
     "                                                     "
     "a control value to represent the dominant frequency in Hz.",
     0},
    {kOpTypeBiquad, "VLOpBiquad", "Biquad", "Biquad IIR Filter", 4},
    {kOpTypeExponential, "VLOpExponential", "Exp-Env", "An exponential envelope generator/filter.",
     56},
    {kOpTypeSampler, "VLOpSampler", "Sampler", "A signal sampler of variant time duration.", 8},
    {kOpTypeNoise, "VLOpNoise", "Noise",
     "A random signal source, which may be either brown or white noise pattern.", 8},
    {kOpTypeFreqTweaker, "VLOpFreqTweaker", "Tweaker", "A signal tweak operator.", 4},
    {kOpTypeValueSequencer, "VLOpValueSequencer", "Value Sequence",
     "A multistage triggered value sequencer.", 40},
    {kOpTypeTimeSequencer, "VLOpTimeSequencer", "Time Sequence",
     "A multistage triggered time interval sequencer.", 32},
    {kOpTypeSampleHold, "VLOpSampleHold", "Sample Hold", "Sample Hold and Capture.", 4},
    {kOpTypePulseWidthModulator, "VLOpPulseWidthModulator", "PWM",
     "Pulse Width Modulation Generator", 8},
    {kOpTypeRouter, "VLOpRouter", "Router", "A multi-output signal router.", 12},
    {kOpTypeQuelmark, "VLOpQuelmark", "Sound Color", "A vocal filter.", 16},
    {kOpTypeGate, "VLOpGate", "Gate", "An A/B continuous signal gate.", 4},
    {kOpTypeSmoother, "VLOpSmoother", "Smoother", "Lowpass signal smoother", 4},
};

/** The kind with exactly this type id (all 32 bits compared), or null for any other value.
    Kinds take their names, description and block size from here:
    `findOperatorKind(kOpTypeBiquad)->shortName`. Any thread. */
constexpr const VLOperatorKindInfo* findOperatorKind(std::int32_t typeId)
{
    for (const VLOperatorKindInfo& kind : kOperatorKinds)
    {
        if (kind.typeId == typeId)
            return &kind;
    }
    return nullptr;
}

/** The attribute block size of a kind, for static checks of the kinds' records; -1 for an id
    that names no kind. */
constexpr std::int32_t operatorKindAttrSize(std::int32_t typeId)
{
    const VLOperatorKindInfo* kind = findOperatorKind(typeId);
    return kind != nullptr ? kind->attrSize : -1;
}

/** The ordinal the user interface uses for a type id: 2 to 27 for the 26 kinds in rising
    type-id order (0x0A skipped), 1 for every other value (0xB7000A, 0xB7001D, 0 included).
    Only the full 32-bit id is matched. Any thread. */
std::int32_t operatorKindOrdinal(std::int32_t typeId);

} // namespace velmora
