#pragma once

// Chunk trees and stored records as bytes, for the tests that write, read and craft operator
// chunks: serialise and parse, leaf chunks, little-endian records, an operator's "attr"
// payload, a save-and-load through a registry, and port names as text; also the checks
// several operator kinds' tests share (identity, refused setters, parameter tables, fixed
// ports, a two-centre choice, port-count tables).

#include "foundation/VLException.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOperatorRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{

/** The bytes of a chunk tree as written to a file (no checksums); the test fails when the
    tree cannot be written. */
inline std::vector<std::uint8_t> serialise(const VLSmartPtr<VLRiffPacker>& chunk)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chunk->chunkSize()));
    EXPECT_TRUE(chunk->writeChunk(bytes.data(), false));
    return bytes;
}

/** The chunk tree read from bytes without checksums (invalid for damaged bytes). */
inline VLSmartPtr<VLRiffPacker> parse(const std::vector<std::uint8_t>& bytes)
{
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), false));
}

/** The chunk tree written to bytes and read back, as a stored patch hands it over. */
inline VLSmartPtr<VLRiffPacker> reparse(const VLSmartPtr<VLRiffPacker>& chunk)
{
    return parse(serialise(chunk));
}

/** A chunk without children holding `length` bytes. */
inline VLSmartPtr<VLRiffPacker> leafChunk(std::int32_t id, const void* bytes, std::int32_t length)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, length));
}

inline VLSmartPtr<VLRiffPacker> leafChunk(std::int32_t id, const std::vector<std::uint8_t>& payload)
{
    return leafChunk(id, payload.data(), static_cast<std::int32_t>(payload.size()));
}

