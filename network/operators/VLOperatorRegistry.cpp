/*
 * Fills the engine's attributes with one class factory per operator kind, each under its type id.
 * registerOperatorKinds makes the calls one after another through the registerKind template, and
 * keeps no state of its own. As a registration also makes the kind's prototype, the order of the
 * calls is the order in which prototypes come into being, and moving a line changes it.
 */
#include "network/operators/VLOperatorRegistry.h"

#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpAdsrEnvelope.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpDelay.h"
#include "network/operators/VLOpEnvFollower.h"
#include "network/operators/VLOpExponential.h"
#include "network/operators/VLOpFreqTweaker.h"
#include "network/operators/VLOpGate.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpMidiKeyIn.h"
#include "network/operators/VLOpNoise.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpPitchTracker.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpPulseWidthModulator.h"
#include "network/operators/VLOpQuelmark.h"
#include "network/operators/VLOpRouter.h"
#include "network/operators/VLOpSampleHold.h"
#include "network/operators/VLOpSampler.h"
#include "network/operators/VLOpSignalShaper.h"
#include "network/operators/VLOpSmoother.h"
#include "network/operators/VLOpSum.h"
#include "network/operators/VLOpTimeSequencer.h"
#include "network/operators/VLOpValueSequencer.h"

namespace velmora
{

namespace
{

// The class and the id are separate arguments and nothing here compares them, so a wrong pair
// would still compile. The id has to match the one the class passes to its own base, as VLOpSum
// does with kOpTypeSum.
template <class T> void registerKind(VLRenderEngineAttributes& attributes, std::int32_t typeId)
{
    attributes.registerOperatorClass(typeId, new VLOperatorClassFactory<T>());
}

} // namespace

void registerOperatorKinds(VLRenderEngineAttributes& attributes)
{
    // The engine registers the kinds in this order, and makes their prototypes in it: Output,
    // Oscillator, ConstantPcm, Sum, Product, Delay, MidiKeyIn, SignalShaper, AdsrEnvelope,
    // PassThrough, then Input (0x0C) up to Smoother (0x1B) by rising type id.
    registerKind<VLOpOutput>(attributes, kOpTypeOutput);
    registerKind<VLOpOscillator>(attributes, kOpTypeOscillator);
    registerKind<VLOpConstantPcm>(attributes, kOpTypeConstantPcm);
    // The first ten calls follow the engine's order and not the ids: Sum is 0xB70009 yet comes
    // fourth, after 0xB70006, 0xB70005 and 0xB70002. Sorting these lines by id would change the
    // order of the prototypes.
    registerKind<VLOpSum>(attributes, kOpTypeSum);
    registerKind<VLOpProduct>(attributes, kOpTypeProduct);
    registerKind<VLOpDelay>(attributes, kOpTypeDelay);
    registerKind<VLOpMidiKeyIn>(attributes, kOpTypeMidiKeyIn);
    registerKind<VLOpSignalShaper>(attributes, kOpTypeSignalShaper);
    registerKind<VLOpAdsrEnvelope>(attributes, kOpTypeAdsrEnvelope);
    registerKind<VLOpPassThrough>(attributes, kOpTypePassThrough);
    // From here a kind's id follows from its place: Input is 0xB7000C, Biquad, three lines on, is
    // 0xB7000F, and Smoother, fifteen lines on, is 0xB7001B. A line put in between would break
    // that run.
    registerKind<VLOpInput>(attributes, kOpTypeInput);
    registerKind<VLOpEnvFollower>(attributes, kOpTypeEnvFollower);
    registerKind<VLOpPitchTracker>(attributes, kOpTypePitchTracker);
    registerKind<VLOpBiquad>(attributes, kOpTypeBiquad);
    registerKind<VLOpExponential>(attributes, kOpTypeExponential);
    registerKind<VLOpSampler>(attributes, kOpTypeSampler);
    registerKind<VLOpNoise>(attributes, kOpTypeNoise);
    registerKind<VLOpFreqTweaker>(attributes, kOpTypeFreqTweaker);
    registerKind<VLOpValueSequencer>(attributes, kOpTypeValueSequencer);
    registerKind<VLOpTimeSequencer>(attributes, kOpTypeTimeSequencer);
    registerKind<VLOpSampleHold>(attributes, kOpTypeSampleHold);
    registerKind<VLOpPulseWidthModulator>(attributes, kOpTypePulseWidthModulator);
    registerKind<VLOpRouter>(attributes, kOpTypeRouter);
    registerKind<VLOpQuelmark>(attributes, kOpTypeQuelmark);
    registerKind<VLOpGate>(attributes, kOpTypeGate);
    registerKind<VLOpSmoother>(attributes, kOpTypeSmoother);
}

} // namespace velmora
