// Drives the Input, Output, pass-through, sum and product kinds with hostile settings: any
// engine channel count, stored blocks of any length and version, port counts, scales and
// bindings, parameter and working values, note events, activation in any order, and process
// calls with any channel and frame counts; proxies of the result are built and read. Nothing
// may crash or read outside its blocks.
//
// Input: bytes read front to back (zeros once they run out) choosing each step.

#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorKinds.h"
#include "network/VLOperator_proxy.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSum.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{

// Sets up one engine, four control values and sixteen input and sixteen output blocks, then
// makeOperator builds one operator on them. A loop of at most 64 steps lets a script byte pick the
// next call on that operator, so settings, activation, notes, processing and cloning mix in
// whatever order the bytes give. The engine, values and blocks are declared before the operator
// and so outlive it and its clones. Results are mostly dropped: the run passes when no call
// crashes.
constexpr std::int32_t kBlocks = 16;
constexpr std::int32_t kFrames = 256;

/** The script's bytes, with the small counts this target chooses. */
class Choices : public test::FuzzBytes
{
public:
    using FuzzBytes::FuzzBytes;

    /** A small count, sometimes negative or past the limits. */
    std::int32_t count() { return static_cast<std::int32_t>(byte() % 24) - 3; }
};

VLSmartPtr<VLRiffPacker> leaf(std::int32_t id, const void* bytes, std::int32_t length)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, length));
}

/** An "op  " chunk with a stored block of chosen length and content and a chosen version. */
VLSmartPtr<VLRiffPacker> storedChunk(std::int32_t typeId, Choices& choices)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(makeChunkId("op  ")));
    std::uint8_t word[4];
    std::memcpy(word, &typeId, 4);
    chunk->addChild(leaf(makeChunkId("clas"), word, 4));
    // 0 to 47 bytes, so the block may be empty, too short or too long for the kind that loads it.
    std::vector<std::uint8_t> attr(choices.byte() % 48);
    for (std::uint8_t& b : attr)
        b = choices.byte();
    chunk->addChild(leaf(makeChunkId("attr"), attr.data(), static_cast<std::int32_t>(attr.size())));
    // About half of the chunks carry no version at all, which takes the loader through its
    // unversioned case too.
    if ((choices.byte() & 1) != 0)
    {
        VLVersionRecord version;
        version.majorNumber = choices.byte() % 3;
        version.minorNumber = choices.byte() % 12;
        version.revisionNumber = choices.byte() % 4;
        chunk->addChild(version.toRiff());
    }
    if ((choices.byte() & 3) == 0)
    {
        const std::uint8_t flag = choices.byte();
        chunk->addChild(leaf(makeChunkId("evol"), &flag, 1));
    }
    return chunk;
}

// The first byte picks a fresh or a loaded operator and the second its kind; a loaded one then
// takes more bytes for its chunk. The stored class always matches the class built, so only the
// attributes, version and flag are hostile. The caller owns the result.
VLOperator* makeOperator(VLRenderEngineAttributes& engine, Choices& choices)
{
    const bool loaded = (choices.byte() & 1) != 0;
    switch (choices.byte() % 5)
    {
    case 0:
        return loaded ? new VLOpInput(&engine, storedChunk(kOpTypeInput, choices))
                      : new VLOpInput(&engine);
    case 1:
        return loaded ? new VLOpOutput(&engine, storedChunk(kOpTypeOutput, choices))
                      : new VLOpOutput(&engine);
    case 2:
        return loaded ? new VLOpPassThrough(&engine, storedChunk(kOpTypePassThrough, choices))
                      : new VLOpPassThrough(&engine);
    case 3:
        return loaded ? new VLOpSum(&engine, storedChunk(kOpTypeSum, choices))
                      : new VLOpSum(&engine);
    default:
        return loaded ? new VLOpProduct(&engine, storedChunk(kOpTypeProduct, choices))
                      : new VLOpProduct(&engine);
    }
}

