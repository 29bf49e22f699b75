/*
 * Implements what the operator kinds share: loading and packing a chunk, answering parameter
 * questions from a static table, and feeding finished blocks to taps. A parameter access looks up
 * its table entry, turns the entry's offset into a place in the kind's attribute block, and reads
 * or writes the bytes there; a successful write then runs applyAttributes. Taps live in per-port
 * lists that editing threads and the audio thread share under one guard, with an entry count that
 * lets process skip the guard when nothing listens. A kind has to adopt its table before the
 * parameter and port name calls give anything but neutral answers.
 */
#include "network/VLOperator.h"

#include "dsp/VLPcmAnalyzer.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"

#include <cstring>

namespace velmora
{

namespace
{

constexpr std::int32_t kInputs = VLNetNode::kInputPort;
constexpr std::int32_t kOutputs = VLNetNode::kOutputPort;

VLSmartPtr<VLRiffPacker> makeLeaf(std::int32_t id, const void* bytes, std::int32_t length)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, length));
}

/** Entry k of a per-port list of ports, or null past its end. */
template <class T> const VLVector<T>* portEntry(const VLVector<VLVector<T>>& table, std::int32_t k)
{
    return table.itemPointer(k);
}

/** The table of a bare VLOperator: no parameters, no ports. */
const VLOperatorTable kNoTable;

} // namespace

// The table starts at an empty one rather than null, so the parameter calls can use it without a
// null test.
VLOperator::VLOperator(VLRenderEngineAttributes* ownerAttributes)
    : table(&kNoTable), owner(ownerAttributes)
{
    inputLevelTaps.functions.autoExtend = true;
    inputLevelTaps.contexts.autoExtend = true;
    outputLevelTaps.functions.autoExtend = true;
    outputLevelTaps.contexts.autoExtend = true;
}

