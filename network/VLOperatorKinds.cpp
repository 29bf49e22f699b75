#include "network/VLOperatorKinds.h"

#include "engine/VLRenderEngineAttributes.h"
#include "network/VLOperatorFactory.h"
#include "network/operators/VLOpEnvFollower.h"
#include "network/operators/VLOpFreqTweaker.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpPitchTracker.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSignalShaper.h"
#include "network/operators/VLOpSmoother.h"
#include "network/operators/VLOpSum.h"

namespace velmora
{

namespace
{

template <class T> void registerKind(VLRenderEngineAttributes& attributes, std::int32_t typeId)
{
    attributes.registerOperatorClass(typeId, new VLOperatorClassFactory<T>());
}

} // namespace

std::int32_t operatorKindOrdinal(std::int32_t typeId)
{
    if (typeId < kOpTypeBase)
        return 1;
    const std::int32_t n = typeId - kOpTypeBase;
    if (n > 0x1B || n == 0 || n == 0x0A)
        return 1;
    return n < 0x0A ? n + 1 : n;
}

void registerOperatorKinds(VLRenderEngineAttributes& attributes)
{
    // One line per kind, in this order: Output, Oscillator, ConstantPcm, Sum, Product, Delay,
    // MidiKeyIn, SignalShaper, AdsrEnvelope, PassThrough, then Input (0x0C) up to Smoother
    // (0x1B) by rising type id. Prototypes are made in the same order.
    // Example: registerKind<VLOpOutput>(attributes, kOpTypeOutput);
    registerKind<VLOpOutput>(attributes, kOpTypeOutput);
    registerKind<VLOpSum>(attributes, kOpTypeSum);
    registerKind<VLOpProduct>(attributes, kOpTypeProduct);
    registerKind<VLOpSignalShaper>(attributes, kOpTypeSignalShaper);
    registerKind<VLOpPassThrough>(attributes, kOpTypePassThrough);
    registerKind<VLOpInput>(attributes, kOpTypeInput);
    registerKind<VLOpEnvFollower>(attributes, kOpTypeEnvFollower);
    registerKind<VLOpPitchTracker>(attributes, kOpTypePitchTracker);
    registerKind<VLOpFreqTweaker>(attributes, kOpTypeFreqTweaker);
    registerKind<VLOpSmoother>(attributes, kOpTypeSmoother);
}

} // namespace velmora
