// Drives the envelope, sequencer, sample-and-hold and gate operators through fuzz-chosen runs:
// blocks of chosen input samples (NaN, infinities, huge and ordinary values, edges within the
// block) mixed with setting changes, stored blocks, control values, connections, resets,
// activation and clones in the middle of the run. Sanitizers catch crashes and out-of-bounds
// accesses; the checks end the run when a promised property fails: envelopes, stage counters and
// held values stay finite whatever the inputs, stage counters stay within -15 .. 15, and every
// output frame is written.
//
// Input: the first byte chooses the kind; the rest is a script of actions.

#include "network/VLControlValue.h"
#include "network/VLOpExecDesc.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpAdsrEnvelope.h"
#include "network/operators/VLOpExponential.h"
#include "network/operators/VLOpGate.h"
#include "network/operators/VLOpSampleHold.h"
#include "network/operators/VLOpTimeSequencer.h"
#include "network/operators/VLOpValueSequencer.h"
#include "tests/support/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{

constexpr std::int32_t kFrames = 256;
constexpr double kUnwritten = -7.0e300;

/** The script's bytes, read as the values this target feeds its operators. */
class Script : public test::FuzzBytes
{
public:
    using FuzzBytes::FuzzBytes;

    /** Mostly ordinary values around the trigger levels, sometimes hostile ones. */
    double value()
    {
        switch (byte() % 12)
        {
        case 0:
            return test::kNaN;
        case 1:
            return (byte() & 1) != 0 ? test::kInfinity : -test::kInfinity;
        case 2:
            return (byte() & 1) != 0 ? 1e300 : -1e300;
        case 3:
            return bitPattern();
        default:
            return (static_cast<std::int32_t>(byte()) - 64) / 64.0;
        }
    }
};

VLOperator* makeKind(VLRenderEngineAttributes* owner, std::uint8_t choice)
{
    switch (choice % 6)
    {
    case 0:
        return new VLOpAdsrEnvelope(owner);
    case 1:
        return new VLOpExponential(owner);
    case 2:
        return new VLOpTimeSequencer(owner);
    case 3:
        return new VLOpValueSequencer(owner);
    case 4:
        return new VLOpSampleHold(owner);
    default:
        return new VLOpGate(owner);
    }
}

/** Outputs whose every frame must be finite, whatever the inputs. */
bool mustBeFinite(std::int32_t typeId, std::int32_t output)
{
    switch (typeId)
    {
    case 0xB70001:
    case 0xB70010:
        return output == 1;
    case 0xB70014:
    case 0xB70015:
    case 0xB70016:
        return true;
    default:
        return false;
    }
}

void renderAndCheck(VLOperator& op, Script& script, std::vector<std::vector<double>>& in,
                    VLOpExecDesc& descriptor)
{
    const std::int32_t inputs = op.getPortCount(VLNetNode::kInputPort);
    const std::int32_t outputs = op.getPortCount(VLNetNode::kOutputPort);
    std::vector<std::vector<double>> out(static_cast<std::size_t>(outputs),
                                         std::vector<double>(kFrames, kUnwritten));
    std::vector<const double*> inputBlocks;
    std::vector<double*> outputBlocks;
    for (std::int32_t i = 0; i < inputs; ++i)
    {
        // A value, then from a chosen frame on another value: edges inside the block.
        const double a = script.value();
        const double b = script.value();
        const std::int32_t edge = script.byte();
        for (std::int32_t f = 0; f < kFrames; ++f)
            in[static_cast<std::size_t>(i)][static_cast<std::size_t>(f)] = f < edge ? a : b;
        inputBlocks.push_back(in[static_cast<std::size_t>(i)].data());
    }
    for (auto& block : out)
        outputBlocks.push_back(block.data());
    const std::int32_t frames = (script.byte() & 7) == 0 ? script.byte() : kFrames;
    op.process(inputs, inputBlocks.data(), outputs, outputBlocks.data(), frames, &descriptor);

    const std::int32_t typeId = op.getTypeId();
    for (std::int32_t k = 0; k < outputs; ++k)
    {
        const std::vector<double>& block = out[static_cast<std::size_t>(k)];
        for (std::int32_t f = 0; f < frames; ++f)
        {
            const double v = block[static_cast<std::size_t>(f)];
            test::require(v != kUnwritten);
            if (mustBeFinite(typeId, k))
                test::require(std::isfinite(v));
        }
        for (std::int32_t f = frames; f < kFrames; ++f)
            test::require(block[static_cast<std::size_t>(f)] == kUnwritten);
    }
    // Windows lie within -15 .. 15 (negative offsets, or control values below 0, give
    // negative stages).
    if (typeId == 0xB70014 || typeId == 0xB70015)
    {
        for (std::int32_t f = 0; f < frames; ++f)
            test::require(std::fabs(out[1][static_cast<std::size_t>(f)]) <= 15.0);
    }
}

