// Loads arbitrary "op  " chunks through the engine's operator registry, with every operator
// kind registered that exists (and a small test kind under a kind number no real kind uses).
// Whatever operator results must pack and load again, refuse parameters that do not exist or
// are of another type without changing, take arbitrary parameter values, note events and
// control values, and render blocks of arbitrary input samples through the network fixture.
//
// Input: a 2-byte little-endian length L, then L bytes of chunk, then the bytes that choose
// parameter values, samples and events.

#include "network/VLControlValue.h"
#include "network/VLOperator.h"
#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/FuzzInput.h"
#include "tests/support/NetworkRenderFixture.h"
#include "tests/support/TestOperators.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** Writes chosen samples into its outputs, one value per output and block. */
class SampleSource : public VLOperator
{
public:
    // Keeps a reference to the byte reader, which therefore has to outlive this operator.
    SampleSource(VLRenderEngineAttributes* owner, std::int32_t outputs, FuzzBytes& source)
        : VLOperator(owner), choices(source)
    {
        setOperatorPortCount(VLNetNode::kOutputPort, outputs);
    }
    // Only the operator under test is cloned, so null is never used here.
    VLObject* clone() const override { return nullptr; }

    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override
    {
        for (std::int32_t k = 0; k < outputCount; ++k)
        {
            // Even frames get the second value and odd frames the first, so the signal jumps
            // between two arbitrary levels on every frame.
            const double a = choices.real();
            const double b = choices.real();
            for (std::int32_t f = 0; f < frames; ++f)
                outputs[k][f] = (f & 1) != 0 ? a : b;
        }
        VLOperator::process(inputCount, inputs, outputCount, outputs, frames, descriptor);
    }

private:
    FuzzBytes& choices;
};

/** Every setter of a type other than the parameter's, and of a parameter that does not exist,
    answers 17 and changes nothing. */
void checkRefusals(VLOperator& op, std::int32_t p, VLParameterType type)
{
    // The packed form stands for the whole state. Comparing it afterwards shows a refused setter
    // that still changed something, even in another parameter.
    const std::vector<std::uint8_t> before = writtenChunk(*op.packOperator());
    const double items[4] = {0.25, 0.5, 0.75, 1.0};
    // The matching setter is skipped, as it may succeed. With the type none all six are tried,
    // which is how indices that do not exist are tested.
    if (type != VLParameterType::real)
        require(op.setRealValue(p, 0.5) == kResultBadParameter);
    if (type != VLParameterType::integer)
        require(op.setIntValue(p, 1) == kResultBadParameter);
    if (type != VLParameterType::choice)
        require(op.setChoiceIndex(p, 0) == kResultBadParameter);
    if (type != VLParameterType::boolean)
        require(op.setBoolValue(p, true) == kResultBadParameter);
    if (type != VLParameterType::valueList)
        require(op.setValueList(p, 2, items) == kResultBadParameter);
    if (type != VLParameterType::breakpoints)
        require(op.setBreakpoints(p, 2, items) == kResultBadParameter);
    require(writtenChunk(*op.packOperator()) == before);
}

void setParameters(VLOperator& op, FuzzBytes& choices)
{
    const std::int32_t count = op.getParameterCount();
    require(count >= 0);
    // The two indices just outside the valid range, -1 and the count.
    checkRefusals(op, -1, VLParameterType::none);
    checkRefusals(op, count, VLParameterType::none);
    for (std::int32_t p = 0; p < count; ++p)
    {
        const VLParameterType type = op.getParameterType(p);
        // Runs before the parameter gets its new value, so the refusals are tested against the
        // state left by the parameters before it.
        checkRefusals(op, p, type);
        op.getParameterName(p);
        op.getParameterDescription(p);
        op.getParameterHint(p);
        const double* items = nullptr;
        // Both list getters are called for every type, so they must also cope with parameters that
        // hold no list.
        op.getBreakpoints(p, &items);
        op.getValueList(p, &items);
        // Room for two numbers per item at the largest count drawn below, which is two above the
        // limit. A breakpoint list of that length therefore still reads inside the array.
        double values[2 * (kMaxParameterListItems + 2)];
        for (double& v : values)
            v = choices.real();
        const std::int32_t n = choices.byte() % (kMaxParameterListItems + 3);
        switch (type)
        {
        case VLParameterType::real:
            op.setRealValue(p, choices.real());
            op.getRealRange(p);
            op.getRealValue(p);
            break;
        case VLParameterType::integer:
            op.setIntValue(p, choices.int32());
            op.getIntRange(p);
            op.getIntValue(p);
            break;
        case VLParameterType::choice:
        {
            const std::int32_t choicesCount = op.getChoiceCount(p);
            // Starts one below the first choice and ends one past the last: three choices are
            // asked for as -1 to 3. The cap of 64 bounds the work for long lists.
            for (std::int32_t k = -1; k <= choicesCount && k < 64; ++k)
            {
                op.getChoiceName(p, k);
                op.getChoiceValue(p, k);
            }
            // Gives -69 to 69, so negative and overlong indices occur beside valid ones.
            op.setChoiceIndex(p, choices.int32() % 70);
            op.getChoiceIndex(p);
            break;
        }
        case VLParameterType::boolean:
            op.setBoolValue(p, (choices.byte() & 1) != 0);
            op.getBoolValue(p);
            break;
        case VLParameterType::valueList:
            op.setValueList(p, n, values);
            break;
        case VLParameterType::breakpoints:
            op.setBreakpoints(p, n, values);
            break;
        default:
            break;
        }
    }
}