// This runs before the kind's own part is constructed, so no attribute block can be filled here;
// only data held by the base and the node is read.
VLOperator::VLOperator(VLRenderEngineAttributes* ownerAttributes, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(ownerAttributes)
{
    if (!chunk.isNull())
        readChunk(*chunk);
    chunk.release();
}

// The owner, the table and the control value vector are shared with the other operator, since only
// their pointers are copied. The guard is not copied: the new operator starts with a free one.
VLOperator::VLOperator(const VLOperator& other)
    : VLNetNode(other), table(other.table), owner(other.owner), evolFlag(other.evolFlag),
      releasedFlag(other.releasedFlag), controlValues(other.controlValues),
      tapsEnabled(other.areTapsEnabled())
{
    // The copy constructor does not pass through the ordinary constructor, so the vectors get
    // their autoExtend setting here again.
    for (LevelTaps* taps : {&inputLevelTaps, &outputLevelTaps})
    {
        taps->functions.autoExtend = true;
        taps->contexts.autoExtend = true;
    }
    inputLevelTaps.functions.copyFrom(other.inputLevelTaps.functions);
    inputLevelTaps.contexts.copyFrom(other.inputLevelTaps.contexts);
    outputLevelTaps.functions.copyFrom(other.outputLevelTaps.functions);
    outputLevelTaps.contexts.copyFrom(other.outputLevelTaps.contexts);
    for (std::int32_t k = 0; k < kMaxOperatorPorts; ++k)
    {
        outputListeners[k].copyFrom(other.outputListeners[k]);
        inputListeners[k].copyFrom(other.inputListeners[k]);
    }
    // Counted from what was copied: the copy holds these entries whatever the other holds now.
    std::int32_t entries = 0;
    // Two functions on input 0, one on output 1 and one block listener give a count of 4. A count
    // that came out 0 would keep process from ever calling the copied taps.
    for (const LevelTaps* taps : {&inputLevelTaps, &outputLevelTaps})
        for (const VLVector<VLLevelTapFunction>& functions : taps->functions)
            entries += functions.size();
    for (std::int32_t k = 0; k < kMaxOperatorPorts; ++k)
        entries += outputListeners[k].size() + inputListeners[k].size();
    tapEntryCount.store(entries, std::memory_order_release);
}

VLOperator::~VLOperator() = default;

void VLOperator::readChunk(const VLRiffPacker& chunk)
{
    // A payload shorter than 8 bytes is not read, and the operator then keeps the id it got at
    // construction.
    VLSmartPtr<VLRiffPacker> guid = chunk.findChild(kChunkIdObjectId);
    if (!guid.isNull() && guid->getPayloadLength() >= 8)
        setId(loadInt64LE(guid->getPayload()));

    VLSmartPtr<VLRiffPacker> evol = chunk.findChild(kChunkIdEvol);
    if (!evol.isNull() && evol->getPayloadLength() >= 1)
        evolFlag = evol->getPayload()[0];

    VLSmartPtr<VLRiffPacker> inputs = chunk.findChild(kChunkIdInputs);
    // Nothing may be added below this return that has to run for a chunk without an inputs form.
    if (inputs.isNull())
        return;
    // Scales and bindings are matched by their own counts, not by their interleaving.
    std::int32_t scaleIndex = 0;
    std::int32_t mapIndex = 0;
    for (std::int32_t c = 0; c < inputs->childCount(); ++c)
    {
        VLSmartPtr<VLRiffPacker> child = inputs->childAt(c);
        if (child->getChunkId() == kChunkIdInputScale)
        {
            // A scale that is too short is skipped but still counted, so the ones after it keep
            // their inputs. With lengths 8, 4 and 8, inputs 0 and 2 get a value and input 1 keeps
            // its default.
            if (child->getPayloadLength() >= 8)
                setInputScale(scaleIndex, loadDoubleLE(child->getPayload()));
            ++scaleIndex;
        }
        else if (child->getChunkId() == kChunkIdControlMap)
        {
            if (child->getPayloadLength() >= 4)
                setInputControlMap(mapIndex, loadInt32LE(child->getPayload()));
            ++mapIndex;
        }
    }
}

const char* VLOperator::getClassName() const
{
    return "VLOperator";
}

std::int32_t VLOperator::getTypeId() const
{
    return 0;
}

// The released flag is cleared on deactivation as well as activation, so an operator that is
// started again does not begin as already released.
void VLOperator::setActive(bool active)
{
    VLNetNode::setActive(active);
    releasedFlag = 0;
}

VLSmartPtr<VLString> VLOperator::getPortName(std::int32_t direction, std::int32_t index) const
{
    // For an unknown direction the count stays 0, so the range test below refuses every index and
    // the null names are never read.
    const char* const* names = nullptr;
    std::int32_t count = 0;
    if (direction == kInputs)
    {
        names = table->inputNames;
        count = table->inputCount;
    }
    else if (direction == kOutputs)
    {
        names = table->outputNames;
        count = table->outputCount;
    }
    if (index < 0 || index >= count)
        return VLSmartPtr<VLString>();
    return makePortName(names[index]);
}

bool VLOperator::setPortCount(std::int32_t, std::int32_t)
{
    return false;
}

// Calls the node's version by its qualified name. A plain call would be virtual and reach the
// refusal above, or come back without end to a kind's override that calls this method.
bool VLOperator::setOperatorPortCount(std::int32_t direction, std::int32_t count)
{
    if (count < 0 || count > kMaxOperatorPorts)
        return false;
    return VLNetNode::setPortCount(direction, count);
}

void VLOperator::setOperatorTable(const VLOperatorTable& kindTable)
{
    table = &kindTable;
    // A side for which the table names no ports is left as it is, not set to 0.
    if (kindTable.inputCount > 0)
        setOperatorPortCount(kInputs, kindTable.inputCount);
    if (kindTable.outputCount > 0)
        setOperatorPortCount(kOutputs, kindTable.outputCount);
}

const char* VLOperator::getShortName() const
{
    return "base-operator";
}

const char* VLOperator::getDescription() const
{
    return "no description";
}

void VLOperator::applyAttributes(const void*) {}

// Reached from process only when taps are enabled and the entry count is not 0.
void VLOperator::dispatchTaps(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs,
                              std::int32_t frames)
{
    // One try without waiting: if an editing thread holds the guard, this block's taps are dropped
    // and rendering goes on.
    if (!tryEnterSpinLock(tapGuard))
        return;
    // A null array counts as a side without ports, so the other side is still served. The guard
    // stays taken while the callbacks of both sides run, which is why a tap that adds or removes
    // taps would wait for itself.
    dispatchSide(inputs != nullptr ? inputCount : 0, inputs, frames, inputLevelTaps,
                 inputListeners);
    dispatchSide(outputs != nullptr ? outputCount : 0, outputs, frames, outputLevelTaps,
                 outputListeners);
    releaseSpinLock(&tapGuard);
}

// Calls the level taps of each port first, then its block listeners, both in the order they were
// added.
void VLOperator::dispatchSide(std::int32_t count, const double* const* blocks, std::int32_t frames,
                              const LevelTaps& levelTaps, const ListenerList* listeners) const
{
    const std::int64_t id = getId();
    // The limit keeps frames * 8 inside an int32: 0x0FFFFFFF frames give 2147483640 bytes, just
    // below the largest value. A block of 256 frames gives 2048; a count outside the limits gives
    // 0.
    const std::int32_t byteCount = frames > 0 && frames <= 0x0FFFFFFF ? frames * 8 : 0;
    for (std::int32_t port = 0; port < count; ++port)
    {
        const double* block = blocks[port];
        const VLVector<VLLevelTapFunction>* functions = portEntry(levelTaps.functions, port);
        if (functions != nullptr && !functions->isEmpty())
        {
            // The peak needs a pass over the whole block, so it is taken once per port and shared
            // by all its level taps. A null block counts as silent, with peak 0.0.
            const double peak = block != nullptr ? VLPcmAnalyzer::peakLevel(block, frames) : 0.0;
            const VLVector<void*>* contexts = portEntry(levelTaps.contexts, port);
            for (std::int32_t k = 0; k < functions->size(); ++k)
            {
                // The function and its context are matched by position k in two separate vectors,
                // so adding and removing must always change both alike.
                const VLLevelTapFunction function = *functions->itemPointer(k);
                void* const* context = contexts != nullptr ? contexts->itemPointer(k) : nullptr;
                if (function != nullptr)
                    function(context != nullptr ? *context : nullptr, id, &peak, 0);
            }
        }
        // Continues instead of ending the loop, because level taps may sit on ports from 16 up
        // while the listener arrays end at 15. The count can be a channel count, so it is not
        // bound by the port limit.
        if (port >= kMaxOperatorPorts)
            continue;
        for (const ListenerList::Node* node = listeners[port].firstNode(); node != nullptr;
             node = node->next)
        {
            if (node->value.function != nullptr)
                node->value.function(node->value.context, id, nullptr, nullptr, block, byteCount);
        }
    }
}

// Only the pointer is kept, so the vector has to outlive its use through controlValueAt.
void VLOperator::setControlValues(VLVector<VLControlValue*>* values)
{
    controlValues = values;
}

void VLOperator::noteOn(std::int32_t, double) {}

void VLOperator::setPitchBendSource(VLControlValue*) {}

void VLOperator::resetLevel() {}

void VLOperator::releaseNote()
{
    releasedFlag = 1;
}

// The base takes no account of the released flag, so a kind that must sound on after its note is
// released has to override this.
bool VLOperator::isFinished()
{
    return true;
}

// Writes the form that readChunk and the kind's loading constructor take apart again. The type id
// and the attribute block come through virtual calls, so a kind gets its own data packed without
// overriding this.
VLSmartPtr<VLRiffPacker> VLOperator::packOperator()
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));

    std::uint8_t word[8];
    storeInt32LE(word, getTypeId());
    chunk->addChild(makeLeaf(kChunkIdOperatorClass, word, 4));

    const std::int32_t attrSize = getAttributeBlockSize();
    const void* attributes = getAttributeBlock();
    // Without an attribute block the child is still written, with length 0 whatever size is
    // reported.
    chunk->addChild(makeLeaf(kChunkIdAttributes, attributes, attributes != nullptr ? attrSize : 0));

    storeInt64LE(word, getId());
    chunk->addChild(makeLeaf(kChunkIdObjectId, word, 8));

    chunk->addChild(VLVersionRecord().toRiff());

    VLSmartPtr<VLRiffPacker> inputs(new VLRiffPacker(kChunkIdInputs));
    const std::int32_t inputCount = getPortCount(kInputs);
    // Each input writes one scale and one control map in port order. The reader finds the input by
    // counting each sort of child, so leaving one out would shift the values of all later inputs.
    for (std::int32_t i = 0; i < inputCount; ++i)
    {
        storeDoubleLE(word, getInputScale(i));
        inputs->addChild(makeLeaf(kChunkIdInputScale, word, 8));
        storeInt32LE(word, getInputControlMap(i));
        inputs->addChild(makeLeaf(kChunkIdControlMap, word, 4));
    }
    chunk->addChild(inputs);
    return chunk;
}