void changeSetting(VLOperator& op, Script& script)
{
    const std::int32_t count = op.getParameterCount();
    const std::int32_t p = count > 0 ? script.byte() % count : 0;
    switch (op.getParameterType(p))
    {
    case VLParameterType::real:
    {
        // Half of the time a value inside the range, so that it is taken.
        const VLFRange range = op.getRealRange(p);
        const double x = (script.byte() & 1) != 0
                             ? range.getMinimum() + range.getWidth() * (script.byte() / 256.0)
                             : script.value();
        op.setRealValue(p, x);
        break;
    }
    case VLParameterType::valueList:
    {
        double values[20];
        for (double& v : values)
            v = script.value();
        op.setValueList(p, static_cast<std::int32_t>(script.byte() % 21) - 1, values);
        break;
    }
    case VLParameterType::choice:
        op.setChoiceIndex(p, static_cast<std::int32_t>(script.byte() % 4) - 1);
        break;
    default:
        break;
    }
}

void applyStoredBlock(VLOperator& op, Script& script)
{
    std::uint8_t block[64];
    for (std::uint8_t& b : block)
        b = script.byte();
    op.applyAttributes(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Script script(data + 1, size - 1);
    static VLRenderEngineAttributes* engine = new VLRenderEngineAttributes();
    std::unique_ptr<VLOperator> op(makeKind(engine, data[0]));
    op->setActive(true);

    std::vector<VLControlValue> controls(3);
    VLVector<VLControlValue*> controlPointers;
    for (VLControlValue& c : controls)
        controlPointers.append(&c);
    op->setControlValues(&controlPointers);

    VLOpExecDesc descriptor;
    std::vector<std::vector<double>> in(16, std::vector<double>(kFrames, 0.0));

    for (int step = 0; step < 64 && !script.empty(); ++step)
    {
        switch (script.byte() % 10)
        {
        case 0:
        case 1:
        case 2:
        case 3:
            renderAndCheck(*op, script, in, descriptor);
            break;
        case 4:
            changeSetting(*op, script);
            break;
        case 5:
            applyStoredBlock(*op, script);
            break;
        case 6:
        {
            VLControlValue& c = controls[script.byte() % 3];
            c.setValue(script.value());
            c.processValueChange();
            const std::int32_t input = script.byte() % 6;
            op->setInputControlMap(input, static_cast<std::int32_t>(script.byte() % 5) - 1);
            op->setInputScale(input, script.value());
            break;
        }
        case 7:
            descriptor.setInputBufferId(script.byte() % 6,
                                        static_cast<std::int32_t>(script.byte() % 4) - 1);
            break;
        case 8:
            if ((script.byte() & 1) != 0)
                op->reset();
            else
                op->setActive((script.byte() & 3) != 0);
            break;
        default:
        {
            std::unique_ptr<VLOperator> copy(static_cast<VLOperator*>(op->clone()));
            test::require(copy != nullptr && copy->getTypeId() == op->getTypeId());
            copy->setActive(true);
            op = std::move(copy);
            op->setControlValues(&controlPointers);
            break;
        }
        }
    }
    return 0;
}
