// Loads arbitrary bytes as a stored layer patch ("ptch" chunk file) into a voice layer with
// every operator kind registered. A patch that loads renders a few blocks through the voice
// (a feedback route reads the previous block, the layer fades out over the last blocks), is
// written back and loads again to the same graph; one that does not load leaves the layer
// empty.
//
// Input: the bytes of the chunk file. Seeds: patches written by the voice (Input -> Output,
// and one with a feedback route).

#include "network/VLControlValue.h"
#include "engine/VLPolyPatch.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLDataBlock.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;
using velmora::test::require;
using velmora::test::writtenChunk;

namespace
{

constexpr std::int32_t kLayer = 1;
constexpr std::int32_t kFrames = kInternalBlockFrames;

struct Engine
{
    Engine()
    {
        registerOperatorKinds(attributes);
        for (VLControlValue& value : values)
        {
            value.setValue(0.5);
            value.processValueChange();
            pointers.append(&value);
        }
    }

    VLRenderEngineAttributes attributes;
    VLControlValue values[16];
    VLVector<VLControlValue*> pointers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    static Engine engine;
    VLPolyPatch voice(&engine.attributes);
    voice.setParameterValues(&engine.pointers);
    voice.setPitchValue(&engine.values[0]);
    voice.setActive(true);

    VLSmartPtr<VLObject> bytes(new VLDataBlock(data, static_cast<std::int32_t>(size)));
    const std::int32_t result = voice.loadLayer(bytes, kLayer);
    require(result == 1 || result == 14);
    if (result != 1)
    {
        require(!voice.isLayerLoaded(kLayer));
        return 0;
    }

    const std::int32_t output = voice.findOutputOperator(kLayer);
    const std::int32_t start = output >= 0 ? output : voice.getNodeCount(kLayer) - 1;
    voice.buildExecutionList(kLayer, start);
    voice.prepareLayer(kLayer);
    voice.setLayerRunning(kLayer, 0, true);
    voice.noteOn(60, 0.8);

    std::vector<double> channels[4];
    const double* inputs[2];
    double* outputs[2];
    for (std::int32_t c = 0; c < 4; ++c)
    {
        channels[c].resize(kFrames);
        for (std::int32_t f = 0; f < kFrames; ++f)
            channels[c][f] = c < 2 ? 0.4 * std::sin(0.05 * f * (c + 1)) : 0.0;
    }
    inputs[0] = channels[0].data();
    inputs[1] = channels[1].data();
    outputs[0] = channels[2].data();
    outputs[1] = channels[3].data();
    for (int block = 0; block < 4; ++block)
    {
        if (block == 2)
            voice.setLayerRunning(kLayer, 2, false);
        voice.render(2, inputs, 2, outputs, block == 1 ? 100 : kFrames);
    }
    require(voice.getLayerState(kLayer) == PS_STOPPED);
    voice.releaseNote();
    voice.isFinished();

    const VLSmartPtr<VLRiffPacker> written = voice.saveLayerPatch(kLayer);
    // A patch without operators loads as an empty layer, which writes no tree.
    require(written.isNull() == !voice.isLayerLoaded(kLayer));
    if (written.isNull())
        return 0;
    const std::vector<std::uint8_t> stored = writtenChunk(*written);
    VLPolyPatch again(&engine.attributes);
    VLSmartPtr<VLObject> storedBytes(
        new VLDataBlock(stored.data(), static_cast<std::int32_t>(stored.size())));
    require(again.loadLayer(storedBytes, 0) == 1);
    require(again.getNodeCount(0) == voice.getNodeCount(kLayer));
    require(again.getRouteCount(0) == voice.getRouteCount(kLayer));
    return 0;
}
