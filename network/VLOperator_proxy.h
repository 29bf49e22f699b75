#pragma once

#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"
#include "network/VLNetNode.h"
#include "network/VLOperator.h"

#include <cstdint>

namespace velmora
{

/** A read-only snapshot of an operator for the user interface: a graph node that carries the
    operator's whole description and settings (type id, ports and their names, per-input
    scales, bindings and flags, every parameter's name, description, type, ranges, choices and
    values, and a copy of the attribute block) and no signal processing at all.

    The engine makes one per operator of a layer, gives it the operator's object id (setId)
    and records each route into it with setInputSource; afterwards nothing changes it. The
    proxy keeps no reference to the operator: every text is copied, breakpoints, value lists
    and the attribute block are owned copies.

    Texts the operator answers with null (a name, a description, a choice name, a port name)
    are kept as empty strings, so every name the proxy hands out has text.

    Per-parameter reads of an index outside 0 .. getParameterCount() - 1 answer the neutral
    values of VLOperator (0, 0.0, false, null, an empty range, -1 choices), except getIntRange,
    which answers {-1, 0}.

    As a node it reports the class name "VLNetNode", and its clone is a plain VLNetNode copy
    (ports, scales and bindings, no description).

    Threads: built on the thread that loads or clears a layer, from an operator the audio
    thread may be rendering (the snapshot calls only getters of settings and descriptions);
    afterwards read by the message thread without a lock. */
class VLOperator_proxy : public VLNetNode
{
public:
    /** A snapshot of the operator (nothing for null: no ports, no parameters, type id 0). */
    explicit VLOperator_proxy(VLOperator* op);
    VLOperator_proxy(const VLOperator_proxy&) = delete;
    VLOperator_proxy& operator=(const VLOperator_proxy&) = delete;
    /** Frees the copies. */
    ~VLOperator_proxy() override;

    // VLObject / VLNetNode

    /** The operator's type id. */
    std::int32_t getTypeId() const override;
    /** The copy of the operator's attribute block; null when it had none. */
    void* getAttributeBlock() override;
    /** The copy's size in bytes (0 when there is none). */
    std::int32_t getAttributeBlockSize() const override;
    /** A new reference to the name of input (1) or output (2) port `index`; an empty pointer
        for an index outside the stored names or another direction. */
    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override;

    /** Records that `input` is fed by output `sourceOutput` of the node with object id
        `sourceNodeId`; both source vectors grow to input + 1 entries first (new entries 0 and
        -1). False, and nothing stored, for a negative input or one of kMaxPortCount or more,
        which no route can reach. */
    bool setInputSource(std::int32_t input, std::int64_t sourceNodeId, std::int32_t sourceOutput);
    /** Object id of the node feeding the input; 0 when none was recorded. */
    std::int64_t getInputSourceNode(std::int32_t input) const;
    /** Output of that node; -1 when none was recorded. */
    std::int32_t getInputSourceOutput(std::int32_t input) const;
    /** Number of entries of the source vectors. */
    std::int32_t getInputSourceCount() const { return inputSourceNodes.size(); }

    // The copied description

    /** The operator's short name and description (never null). */
    VLSmartPtr<VLString> getShortName() const { return shortName; }
    VLSmartPtr<VLString> getDescription() const { return description; }
    /** The operator's canAddPorts for direction 1 or 2; false for another direction. */
    bool canAddPorts(std::int32_t direction) const;
    /** The operator's getInputFlag for the input; false outside the inputs. */
    bool getInputFlag(std::int32_t input) const;

    std::int32_t getParameterCount() const { return parameterCount; }
    VLSmartPtr<VLString> getParameterName(std::int32_t parameter) const;
    VLSmartPtr<VLString> getParameterDescription(std::int32_t parameter) const;
    VLParameterType getParameterType(std::int32_t parameter) const;
    VLIRange getIntRange(std::int32_t parameter) const;
    VLFRange getRealRange(std::int32_t parameter) const;
    /** The operator's answer, -1 included. */
    std::int32_t getChoiceCount(std::int32_t parameter) const;
    /** Value and name of choice k; 0 and an empty pointer outside the stored choices. */
    std::int64_t getChoiceValue(std::int32_t parameter, std::int32_t choice) const;
    VLSmartPtr<VLString> getChoiceName(std::int32_t parameter, std::int32_t choice) const;
    std::int32_t getIntValue(std::int32_t parameter) const;
    double getRealValue(std::int32_t parameter) const;
    std::uint32_t getChoiceIndex(std::int32_t parameter) const;
    bool getBoolValue(std::int32_t parameter) const;
    /** The point count, with `points` (may be null) set to the copied (x, y) pairs; 0 and
        null when there are none. */
    std::int32_t getBreakpoints(std::int32_t parameter, const double** points) const;
    /** The value count, with `values` set to the copied values; 0 and null when none. */
    std::uint32_t getValueList(std::int32_t parameter, const double** values) const;

private:
    /** Copies everything above from the operator; the constructor's only step. */
    void takeSnapshot(VLOperator* op);
    void snapshotParameter(VLOperator& op, std::int32_t parameter);
    bool isParameter(std::int32_t parameter) const
    {
        return parameter >= 0 && parameter < parameterCount;
    }

    std::int32_t typeId = 0;
    VLSmartPtr<VLString> shortName;
    VLSmartPtr<VLString> description;
    std::int32_t parameterCount = 0;
    bool canAddInputs = false;
    bool canAddOutputs = false;
    VLVector<VLSmartPtr<VLString>> inputNames;
    VLVector<VLSmartPtr<VLString>> outputNames;
    VLVector<std::uint8_t> inputFlags;
    VLVector<std::int64_t> inputSourceNodes;
    VLVector<std::int32_t> inputSourceOutputs;
    VLVector<VLSmartPtr<VLString>> parameterNames;
    VLVector<VLSmartPtr<VLString>> parameterDescriptions;
    VLVector<VLParameterType> parameterTypes;
    VLVector<VLIRange> intRanges;
    VLVector<VLFRange> realRanges;
    VLVector<std::int32_t> choiceCounts;
    VLVector<VLVector<std::int64_t>*> choiceValues;
    VLVector<VLVector<VLSmartPtr<VLString>>*> choiceNames;
    VLVector<std::int32_t> intValues;
    VLVector<double> realValues;
    VLVector<std::uint32_t> choiceIndices;
    VLVector<std::int32_t> breakpointCounts;
    VLVector<double*> breakpointData;
    VLVector<std::uint8_t> boolValues;
    VLVector<double*> valueListData;
    VLVector<std::uint32_t> valueListCounts;
    std::uint8_t* attributeCopy = nullptr;
    std::int32_t attributeSize = 0;
};

} // namespace velmora
