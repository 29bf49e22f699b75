#pragma once

#include "foundation/VLClipboardItem.h"
#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** A bounded clipboard: the newest items, up to its capacity, oldest first. Adding an item
    to a full clipboard removes the oldest ones first.

    A new clipboard holds up to kDefaultCapacity items. The capacity is at least 1: smaller
    values are refused.

    Not synchronised: used by one thread at a time (the user-interface thread). */
class VLClipboard : public VLObject
{
public:
    static constexpr std::int32_t kDefaultCapacity = 16;

    VLClipboard();
    /** Copies the capacity and the item list (the copies share the items); new id, the
        source's active flag. */
    VLClipboard(const VLClipboard& other) = default;
    VLClipboard& operator=(const VLClipboard&) = delete;
    ~VLClipboard() override;

    VLObject* clone() const override;
    /** "VLClipboard". */
    const char* getClassName() const override;
    /** Removes every item. */
    void reset() override;

    /** Stores the capacity; a value below 1 is refused and changes nothing. Items beyond a
        smaller capacity stay until the next add. */
    virtual void setCapacity(std::int32_t capacity);
    /** Adds an item holding the object, the value and copies of both texts. */
    virtual void addObject(const VLSmartPtr<VLObject>& object, std::intptr_t value,
                           const VLSmartPtr<VLString>& firstText,
                           const VLSmartPtr<VLString>& secondText);
    /** Adds an item holding the pointer (not owned), the value and copies of both texts. */
    virtual void addPointer(void* pointer, std::intptr_t value,
                            const VLSmartPtr<VLString>& firstText,
                            const VLSmartPtr<VLString>& secondText);
    /** False for an index outside the items. Otherwise the item's object is copied out; when
        the item holds no object the result is false, else the value and new copies of both
        texts are given too and the result is true. */
    virtual bool getObjectItem(std::int32_t index, VLSmartPtr<VLObject>& object,
                               std::intptr_t& value, VLSmartPtr<VLString>& firstText,
                               VLSmartPtr<VLString>& secondText) const;
    /** False for an index outside the items; otherwise gives the pointer (null for an object
        item), the value and new copies of both texts, and returns true. */
    virtual bool getPointerItem(std::int32_t index, void*& pointer, std::intptr_t& value,
                                VLSmartPtr<VLString>& firstText,
                                VLSmartPtr<VLString>& secondText) const;
    virtual std::int32_t getItemCount() const;

    std::int32_t getCapacity() const { return capacity; }

private:
    void add(const VLSmartPtr<VLClipboardItem>& item);

    std::int32_t capacity = kDefaultCapacity;
    VLVector<VLSmartPtr<VLClipboardItem>> items;
};

} // namespace velmora