/** The bytes of a plain record, for "attr" payloads. */
template <class Record> std::vector<std::uint8_t> recordBytes(const Record& record)
{
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

inline std::vector<std::uint8_t> int32Bytes(std::int32_t value)
{
    std::vector<std::uint8_t> bytes(4);
    storeInt32LE(bytes.data(), value);
    return bytes;
}

inline std::vector<std::uint8_t> doubleBytes(double value)
{
    std::vector<std::uint8_t> bytes(8);
    storeDoubleLE(bytes.data(), value);
    return bytes;
}

/** A stored record built field by field, little-endian. */
struct AttrBytes
{
    std::vector<std::uint8_t> bytes;

    AttrBytes& i32(std::int32_t v)
    {
        std::uint8_t b[4];
        storeInt32LE(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    AttrBytes& u32(std::uint32_t v) { return i32(static_cast<std::int32_t>(v)); }
    AttrBytes& f64(double v)
    {
        std::uint8_t b[8];
        storeDoubleLE(b, v);
        bytes.insert(bytes.end(), b, b + 8);
        return *this;
    }
    AttrBytes& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
};

/** The "attr" payload of the operator's own chunk; empty when it has none. */
inline std::vector<std::uint8_t> attrPayload(VLOperator& op)
{
    VLSmartPtr<VLRiffPacker> attr = op.packOperator()->findChild(kChunkIdAttributes);
    if (attr.isNull() || attr->getPayloadLength() == 0)
        return {};
    return std::vector<std::uint8_t>(attr->getPayload(),
                                     attr->getPayload() + attr->getPayloadLength());
}

/** Engine attributes with every operator kind registered, for loading chunks. */
class RegisteredAttributes : public VLRenderEngineAttributes
{
public:
    RegisteredAttributes() { registerOperatorKinds(*this); }
};

/** The operator the registry of `attributes` makes from the operator's own chunk written and
    read back as bytes (owned by the caller; null when the registry makes none). */
inline std::unique_ptr<VLOperator> reload(VLRenderEngineAttributes& attributes, VLOperator& op)
{
    return std::unique_ptr<VLOperator>(attributes.createOperator(reparse(op.packOperator())));
}

/** The text of a port name, or "<none>" for an empty pointer. */
inline std::string portNameText(const VLSmartPtr<VLString>& name)
{
    if (name.isNull())
        return "<none>";
    return name->cStr() != nullptr ? name->cStr() : "<no buffer>";
}

inline std::string portNameText(const VLOperator& op, std::int32_t direction, std::int32_t index)
{
    return portNameText(op.getPortName(direction, index));
}

/** Checks the ports of a kind whose names are fixed: on each side the port count and every
    name in order, and no name at -1, just past the list or in another direction. */
inline void expectFixedPorts(const VLOperator& op, const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs)
{
    for (const auto& [direction, names] :
         {std::pair{VLNetNode::kInputPort, inputs}, std::pair{VLNetNode::kOutputPort, outputs}})
    {
        const auto count = static_cast<std::int32_t>(names.size());
        EXPECT_EQ(op.getPortCount(direction), count) << "direction " << direction;
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(portNameText(op, direction, i), names[i]) << direction << " " << i;
        EXPECT_EQ(portNameText(op, direction, count), "<none>") << direction;
        EXPECT_EQ(portNameText(op, direction, -1), "<none>") << direction;
    }
    for (std::int32_t direction : {0, 3})
        EXPECT_EQ(portNameText(op, direction, 0), "<none>") << "direction " << direction;
}

/** Checks what an operator says of its kind: type id, class name (and isClass), short name,
    description and attribute block size, against the expected identity. */
inline void expectKindIdentity(const VLOperator& op, const VLOperatorKindInfo& expected)
{
    EXPECT_EQ(op.getTypeId(), expected.typeId);
    EXPECT_STREQ(op.getClassName(), expected.className);
    EXPECT_TRUE(op.isClass(expected.className));
    EXPECT_STREQ(op.getShortName(), expected.shortName);
    EXPECT_STREQ(op.getDescription(), expected.description);
    EXPECT_EQ(op.getAttributeBlockSize(), expected.attrSize);
}

/** Every setter of another type than `type` (and of a parameter that does not exist) answers
    kResultBadParameter and leaves the operator's chunk as it was. */
inline void expectForeignSettersRefused(VLOperator& op, std::int32_t parameter,
                                        VLParameterType type)
{
    const std::vector<std::uint8_t> before = serialise(op.packOperator());
    const double items[4] = {0.25, 0.5, 0.75, 1.0};
    if (type != VLParameterType::real)
    {
        EXPECT_EQ(op.setRealValue(parameter, 0.5), kResultBadParameter);
    }
    if (type != VLParameterType::integer)
    {
        EXPECT_EQ(op.setIntValue(parameter, 1), kResultBadParameter);
    }
    if (type != VLParameterType::choice)
    {
        EXPECT_EQ(op.setChoiceIndex(parameter, 0), kResultBadParameter);
    }
    if (type != VLParameterType::boolean)
    {
        EXPECT_EQ(op.setBoolValue(parameter, true), kResultBadParameter);
    }
    if (type != VLParameterType::valueList)
    {
        EXPECT_EQ(op.setValueList(parameter, 2, items), kResultBadParameter);
    }
    if (type != VLParameterType::breakpoints)
    {
        EXPECT_EQ(op.setBreakpoints(parameter, 2, items), kResultBadParameter);
    }
    EXPECT_EQ(serialise(op.packOperator()), before);
}

/** The refusals for every parameter of the operator and for the indices -1 and count. */
inline void expectParameterRefusals(VLOperator& op)
{
    expectForeignSettersRefused(op, -1, VLParameterType::none);
    expectForeignSettersRefused(op, op.getParameterCount(), VLParameterType::none);
    for (std::int32_t p = 0; p < op.getParameterCount(); ++p)
        expectForeignSettersRefused(op, p, op.getParameterType(p));
}

/** One parameter as the user interface reads it. Ranges: {minimum, width}. */
struct ParameterRow
{
    const char* name;
    const char* description;
    VLParameterType type;
    double realMinimum = 0.0;
    double realWidth = 0.0;
    std::int64_t intMinimum = 0;
    std::int64_t intWidth = 0;
    std::vector<std::string> choices = {};
};

/** Checks the count, every row (name, description, type, ranges, choice names and values
    k + 1), and that the indices -1 and count are no parameters. */
inline void expectParameterTable(VLOperator& op, const std::vector<ParameterRow>& rows)
{
    ASSERT_EQ(op.getParameterCount(), static_cast<std::int32_t>(rows.size()));
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(rows.size()); ++p)
    {
        const ParameterRow& row = rows[static_cast<std::size_t>(p)];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(op.getParameterName(p), row.name);
        EXPECT_STREQ(op.getParameterDescription(p), row.description);
        EXPECT_EQ(op.getParameterType(p), row.type);
        if (row.type == VLParameterType::real)
        {
            EXPECT_EQ(op.getRealRange(p).getMinimum(), row.realMinimum);
            EXPECT_EQ(op.getRealRange(p).getWidth(), row.realWidth);
        }
        if (row.type == VLParameterType::integer)
        {
            EXPECT_EQ(op.getIntRange(p).getMinimum(), row.intMinimum);
            EXPECT_EQ(op.getIntRange(p).getWidth(), row.intWidth);
        }
        if (row.type == VLParameterType::choice)
        {
            const std::int32_t count = static_cast<std::int32_t>(row.choices.size());
            ASSERT_EQ(op.getChoiceCount(p), count);
            for (std::int32_t k = 0; k < count; ++k)
            {
                EXPECT_STREQ(op.getChoiceName(p, k),
                             row.choices[static_cast<std::size_t>(k)].c_str());
                EXPECT_EQ(op.getChoiceValue(p, k), k + 1);
            }
            EXPECT_EQ(op.getChoiceName(p, count), nullptr);
            EXPECT_EQ(op.getChoiceName(p, -1), nullptr);
        }
    }
    for (std::int32_t p : {-1, static_cast<std::int32_t>(rows.size())})
    {
        EXPECT_EQ(op.getParameterName(p), nullptr);
        EXPECT_EQ(op.getParameterDescription(p), nullptr);
        EXPECT_EQ(op.getParameterType(p), VLParameterType::none);
    }
}

/** Checks that none of the operator's parameters has one of the given types. */
inline void expectNoParameterOfTypes(VLOperator& op, std::initializer_list<VLParameterType> types)
{
    for (std::int32_t p = 0; p < op.getParameterCount(); ++p)
        for (VLParameterType type : types)
            EXPECT_NE(op.getParameterType(p), type) << "parameter " << p;
}

/** Checks parameter 0 of a kind whose only parameter is a choice between two centres, valued
    1 and 2: its name, description, both choice names, and nothing past the second choice. */
inline void expectTwoCentreChoice(VLOperator& op, const char* name, const char* description,
                                  const char* first, const char* second)
{
    ASSERT_EQ(op.getParameterCount(), 1);
    EXPECT_STREQ(op.getParameterName(0), name);
    EXPECT_STREQ(op.getParameterDescription(0), description);
    EXPECT_EQ(op.getParameterType(0), VLParameterType::choice);
    EXPECT_EQ(op.getChoiceCount(0), 2);
    EXPECT_STREQ(op.getChoiceName(0, 0), first);
    EXPECT_STREQ(op.getChoiceName(0, 1), second);
    EXPECT_EQ(op.getChoiceName(0, 2), nullptr);
    EXPECT_EQ(op.getChoiceValue(0, 0), 1);
    EXPECT_EQ(op.getChoiceValue(0, 1), 2);
    EXPECT_EQ(op.getChoiceValue(0, 2), 0);
}

/** One setPortCount call of a table: the direction and count asked for, whether the kind
    takes it, and the input count afterwards. */
struct PortCountStep
{
    std::int32_t direction;
    std::int32_t count;
    bool taken;
    std::int32_t inputsAfter;
};

/** Makes each step's setPortCount call in order and checks the answer, the input count after
    it, that the output count stays `outputs`, and whatever `alsoCheck(step)` adds. */
template <typename Check>
void expectPortCountSteps(VLOperator& op, const std::vector<PortCountStep>& steps,
                          std::int32_t outputs, Check&& alsoCheck)
{
    for (const PortCountStep& s : steps)
    {
        SCOPED_TRACE(testing::Message()
                     << "setPortCount(" << s.direction << ", " << s.count << ")");
        EXPECT_EQ(op.setPortCount(s.direction, s.count), s.taken);
        EXPECT_EQ(op.getPortCount(1), s.inputsAfter);
        EXPECT_EQ(op.getPortCount(2), outputs);
        alsoCheck(s);
    }
}

} // namespace velmora::test
