#pragma once

#include "foundation/VLObject.h"

namespace velmora
{

/** The identity every concrete class repeats, written once: clone by Derived's copy
    constructor and getClassName answering Derived::kClassName.

        class VLX : public VLObjectIdentity<VLX, VLBase>
        {
        public:
            static constexpr const char* kClassName = "VLX";
            ...
        };

    Base's constructors are inherited; its copy constructor runs when Derived is copied. */
template <class Derived, class Base>
class VLObjectIdentity : public Base
{
public:
    using Base::Base;
    VLObjectIdentity() = default;
    VLObjectIdentity(const VLObjectIdentity&) = default;

    VLObject* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* getClassName() const override { return Derived::kClassName; }
};

} // namespace velmora
