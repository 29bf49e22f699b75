#pragma once

// A copy made by an object's clone, as its own class.

#include "foundation/VLObject.h"

#include <memory>

namespace velmora::test
{

/** The object's clone when clone makes an object of the original's class; empty otherwise. */
template <class T> std::unique_ptr<T> cloneAs(const T& original)
{
    std::unique_ptr<VLObject> object(original.clone());
    if (dynamic_cast<T*>(object.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

} // namespace velmora::test