// Asks for names and values one index below and at least one past the valid range, for directions
// 0 to 3. The answers are ignored, as only the bounds handling is under test.
void readProxy(VLOperator& op)
{
    VLOperator_proxy proxy(&op);
    for (std::int32_t d = 0; d <= 3; ++d)
        for (std::int32_t i = -1; i <= proxy.getPortCount(d) + 1; ++i)
            proxy.getPortName(d, i);
    for (std::int32_t p = -1; p <= proxy.getParameterCount(); ++p)
    {
        proxy.getParameterName(p);
        proxy.getRealValue(p);
        proxy.getChoiceName(p, 0);
        const double* items = nullptr;
        proxy.getBreakpoints(p, &items);
        proxy.getValueList(p, &items);
    }
    // The index equals the port count, so it lies one past the last port counted from zero.
    proxy.setInputSource(proxy.getPortCount(1), 1, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Choices choices(data, size);
    VLRenderEngineAttributes engine;
    // The first argument runs from 8000 to 110000 (8000 + 255 * 400); the last two run from 0 to
    // 19 and so can exceed kBlocks.
    engine.configure(8000.0 + choices.byte() * 400.0, 1.0, choices.byte() % 20,
                     choices.byte() % 20);

    // Held through unique_ptr so that the addresses stored in valuePointers stay good while this
    // vector grows.
    std::vector<std::unique_ptr<VLControlValue>> values;
    VLVector<VLControlValue*> valuePointers;
    for (int k = 0; k < 4; ++k)
    {
        values.push_back(std::make_unique<VLControlValue>());
        values.back()->setValue(choices.real());
        values.back()->processValueChange();
        valuePointers.append(values.back().get());
    }

    std::vector<std::vector<double>> inputBlocks(kBlocks, std::vector<double>(kFrames));
    std::vector<std::vector<double>> outputBlocks(kBlocks, std::vector<double>(kFrames));
    const double* inputs[kBlocks];
    double* outputs[kBlocks];
    for (std::int32_t b = 0; b < kBlocks; ++b)
    {
        const double a = choices.real();
        const double c = choices.real();
        // Odd frames take a and even frames take c, so the signal can jump at every frame. The
        // inputs are filled once and serve the whole run.
        for (std::int32_t f = 0; f < kFrames; ++f)
            inputBlocks[b][f] = (f & 1) != 0 ? a : c;
        inputs[b] = inputBlocks[b].data();
        outputs[b] = outputBlocks[b].data();
    }

    std::unique_ptr<VLOperator> op(makeOperator(engine, choices));
    op->setControlValues(&valuePointers);
    // Stops when the bytes run out, since the zeros that follow would only repeat
    // setActive(false).
    for (int step = 0; step < 64 && !choices.empty(); ++step)
    {
        switch (choices.byte() % 12)
        {
        case 0:
            op->setActive((choices.byte() & 1) != 0);
            break;
        case 1:
        {
            // The remainder by 17 gives 0 to 16, so a count stays within the pointer arrays.
            const std::int32_t inputCount = choices.byte() % (kBlocks + 1);
            const std::int32_t outputCount = choices.byte() % (kBlocks + 1);
            // A byte of 0 gives -100 frames, 50 gives none and 255 gives 410, more than a block
            // holds.
            const std::int32_t frames = static_cast<std::int32_t>(choices.byte()) * 2 - 100;
            op->process(inputCount, inputs, outputCount, outputs, frames, nullptr);
            break;
        }
        case 2:
            op->noteOn(choices.int32(), choices.real());
            op->releaseNote();
            op->isFinished();
            break;
        case 3:
            op->reset();
            op->resetLevel();
            break;
        case 4:
            // count() gives -3 to 20, so negative and oversized port counts both occur.
            op->setPortCount(choices.byte() % 4, choices.count());
            op->canAddPorts(choices.byte() % 4);
            break;
        case 5:
            op->setInputScale(choices.count(), choices.real());
            op->setInputControlMap(choices.count(), choices.count());
            break;
        case 6:
            op->setRealValue(choices.count(), choices.real());
            op->setIntValue(choices.count(), choices.int32());
            break;
        case 7:
            // These three setters are called on the output kind alone; for other kinds the step
            // does nothing here.
            if (auto* output = dynamic_cast<VLOpOutput*>(op.get()))
            {
                output->setPreCompressionVolume(choices.real());
                output->setCompressorRollOff(choices.real());
                output->setCompressorThreshold(choices.real());
            }
            break;
        case 8:
        {
            std::uint8_t block[64];
            for (std::uint8_t& b : block)
                b = choices.byte();
            // applyAttributes is given no length, so a kind whose block is larger than these 64
            // bytes must be skipped.
            if (op->getAttributeBlockSize() <= static_cast<std::int32_t>(sizeof block))
                op->applyAttributes((choices.byte() & 1) != 0 ? block : nullptr);
            break;
        }
        case 9:
            readProxy(*op);
            break;
        case 10:
            // clone() runs before reset() deletes the old operator, so the copy is made from a
            // live one. Later steps then act on the copy.
            op.reset(static_cast<VLOperator*>(op->clone()));
            break;
        default:
            // Null takes the list away, so later steps also run without control values.
            op->setControlValues((choices.byte() & 1) != 0 ? &valuePointers : nullptr);
            break;
        }
        // The two indexes are drawn separately, so a value may be set and left unprocessed while
        // another is processed unchanged.
        values[choices.byte() % 4]->setValue(choices.real());
        values[choices.byte() % 4]->processValueChange();
    }
    // Reads and packs the operator in whatever state the script left it, even after no steps at
    // all.
    readProxy(*op);
    op->packOperator();
    return 0;
}