std::int32_t VLOperator::getParameterCount()
{
    return table->parameterCount;
}

bool VLOperator::canAddPorts(std::int32_t)
{
    return false;
}

const char* VLOperator::getParameterName(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter);
    return entry != nullptr ? entry->name : nullptr;
}

const char* VLOperator::getParameterDescription(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter);
    return entry != nullptr ? entry->description : nullptr;
}

VLParameterType VLOperator::getParameterType(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter);
    return entry != nullptr ? entry->type : VLParameterType::none;
}

VLIRange VLOperator::getIntRange(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::integer);
    // The answer for a parameter without an integer entry comes from the table, so each kind can
    // have its own.
    return entry != nullptr ? entry->intRange : table->noIntRange;
}

VLFRange VLOperator::getRealRange(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::real);
    return entry != nullptr ? entry->realRange : VLFRange();
}

bool VLOperator::hasParameterHint(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter);
    return entry != nullptr && entry->hasHint;
}

// A real hint may also be -1.0; hasParameterHint tells that case from a missing hint.
double VLOperator::getParameterHint(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter);
    return entry != nullptr && entry->hasHint ? entry->hint : -1.0;
}

std::int32_t VLOperator::getChoiceCount(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::choice);
    return entry != nullptr ? entry->choiceCount : table->noChoiceCount;
}

