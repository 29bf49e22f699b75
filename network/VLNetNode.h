#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** A vertex of a patch graph: numbered input and output ports, and per input a gain (the
    per-input scale) and the index of the control value bound to it (the per-input control map).

    VLNetNode is the base of every operator and of the operators' description-only proxies; the
    system never creates bare nodes, but the default and copy constructors and clone are
    complete. A node is owned by the network part that holds it (VLNetwork), which addresses it
    by its index in the part's node list; the node itself does not know that index.

    Ports are addressed by a direction code (kInputPort 1, kOutputPort 2; any other code
    addresses no port) and a 0-based index. A node has at most kMaxPortCount ports of each
    direction: the voice binds blocks to the first 16 ports of each side only, so setPortCount
    refuses larger counts and every count a subclass sets goes through it.

    The per-input vectors hold at least the input count's items; writing an item past the end
    extends that vector alone. Reads of any index outside the stored items (negative included)
    answer the defaults 1.0 (scale) and -1 (no control value), also in copies.

    The mark is the visited flag of the network's execution-order walk and the keep flag of its
    pruning; the network sets and reads it.

    Threads: not synchronised. Edited on the thread that loads or edits patches; the audio
    thread only reads scales and control maps while the voice renders. */
class VLNetNode : public VLObject
{
public:
    /** Direction code of input ports. */
    static constexpr std::int32_t kInputPort = 1;

    /** Direction code of output ports. */
    static constexpr std::int32_t kOutputPort = 2;

    /** Most ports of one direction a node may have. */
    static constexpr std::int32_t kMaxPortCount = 16;

    /** No ports, empty per-input vectors, mark 0, a new object id, inactive. */
    VLNetNode();

    /** A new object id, inactive, mark 0; copies both port counts and the items of both
        per-input vectors. */
    VLNetNode(const VLNetNode& other);

    ~VLNetNode() override;

    /** A new VLNetNode made by the copy constructor; subclasses return their own class. */
    VLObject* clone() const override;

    /** "VLNetNode". */
    const char* getClassName() const override;

    // Virtual operations added by the node, in this order.

    /** Stores the mark (0 or 1 in use). */
    virtual void setMark(std::int32_t mark);

    /** The name of a port, for the user interface; an empty pointer for a bare node. Kinds
        return their own names. */
    virtual VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t port) const;

    /** Direction 1: the input count becomes count and both per-input vectors are resized to
        count (new items 1.0 and -1; items already stored below count stay, items from count on
        are dropped). Direction 2: the output count becomes count. Any other direction: no
        change, true.

        A count below 0 or above kMaxPortCount is refused: nothing changes and the answer is
        false. Otherwise the answer is true. */
    virtual bool setPortCount(std::int32_t direction, std::int32_t count);

    /** The input count for direction 1, the output count for 2, 0 for any other direction. */
    virtual std::int32_t getPortCount(std::int32_t direction) const;

    /** Item input of the per-input scale := gain, extending the vector with 1.0 items when the
        index lies past its end. A negative index stores nothing. */
    virtual void setInputScale(std::int32_t input, double gain);

    /** Item input of the per-input scale; 1.0 for any index outside the stored items. */
    virtual double getInputScale(std::int32_t input) const { return inputScale.itemOr(input, 1.0); }

    /** Item input of the control map := controlIndex (-1 clears the binding), extending the
        vector with -1 items when needed. A negative input stores nothing. */
    virtual void setInputControlMap(std::int32_t input, std::int32_t controlIndex);

    /** Item input of the control map; -1 for any index outside the stored items. */
    virtual std::int32_t getInputControlMap(std::int32_t input) const
    {
        return inputControlMap.itemOr(input, -1);
    }

    /** False; no class answers otherwise. */
    virtual bool queryFlag() const;

    // Not virtual.

    /** The mark stored by setMark. */
    std::int32_t getMark() const { return mark; }

    /** Number of items stored in the control map (at least the input count, possibly more
        after writes past the end). Lets the network clear every stored binding. */
    std::int32_t getControlMapSize() const { return inputControlMap.size(); }

private:
    std::int32_t outputCount = 0;
    std::int32_t inputCount = 0;
    VLVector<double> inputScale;
    VLVector<std::int32_t> inputControlMap;
    std::int32_t mark = 0;
};

} // namespace velmora
