#pragma once

#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"
#include "network/VLControlValue.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlValueBank.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::routingtest
{

// The shared test helpers, under the names these tests know.
using test::AttrBytes;
using test::ControlValueBank;
using test::expectPortCountSteps;
using test::leafChunk;
using test::PortCountStep;
using test::portNameText;
using test::recordBytes;
using test::reparse;

/** Binds each input to its control ({input, control index} pairs) and hands the operator the
    bank's values. */
inline void bindInputs(VLOperator& op, ControlValueBank& controls,
                       std::initializer_list<std::pair<std::int32_t, std::int32_t>> bindings)
{
    for (const auto& [input, control] : bindings)
        op.setInputControlMap(input, control);
    op.setControlValues(controls.vector());
}

/** Builds "op  " chunks the way a stored patch holds them, or in older and damaged forms:
    children are written in the order clas, attr, guid, ver , evol, inpt, each only when set,
    and the chunk goes through the serialised byte form before it is handed out. */
class OperatorChunkBuilder
{
public:
    explicit OperatorChunkBuilder(std::int32_t typeId) : type(typeId) {}

    OperatorChunkBuilder& attr(std::vector<std::uint8_t> bytes)
    {
        attributes = std::move(bytes);
        return *this;
    }
    OperatorChunkBuilder& version(std::int32_t a, std::int32_t b, std::int32_t c)
    {
        VLVersionRecord record;
        record.majorNumber = a;
        record.minorNumber = b;
        record.revisionNumber = c;
        versionRecord = record;
        return *this;
    }
    OperatorChunkBuilder& objectId(std::int64_t id)
    {
        guid = id;
        return *this;
    }
    OperatorChunkBuilder& input(double scale, std::int32_t controlIndex)
    {
        inputs.emplace_back(scale, controlIndex);
        return *this;
    }
    OperatorChunkBuilder& evol(std::uint8_t flag)
    {
        evolFlag = flag;
        return *this;
    }

    VLSmartPtr<VLRiffPacker> build() const
    {
        VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
        std::uint8_t word[8];
        storeInt32LE(word, type);
        chunk->addChild(leafChunk(kChunkIdOperatorClass, word, 4));
        if (attributes)
            chunk->addChild(leafChunk(kChunkIdAttributes, attributes->data(),
                                      static_cast<std::int32_t>(attributes->size())));
        if (guid)
        {
            storeInt64LE(word, *guid);
            chunk->addChild(leafChunk(kChunkIdObjectId, word, 8));
        }
        if (versionRecord)
            chunk->addChild(versionRecord->toRiff());
        if (evolFlag)
            chunk->addChild(leafChunk(kChunkIdEvol, &*evolFlag, 1));
        if (!inputs.empty())
        {
            VLSmartPtr<VLRiffPacker> settings(new VLRiffPacker(kChunkIdInputs));
            for (const auto& [scale, map] : inputs)
            {
                storeDoubleLE(word, scale);
                settings->addChild(leafChunk(kChunkIdInputScale, word, 8));
                storeInt32LE(word, map);
                settings->addChild(leafChunk(kChunkIdControlMap, word, 4));
            }
            chunk->addChild(settings);
        }
        return reparse(chunk);
    }

private:
    std::int32_t type;
    std::optional<std::vector<std::uint8_t>> attributes;
    std::optional<std::int64_t> guid;
    std::optional<VLVersionRecord> versionRecord;
    std::optional<std::uint8_t> evolFlag;
    std::vector<std::pair<double, std::int32_t>> inputs;
};

/** The gains a ramp from g0 to g1 applies to the n samples of a block: g0 first, growing by
    (g1 - g0) / n after each sample by repeated addition; equal gains give g0 throughout. */
inline std::vector<double> rampGains(std::int32_t n, double g0, double g1)
{
    std::vector<double> gains(static_cast<std::size_t>(n), g0);
    if (g0 == g1)
        return gains;
    const double step = (g1 - g0) / n;
    double g = g0;
    for (double& gain : gains)
    {
        gain = g;
        g += step;
    }
    return gains;
}

} // namespace velmora::routingtest