// Maps a choice's position to the value stored for it. The two differ as a rule: with values 4, 8
// and 16, choice 1 has value 8. An answer of 0 can be a real value or a refusal.
std::int32_t VLOperator::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::choice);
    if (entry == nullptr || choice < 0 || choice >= entry->choiceCount)
        return 0;
    return entry->choices[choice].value;
}

const char* VLOperator::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::choice);
    if (entry == nullptr || choice < 0 || choice >= entry->choiceCount)
        return nullptr;
    return entry->choices[choice].name;
}

// The one place that turns a table entry into an address. Every getter and setter here passes
// through it, so a null entry, a missing block and a field that does not fit all end in the same
// null.
std::uint8_t* VLOperator::fieldOf(const VLParameterEntry* entry, std::size_t size)
{
    if (entry == nullptr || !entry->holdsField())
        return nullptr;
    auto* block = static_cast<std::uint8_t*>(getAttributeBlock());
    const std::int32_t blockSize = getAttributeBlockSize();
    // A negative size is ruled out before the cast, which would turn it into a huge one. An 8-byte
    // field at offset 8 just fits a 16-byte block, while at offset 12 it would end at 20 and is
    // refused.
    if (block == nullptr || blockSize < 0 ||
        static_cast<std::size_t>(entry->offset) + size > static_cast<std::size_t>(blockSize))
        return nullptr;
    return block + entry->offset;
}

// Does not check the value itself: setters must have tested its range before they call this.
std::int32_t VLOperator::storeField(const VLParameterEntry* entry, const void* value,
                                    std::size_t size)
{
    std::uint8_t* field = fieldOf(entry, size);
    if (field == nullptr)
        return kResultBadParameter;
    std::memcpy(field, value, size);
    // The record handed over is the attribute block itself, so an override that copies the record
    // must cope with source and destination being the same.
    applyAttributes(getAttributeBlock());
    return kResultSuccess;
}

namespace
{
/** The int32 at `field`, or `otherwise` for a null field. */
std::int32_t loadInt32(const std::uint8_t* field, std::int32_t otherwise)
{
    std::int32_t value = otherwise;
    if (field != nullptr)
        std::memcpy(&value, field, sizeof value);
    return value;
}
} // namespace

std::int32_t VLOperator::getIntValue(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::integer);
    // A missing entry passes through fieldOf as null and ends as the table's neutral value.
    return loadInt32(fieldOf(entry, sizeof(std::int32_t)), table->noIntValue);
}

double VLOperator::getRealValue(std::int32_t parameter)
{
    const std::uint8_t* field =
        fieldOf(table->find(parameter, VLParameterType::real), sizeof(double));
    // Bytes are copied rather than read through a cast pointer, so the field needs no particular
    // alignment.
    double value = 0.0;
    if (field != nullptr)
        std::memcpy(&value, field, sizeof value);
    return value;
}

