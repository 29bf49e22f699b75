#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"

#include <cstdint>

namespace velmora
{

/** One entry of a VLClipboard: either a shared object or an untyped pointer (not owned),
    with a pointer-sized value and two texts, all given when the item was added.

    Not synchronised: used by the thread that owns the clipboard. */
class VLClipboardItem : public VLObject
{
public:
    /** An object item: holds a share of the object and copies of both texts (empty texts
        stay empty); no pointer. */
    VLClipboardItem(const VLSmartPtr<VLObject>& object, std::intptr_t value,
                    const VLSmartPtr<VLString>& firstText, const VLSmartPtr<VLString>& secondText);
    /** A pointer item: keeps the pointer (not owned) and copies of both texts; no object. */
    VLClipboardItem(void* pointer, std::intptr_t value, const VLSmartPtr<VLString>& firstText,
                    const VLSmartPtr<VLString>& secondText);
    /** Shares the object and the texts; new id, the source's active flag. */
    VLClipboardItem(const VLClipboardItem& other) = default;
    VLClipboardItem& operator=(const VLClipboardItem&) = delete;
    ~VLClipboardItem() override;

    VLObject* clone() const override;
    /** "VLClipboardItem". */
    const char* getClassName() const override;

    void* getPointer() const { return pointer; }
    VLSmartPtr<VLObject> getObject() const { return object; }
    std::intptr_t getValue() const { return value; }
    /** New copies of the texts, or empty pointers. */
    VLSmartPtr<VLString> copyOfFirstText() const;
    VLSmartPtr<VLString> copyOfSecondText() const;

private:
    void* pointer = nullptr;
    VLSmartPtr<VLObject> object;
    std::intptr_t value = 0;
    VLSmartPtr<VLString> firstText;
    VLSmartPtr<VLString> secondText;
};

} // namespace velmora
