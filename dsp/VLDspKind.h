#pragma once

#include "dsp/VLDspBase.h"

namespace velmora
{

/** The identity of one primitive class, written once: clone by the class's own copy
    constructor and the class name Derived states as `kClassName`.

        class VLX : public VLDspKind<VLX>
        {
        public:
            static constexpr const char* kClassName = "VLX";
            ...
        };

    A copy constructor of Derived starts from `VLDspKind(other)`, which copies as Base does:
    VLDspBase gives a new id and a cleared active flag; a class on VLObject itself passes
    VLObject as Base and keeps VLObject's copy. A class whose copy takes every field as it is
    declares its copy constructor `= default`. */
template <class Derived, class Base = VLDspBase> class VLDspKind : public Base
{
public:
    VLObject* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* getClassName() const override { return Derived::kClassName; }

protected:
    VLDspKind() = default;
    VLDspKind(const VLDspKind& other) = default;
};

} // namespace velmora