std::int32_t VLOperator::getChoiceIndex(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::choice);
    const std::uint8_t* field = fieldOf(entry, sizeof(std::int32_t));
    // A non-null field implies a non-null entry, which is why the loop below uses entry without
    // another test.
    if (field == nullptr)
        return 0;
    // A stored value no choice has (older or foreign blocks) shows as the first choice.
    const std::int32_t stored = loadInt32(field, 0);
    for (std::int32_t c = 0; c < entry->choiceCount; ++c)
    {
        // Searches by stored value and answers the position: with values 4, 8 and 16, a stored 8
        // gives 1. If two choices share a value, the first one is reported.
        if (entry->choices[c].value == stored)
            return c;
    }
    return 0;
}

std::int32_t VLOperator::getBreakpoints(std::int32_t, const double** points)
{
    // The caller's pointer is overwritten even though there are no points, so it cannot keep an
    // address from an earlier call.
    if (points != nullptr)
        *points = nullptr;
    return 0;
}

std::int32_t VLOperator::getValueList(std::int32_t, const double** values)
{
    if (values != nullptr)
        *values = nullptr;
    return 0;
}

bool VLOperator::getBoolValue(std::int32_t parameter)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::boolean);
    // Any nonzero stored value reads as true, although setBoolValue writes only 0 or 1.
    return loadInt32(fieldOf(entry, sizeof(std::int32_t)), 0) != 0;
}

std::int32_t VLOperator::setIntValue(std::int32_t parameter, std::int32_t value)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::integer);
    // The upper end is excluded: a range with minimum 0 and width 10 takes 0 to 9 and refuses 10.
    // A refused value is not clamped, and the block stays unchanged.
    if (entry == nullptr || !inHalfOpenRange(entry->intRange, value))
        return kResultBadParameter;
    return storeField(entry, &value, sizeof value);
}

std::int32_t VLOperator::setRealValue(std::int32_t parameter, double value)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::real);
    // Here too the upper end itself is refused: minimum 0.0 and width 1.0 take 0.999 but not 1.0.
    if (entry == nullptr || !inHalfOpenRange(entry->realRange, value))
        return kResultBadParameter;
    return storeField(entry, &value, sizeof value);
}

std::int32_t VLOperator::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    const VLParameterEntry* entry = table->find(parameter, VLParameterType::choice);
    if (entry == nullptr || choice < 0 || choice >= entry->choiceCount)
        return kResultBadParameter;
    // Stores the choice's value, not its position, so getChoiceIndex has to search for it.
    // Reordering a kind's choices therefore leaves stored blocks with the same meaning.
    return storeField(entry, &entry->choices[choice].value, sizeof(std::int32_t));
}

std::int32_t VLOperator::setBreakpoints(std::int32_t, std::int32_t, const double*)
{
    return kResultBadParameter;
}

std::int32_t VLOperator::setValueList(std::int32_t, std::int32_t, const double*)
{
    return kResultBadParameter;
}

std::int32_t VLOperator::setBoolValue(std::int32_t parameter, bool value)
{
    const std::int32_t stored = value ? 1 : 0;
    // No entry test is needed before the call, because storeField answers kResultBadParameter for
    // a null entry.
    return storeField(table->find(parameter, VLParameterType::boolean), &stored, sizeof stored);
}

bool VLOperator::getInputFlag(std::int32_t input)
{
    // The index is tested first because shifting a 32-bit value by 32 or more is undefined. Flags
    // of 5, binary 101, mark inputs 0 and 2.
    return input >= 0 && input < 32 && ((table->inputFlags >> input) & 1u) != 0;
}

void VLOperator::setTapsEnabled(bool enabled)
{
    // Relaxed order is enough, as the flag publishes no other data; the tap lists have their own
    // guard.
    tapsEnabled.store(enabled, std::memory_order_relaxed);
}

VLOperator::LevelTaps* VLOperator::levelTapsOf(std::int32_t direction)
{
    if (direction == kInputs)
        return &inputLevelTaps;
    if (direction == kOutputs)
        return &outputLevelTaps;
    return nullptr;
}

