#pragma once

#include "foundation/VLList.h"
#include "foundation/VLRange.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLSpinLock.h"
#include "foundation/VLVector.h"
#include "network/VLNetNode.h"
#include "network/VLOperatorTable.h"

#include <atomic>
#include <cstdint>

namespace velmora
{

class VLControlValue;
class VLOpExecDesc;
class VLRenderEngineAttributes;

/** Most items of a value-list parameter, and most points of a breakpoint parameter. */
constexpr std::int32_t kMaxParameterListItems = 16;

/** Most input ports and most output ports an operator may have: the voice binds at most this
    many blocks per side, and the block listeners cover as many ports. */
constexpr std::int32_t kMaxOperatorPorts = 16;

/** A level tap: (context, operator object id, peak level of the block, 0). */
using VLLevelTapFunction = void (*)(void* context, std::int64_t operatorId, const double* level,
                                    std::int64_t reserved);

/** A block listener and data tap: (context, source object id, null, null, the block's samples,
    byte count = frame count × 8). A part's data taps have the same form, so one display
    callback serves both. */
using VLDataTapFunction = void (*)(void* context, std::int64_t sourceId, const void* reserved1,
                                   const void* reserved2, const double* samples,
                                   std::int32_t byteCount);

/** The base of the operator kinds: a graph node (its ports, per-input scales and control
    bindings) that belongs to a render engine, reads control values, renders one block per call
    of process, answers note events, describes its parameters, writes its own chunk and feeds
    signal taps.

    Kinds derive from it through VLOperatorKind, which gives it their type id, names, attribute
    block and their VLOperatorTable: the base answers the parameter interface and the port names
    from that table, so a kind overrides only what the table cannot hold (value lists, values
    stored as codes, growable ports). Kinds end their process with the base process, so that
    the taps see the finished blocks. Kinds set their port counts through setOperatorPortCount,
   which refuses more than kMaxOperatorPorts ports on a side.

    Parameter interface: parameters are numbered 0 .. getParameterCount() - 1. A getter asked
    about another type or an index out of range answers the neutral value of this class (0,
    0.0, false, null, an empty range); a setter answers 1 when the value was taken and 17
    (kResultBadParameter) for a bad index, another type or a value outside the range, changing
    nothing; real and integer values are accepted when minimum <= value < minimum + width.
    After storing, the kind applies its attribute record (applyAttributes) so that derived
    values follow at once.

    Threads: process and controlValueAt run on the audio thread and never allocate, lock or
    wait. Parameter setters, packOperator, note events and activation run on the thread that
    edits, saves or loads the patch; the voice serialises them with rendering. Taps and block
    listeners may be added and removed on any thread while the audio thread renders: see
    addDataTap. */
class VLOperator : public VLNetNode
{
public:
    /** Default construction: no ports, evol and released flags 0, no taps, no control values,
        taps enabled. `owner` is the engine's attributes (not owned, kept for life). */
    explicit VLOperator(VLRenderEngineAttributes* owner);

    /** Loading construction: as above, then reads the object id ("guid", at least 8 bytes),
        the evol flag ("evol", at least 1 byte) and the per-input scales and control bindings
        ("inpt") of an "op  " chunk; every child that is missing or too short leaves its
        default. The kind's own constructor reads "attr" afterwards. Never throws for any chunk
        content; an empty pointer reads nothing. The chunk is released before returning. */
    VLOperator(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);

    /** The node's copy (ports, scales, control map; a new object id; inactive), then the
        owner, both flags, every tap and listener entry, the control values and the
        taps-enabled flag. Every kind's clone uses it. */
    VLOperator(const VLOperator& other);
    VLOperator& operator=(const VLOperator&) = delete;
    ~VLOperator() override;

    // VLObject

    // clone stays the node's (a plain VLNetNode copy of the ports); every kind returns a copy
    // of its own class made by its copy constructor.

    /** "VLOperator". */
    const char* getClassName() const override;
    /** 0: the base class is no kind. */
    std::int32_t getTypeId() const override;
    /** Stores the active flag and clears the released flag. Kinds that override it call it. */
    void setActive(bool active) override;

    // VLNetNode

    /** The table's name of the port; an empty pointer for another direction or index. */
    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override;
    /** Refuses (false, nothing changes); kinds that can grow their ports override it. */
    bool setPortCount(std::int32_t direction, std::int32_t count) override;

    // Description

    /** "base-operator": the short name shown to users. */
    virtual const char* getShortName() const;
    /** "no description": a one-line description. */
    virtual const char* getDescription() const;

    // Rendering

    /** Copies the record into the attribute block when one is given, brings every field into
        its range and recomputes derived values. Nothing in the base. */
    virtual void applyAttributes(const void* record);