// Built at the first call and kept for the whole process, so the kinds are registered once and all
// inputs share them.
VLRenderEngineAttributes& attributes()
{
    static VLRenderEngineAttributes* shared = []
    {
        auto* made = new VLRenderEngineAttributes();
        registerOperatorKinds(*made);
        made->registerOperatorClass(kOpTypeBase + 0xFFFF,
                                    new VLOperatorClassFactory<MixKind<kOpTypeBase + 0xFFFF>>());
        return made;
    }();
    return *shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The length is cut to the bytes present. With the bytes 0x10 0x01 it reads 272, but an input
    // of 10 bytes then gives a chunk of 8 and leaves nothing for the choices.
    const std::size_t length = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    VLSmartPtr<VLRiffPacker> chunk = parsedChunk(data + 2, length);
    FuzzBytes choices(data + 2 + length, size - 2 - length);
    VLRenderEngineAttributes& engine = attributes();

    VLOperator* op = engine.createOperator(chunk);
    if (op == nullptr)
        return 0;
    const std::int32_t typeId = op->getTypeId();
    const std::int64_t id = op->getId();

    // What it writes it loads again, with its id.
    const std::vector<std::uint8_t> bytes = writtenChunk(*op->packOperator());
    VLSmartPtr<VLRiffPacker> again = velmora::test::reparsedChunk(bytes);
    std::unique_ptr<VLOperator> reloaded(engine.createOperator(again));
    require(reloaded != nullptr);
    require(reloaded->getTypeId() == typeId);
    require(reloaded->getId() == id);
    require(reloaded->getAttributeBlockSize() == op->getAttributeBlockSize());

    setParameters(*op, choices);

    // The readers of the kinds' earlier attribute layouts take any bytes.
    if ((choices.byte() & 3) == 0)
    {
        std::uint8_t old[24];
        for (std::uint8_t& b : old)
            b = choices.byte();
        // One time in eight the readers get null in place of the 24 bytes. The casts let other
        // operator kinds pass untouched.
        const bool none = (choices.byte() & 7) == 7;
        if (auto* oscillator = dynamic_cast<VLOpOscillator*>(op))
            oscillator->upgradeAttributes(none ? nullptr : old);
        if (auto* output = dynamic_cast<VLOpOutput*>(op))
        {
            if (choices.flag())
                output->upgradeAttributes(none ? nullptr : old);
            else
                output->upgradeAttributesAlt(none ? nullptr : old);
        }
    }

    // Sized once and never grown, because the list below and the operator keep pointers to the
    // elements. It is declared before the fixture and so outlives it.
    std::vector<VLControlValue> values(16);
    VLVector<VLControlValue*> valuePointers;
    for (VLControlValue& value : values)
    {
        value.setValue(choices.real());
        value.processValueChange();
        value.setValue(choices.real());
        value.processValueChange();
        valuePointers.append(&value);
    }

    NetworkRenderFixture fixture(engine);
    fixture.setControlValues(&valuePointers);
    const std::int32_t inputs = op->getPortCount(VLNetNode::kInputPort);
    const std::int32_t node = fixture.addOperator(op);
    if (inputs > 0)
    {
        const std::int32_t source = fixture.addOperator(new SampleSource(&engine, inputs, choices));
        for (std::int32_t i = 0; i < inputs; ++i)
        {
            // About a quarter of the inputs stay unconnected, so the operator also has to render
            // with inputs that nothing feeds.
            if ((choices.byte() & 3) != 0)
                fixture.connect(source, i, node, i);
        }
    }
    // Built after the connections, so that the execution list includes the source.
    require(fixture.build(node));
    op->setPitchBendSource(&values[0]);
    op->noteOn(choices.int32(), choices.real());
    for (int block = 0; block < 3; ++block)
    {
        // The channel count is not known here; a null channel ends the loop. Each channel holds
        // one constant value for the whole block.
        for (std::int32_t c = 0; fixture.getInputChannel(c) != nullptr; ++c)
        {
            const double v = choices.real();
            std::fill(fixture.getInputChannel(c), fixture.getInputChannel(c) + 256, v);
        }
        // Block 0 renders a held note, block 1 the release and block 2 what follows it.
        if (block == 1)
            op->releaseNote();
        fixture.renderBlock();
        // Changes a control value between blocks. The last change is first seen by the render
        // after the reset.
        values[1].setValue(choices.real());
        values[1].processValueChange();
    }
    op->isFinished();
    op->resetLevel();
    op->reset();
    // Renders once more after the reset, so the operator must work again without a new note.
    fixture.renderBlock();
    std::unique_ptr<VLObject> copy(op->clone());
    require(copy != nullptr);
    return 0;
}
