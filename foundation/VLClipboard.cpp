/*
 * Holds shared items in the order they were added and drops them from the front when the list is
 * full. The two public add methods wrap their arguments in a new item and pass it to a common
 * helper that enforces the capacity; the getters look an item up by index and hand out fresh
 * copies of its texts. Dropping old items shifts the remaining ones down, so an index may mean a
 * different item after an add.
 */
#include "foundation/VLClipboard.h"

namespace velmora
{

VLClipboard::VLClipboard() = default;

VLClipboard::~VLClipboard() = default;

VLObject* VLClipboard::clone() const
{
    return new VLClipboard(*this);
}

const char* VLClipboard::getClassName() const
{
    return "VLClipboard";
}

void VLClipboard::reset()
{
    // The capacity set earlier survives this.
    items.clear();
}

void VLClipboard::setCapacity(std::int32_t newCapacity)
{
    // With no room at all, adding would have to remove items forever.
    if (newCapacity >= 1)
        capacity = newCapacity;
}

void VLClipboard::add(const VLSmartPtr<VLClipboardItem>& item)
{
    // A loop, because lowering the capacity leaves surplus items in place: with 10 items and a
    // capacity of 3, eight are removed here and the append then makes three.
    while (!items.isEmpty() && items.size() >= capacity)
        items.removeAt(0);
    items.append(item);
}

void VLClipboard::addObject(const VLSmartPtr<VLObject>& object, std::intptr_t value,
                            const VLSmartPtr<VLString>& firstText,
                            const VLSmartPtr<VLString>& secondText)
{
    add(VLSmartPtr<VLClipboardItem>(new VLClipboardItem(object, value, firstText, secondText)));
}

void VLClipboard::addPointer(void* pointer, std::intptr_t value,
                             const VLSmartPtr<VLString>& firstText,
                             const VLSmartPtr<VLString>& secondText)
{
    add(VLSmartPtr<VLClipboardItem>(new VLClipboardItem(pointer, value, firstText, secondText)));
}

bool VLClipboard::getObjectItem(std::int32_t index, VLSmartPtr<VLObject>& object,
                                std::intptr_t& value, VLSmartPtr<VLString>& firstText,
                                VLSmartPtr<VLString>& secondText) const
{
    const VLSmartPtr<VLClipboardItem>* item = items.itemPointer(index);
    if (item == nullptr)
        return false;
    object = (*item)->getObject();
    // By now the caller's object has been overwritten, so a pointer item leaves it empty while
    // value and both texts keep what they held.
    if (!object)
        return false;
    value = (*item)->getValue();
    firstText = (*item)->copyOfFirstText();
    secondText = (*item)->copyOfSecondText();
    return true;
}

bool VLClipboard::getPointerItem(std::int32_t index, void*& pointer, std::intptr_t& value,
                                 VLSmartPtr<VLString>& firstText,
                                 VLSmartPtr<VLString>& secondText) const
{
    const VLSmartPtr<VLClipboardItem>* item = items.itemPointer(index);
    if (item == nullptr)
        return false;
    // Unlike getObjectItem, an object item is accepted here and gives a null pointer with a true
    // result.
    pointer = (*item)->getPointer();
    value = (*item)->getValue();
    firstText = (*item)->copyOfFirstText();
    secondText = (*item)->copyOfSecondText();
    return true;
}

std::int32_t VLClipboard::getItemCount() const
{
    return items.size();
}

} // namespace velmora