    /** Renders one block of `frames` frames (at most 256). inputs[i] is a block of `frames`
        doubles for input i (an unconnected input gets zeros, never null), outputs[k] a block
        that the kind fills for all frames; the counts are what the voice hands over, which for
        the Input and Output kinds are channel counts rather than port counts. `descriptor`
        tells which inputs have a source (may be null outside a voice).

        The base body feeds the taps: only while taps are enabled, for each input i below
        inputCount its level taps (with the block's peak, computed once and only when the port
        has level taps) and, for i below 16, its block listeners; then the same for each
        output. Audio thread; allocates nothing, takes no lock: when a tap is being added or
        removed at that moment, the taps of this one block are skipped. */
    virtual void process(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                         VLOpExecDesc* descriptor)
    {
        // Every kind ends its block here: without taps it costs two loads, not a call.
        if (hasTapsListening())
            dispatchTaps(inputCount, inputs, outputCount, outputs, frames);
    }

    /** Stores the pointer to the engine's vector of control values (not owned; null allowed);
        kinds may resolve their bound controls here. */
    virtual void setControlValues(VLVector<VLControlValue*>* values);

    virtual void noteOn(std::int32_t key, double velocity);
    virtual void setPitchBendSource(VLControlValue* pitch);
    virtual void resetLevel();
    /** Sets the released flag. */
    virtual void releaseNote();
    /** Whether the voice may stop; true in the base. */
    virtual bool isFinished();

    /** A new "op  " chunk: "clas" (type id), "attr" (the attribute block), "guid" (object id),
        "ver " (1.4.0.1) and "inpt" (an "insc" double and a "cmap" int32 per input). Not yet
        serialised: the caller adds it to its own form. */
    virtual VLSmartPtr<VLRiffPacker> packOperator();

    // Parameters (see the class comment for the contract). Every answer comes from the table
    // given by setOperatorTable; the neutral answers of a bare VLOperator are those of an empty
    // table. A setter that stores a value applies the attribute block (applyAttributes) before
    // it answers.

    virtual std::int32_t getParameterCount();
    /** Whether ports of the direction can be added; false in the base. */
    virtual bool canAddPorts(std::int32_t direction);
    /** Fixed texts of the kind; null in the base. */
    virtual const char* getParameterName(std::int32_t parameter);
    virtual const char* getParameterDescription(std::int32_t parameter);
    virtual VLParameterType getParameterType(std::int32_t parameter);
    virtual VLIRange getIntRange(std::int32_t parameter);
    virtual VLFRange getRealRange(std::int32_t parameter);
    virtual bool hasParameterHint(std::int32_t parameter);
    /** The reference value; -1.0 in the base. */
    virtual double getParameterHint(std::int32_t parameter);
    /** -1 in the base. */
    virtual std::int32_t getChoiceCount(std::int32_t parameter);
    virtual std::int32_t getChoiceValue(std::int32_t parameter, std::int32_t choice);
    virtual const char* getChoiceName(std::int32_t parameter, std::int32_t choice);
    virtual std::int32_t getIntValue(std::int32_t parameter);
    virtual double getRealValue(std::int32_t parameter);
    virtual std::int32_t getChoiceIndex(std::int32_t parameter);
    /** The point count, with `points` set to the first of the (x, y) pairs; 0 and null in the
        base. `points` may be null. */
    virtual std::int32_t getBreakpoints(std::int32_t parameter, const double** points);
    /** The value count, with `values` set to the first value; 0 and null in the base. */
    virtual std::int32_t getValueList(std::int32_t parameter, const double** values);
    virtual bool getBoolValue(std::int32_t parameter);
    virtual std::int32_t setIntValue(std::int32_t parameter, std::int32_t value);
    virtual std::int32_t setRealValue(std::int32_t parameter, double value);
    virtual std::int32_t setChoiceIndex(std::int32_t parameter, std::int32_t choice);
    /** `count` (x, y) pairs from `points`. */
    virtual std::int32_t setBreakpoints(std::int32_t parameter, std::int32_t count,
                                        const double* points);
    virtual std::int32_t setValueList(std::int32_t parameter, std::int32_t count,
                                      const double* values);
    virtual std::int32_t setBoolValue(std::int32_t parameter, bool value);
    /** True when the table flags the input as one that may be bound to a patch parameter. */
    virtual bool getInputFlag(std::int32_t input);

    /** Switches the tap dispatch of process on or off as a whole. Any thread. */
    virtual void setTapsEnabled(bool enabled);

    // Not virtual

    /** The kind's declared ports and parameters (an empty table for a bare VLOperator). */
    const VLOperatorTable& getOperatorTable() const { return *table; }

    /** The engine's attributes given at construction. */
    VLRenderEngineAttributes* getOwner() const { return owner; }
    std::uint8_t getEvolFlag() const { return evolFlag; }
    bool isReleased() const { return releasedFlag != 0; }
    bool areTapsEnabled() const { return tapsEnabled.load(std::memory_order_relaxed); }
    /** Whether the base process would hand the blocks to taps: taps enabled and at least one
        tap or listener added. Audio thread. */
    bool hasTapsListening() const
    {
        return areTapsEnabled() && tapEntryCount.load(std::memory_order_acquire) != 0;
    }
    VLVector<VLControlValue*>* getControlValues() const { return controlValues; }

