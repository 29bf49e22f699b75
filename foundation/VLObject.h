#pragma once

#include <cstdint>

namespace velmora
{

/** Returns a new object id: the clock reading in nanoseconds (millisecond resolution) times
    1000 plus the value produced by an atomic increment of a process-wide 32-bit counter,
    computed with 64-bit wrap-around. Ids are therefore unique within the process even for
    objects made in the same millisecond on different threads, but they are not ordered by
    creation time and may be negative. Any thread; lock-free. */
std::int64_t newObjectId();

/** The base class of every model class: chunk nodes, metadata, data blocks, events and
    handlers, signal-processing primitives, graph nodes, networks, operators and managers.

    Each object carries a 64-bit object id, unique within the process, and an active flag. The
    virtual operations below form a fixed table that the rest of the system relies on;
    subclasses override them as their own documentation says and add their own after them.

    Every concrete class overrides clone (a heap copy made by its copy constructor) and
    getClassName (the literal of its class name).

    Copy construction: VLObject's own copy constructor gives a new id and takes the source's
    active flag. Classes whose copies must start inactive build their copy constructor on the
    default constructor instead.

    Threads: construction may happen on any thread at once (ids stay distinct). Otherwise an
    object is used by one thread at a time unless its class says more. */
class VLObject
{
public:
    /** New id from newObjectId; inactive. */
    VLObject();

    /** New id from newObjectId (never the other's); the other's active flag, read through
        isActive. */
    VLObject(const VLObject& other);

    /** Takes the other's active flag and keeps this object's own id, so that two live objects
        never share one (copyFrom is the way to take the other's identity). */
    VLObject& operator=(const VLObject& other);

    virtual ~VLObject();

    /** A new heap copy made by the class's copy constructor; null for classes without one.
        The caller owns the copy. */
    virtual VLObject* clone() const;

    /** The literal name of the class ("VLRiffPacker", "VLDataBlock", ...); null when the class
        has none. */
    virtual const char* getClassName() const;

    /** True when the NUL-terminated name equals getClassName byte for byte; false for a null
        name or a class without a name. */
    virtual bool isClass(const char* name) const;

    /** Resets the working state; nothing for VLObject itself. */
    virtual void reset();

    /** The numeric class id (0xC00003 for VLDataBlock, 0xC0000E for VLRiffPacker, the operator
        type id for operators); 0 for classes without one. */
    virtual std::int32_t getTypeId() const;

    virtual std::int64_t getId() const;

    /** Replaces the object id (loaders restore stored ids with it). */
    virtual void setId(std::int64_t id);

    /** Takes the other object's id and active flag; the class of this object is unchanged. */
    virtual void copyFrom(const VLObject& other);

    virtual void setActive(bool active);
    virtual bool isActive() const { return active; }

    /** The attribute block of the object (operators: their parameter block); null when none. */
    virtual void* getAttributeBlock();

    /** The byte size of the attribute block; 0 when none. */
    virtual std::int32_t getAttributeBlockSize() const;

private:
    std::int64_t objectId;
    bool active = false;
};

} // namespace velmora