VLOperator::ListenerList* VLOperator::listenersOf(std::int32_t direction)
{
    if (direction == kInputs)
        return inputListeners;
    if (direction == kOutputs)
        return outputListeners;
    return nullptr;
}

// A data tap is an ordinary block listener on output 0, so it shares that port's list and can also
// be removed through removeBlockListener.
std::int32_t VLOperator::addDataTap(VLDataTapFunction function, void* context)
{
    if (getPortCount(kOutputs) < 1)
        return kResultBadArgument;
    addBlockListener(kOutputs, 0, function, context);
    return kResultSuccess;
}

std::int32_t VLOperator::removeDataTap(VLDataTapFunction function, void* context)
{
    if (getPortCount(kOutputs) < 1)
        return kResultBadArgument;
    return removeBlockListener(kOutputs, 0, function, context) ? kResultSuccess
                                                               : kResultNothingToDo;
}

bool VLOperator::addBlockListener(std::int32_t direction, std::int32_t port,
                                  VLDataTapFunction function, void* context)
{
    ListenerList* lists = listenersOf(direction);
    if (lists == nullptr || port < 0 || port >= kMaxOperatorPorts)
        return false;
    VLCallbackInfo<VLDataTapFunction> entry;
    entry.function = function;
    entry.context = context;
    VLSpinLockGuard guard(tapGuard);
    // The same pair may be added more than once; it is then called once per entry for each block,
    // and each removal takes away one entry.
    if (!lists[port].append(entry))
        return false;
    // Raised only after the append has succeeded and while the guard is held, so the count matches
    // the entries whenever the guard is free.
    tapEntryCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool VLOperator::removeBlockListener(std::int32_t direction, std::int32_t port,
                                     VLDataTapFunction function, void* context)
{
    ListenerList* lists = listenersOf(direction);
    if (lists == nullptr || port < 0 || port >= kMaxOperatorPorts)
        return false;
    VLSpinLockGuard guard(tapGuard);
    std::int32_t index = 0;
    for (const ListenerList::Node* node = lists[port].firstNode(); node != nullptr;
         node = node->next, ++index)
    {
        if (node->value.function == function && node->value.context == context)
        {
            // The list removes by position, hence the index kept beside the node. The loop must
            // end here, since the node it would step on from is no longer in the list.
            lists[port].removeAt(index);
            tapEntryCount.fetch_sub(1, std::memory_order_acq_rel);
            return true;
        }
    }
    return false;
}

// Unlike block listeners, level taps have no upper port limit, because their tables grow to the
// port asked for.
bool VLOperator::addLevelTap(std::int32_t direction, std::int32_t port, VLLevelTapFunction function,
                             void* context)
{
    LevelTaps* taps = levelTapsOf(direction);
    if (taps == nullptr || port < 0)
        return false;
    VLSpinLockGuard guard(tapGuard);
    // The first tap on port 3 makes four rows, of which 0 to 2 stay empty and cost no peak
    // calculation. Both tables grow together under the guard, since resizing may move rows that a
    // dispatch would be reading.
    if (port >= taps->functions.size())
    {
        taps->functions.setSize(port + 1);
        taps->contexts.setSize(port + 1);
    }
    taps->functions.itemPointer(port)->append(function);
    taps->contexts.itemPointer(port)->append(context);
    tapEntryCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool VLOperator::removeLevelTap(std::int32_t direction, std::int32_t port,
                                VLLevelTapFunction function, void* context)
{
    LevelTaps* taps = levelTapsOf(direction);
    if (taps == nullptr || port < 0)
        return false;
    VLSpinLockGuard guard(tapGuard);
    VLVector<VLLevelTapFunction>* functions = taps->functions.itemPointer(port);
    VLVector<void*>* contexts = taps->contexts.itemPointer(port);
    // The port has no row when no level tap was ever added that far up, so there is nothing to
    // remove.
    if (functions == nullptr || contexts == nullptr)
        return false;
    for (std::int32_t k = 0; k < functions->size(); ++k)
    {
        if (functions->itemAt(k) == function && contexts->itemAt(k) == context)
        {
            // Both vectors lose the same position. Removing from only one would pair every later
            // function with the wrong context.
            functions->removeAt(k);
            contexts->removeAt(k);
            tapEntryCount.fetch_sub(1, std::memory_order_acq_rel);
            return true;
        }
    }
    return false;
}

} // namespace velmora