    /** The control value at that index of the vector given by setControlValues; null when no
        vector was given or the index is negative or not below its length. Kinds call it with
        an input's control map to find the control bound to the input. Audio thread. */
    VLControlValue* controlValueAt(std::int32_t index) const
    {
        return controlValues != nullptr ? controlValues->itemOr(index, nullptr) : nullptr;
    }

    /** Registers a data tap on output port 0: the function is called from process with the
        context and the block of output 0. 13 (kResultBadArgument) when the operator has no
        outputs; otherwise 1.

        Adding and removing (this and the other tap operations) may run while the audio thread
        dispatches: both sides share one busy counter; the editing side takes it, sleeping 1 ms
        between tries, while the audio thread only tries it once per block and skips that
        block's taps when it is taken. So the audio thread never waits, and when a removal
        returns no dispatch is still calling the removed entry: its context may be deleted
        next. Not from a tap itself. */
    std::int32_t addDataTap(VLDataTapFunction function, void* context);
    /** Removes the first entry of output port 0 with that function and context: 1, or 6
        (kResultNothingToDo) when there is none; 13 when the operator has no outputs. */
    std::int32_t removeDataTap(VLDataTapFunction function, void* context);

    /** Adds a block listener to port `port` (0..15) of the direction (1 inputs, 2 outputs).
        False for another direction or port, or when no list node could be had. */
    bool addBlockListener(std::int32_t direction, std::int32_t port, VLDataTapFunction function,
                          void* context);
    /** Removes the first such entry; false when there is none. */
    bool removeBlockListener(std::int32_t direction, std::int32_t port, VLDataTapFunction function,
                             void* context);
    /** Adds a level tap to port `port` (0 or more) of the direction. False for another
        direction or a negative port. */
    bool addLevelTap(std::int32_t direction, std::int32_t port, VLLevelTapFunction function,
                     void* context);
    /** Removes the first such entry; false when there is none. */
    bool removeLevelTap(std::int32_t direction, std::int32_t port, VLLevelTapFunction function,
                        void* context);

protected:
    /** The port-count rule of every kind: a count below 0 or above kMaxOperatorPorts is
        refused (false, nothing changes); otherwise the node's setPortCount. Kinds call it from
        their constructors and their own setPortCount. */
    bool setOperatorPortCount(std::int32_t direction, std::int32_t count);

    /** Adopts the kind's table (static, kept for life) and gives the operator as many ports
        on each side as the table names. VLOperatorKind calls it from its constructors. */
    void setOperatorTable(const VLOperatorTable& kindTable);

private:
    using ListenerList = VLList<VLCallbackInfo<VLDataTapFunction>>;

    /** Per port of one side: the level-tap functions and, in step, their contexts. */
    struct LevelTaps
    {
        VLVector<VLVector<VLLevelTapFunction>> functions;
        VLVector<VLVector<void*>> contexts;
    };

    void readChunk(const VLRiffPacker& chunk);
    /** The base process's work once a tap or listener is there. */
    void dispatchTaps(std::int32_t inputCount, const double* const* inputs,
                      std::int32_t outputCount, double* const* outputs, std::int32_t frames);
    void dispatchSide(std::int32_t count, const double* const* blocks, std::int32_t frames,
                      const LevelTaps& levelTaps, const ListenerList* listeners) const;
    LevelTaps* levelTapsOf(std::int32_t direction);
    ListenerList* listenersOf(std::int32_t direction);

    /** The parameter value's bytes in the attribute block, or null when the parameter holds
        no field of that size there. */
    std::uint8_t* fieldOf(const VLParameterEntry* entry, std::size_t size);
    /** Stores the bytes of a value the setter has checked, then applies the block. */
    std::int32_t storeField(const VLParameterEntry* entry, const void* value, std::size_t size);

    const VLOperatorTable* table;
    VLRenderEngineAttributes* owner = nullptr;
    std::uint8_t evolFlag = 0;
    std::uint8_t releasedFlag = 0;
    LevelTaps inputLevelTaps;
    LevelTaps outputLevelTaps;
    ListenerList outputListeners[kMaxOperatorPorts];
    ListenerList inputListeners[kMaxOperatorPorts];
    VLVector<VLControlValue*>* controlValues = nullptr;
    /** Switched from the thread that monitors while the audio thread renders. */
    std::atomic<bool> tapsEnabled{true};
    /** Busy while the taps are edited or dispatched (see addDataTap). */
    mutable VLSpinCounter tapGuard{0};
    /** Block listeners and level taps held on both sides, changed under tapGuard: while it is
        0 a block has nothing to dispatch, and process skips the guard altogether. */
    std::atomic<std::int32_t> tapEntryCount{0};
};

} // namespace velmora
