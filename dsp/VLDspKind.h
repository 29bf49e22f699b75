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

    A copy constructor of Derived starts from `VLDspKind(other)`, which keeps the copy
    convention of VLDspBase (new id, active flag cleared). */
template <class Derived> class VLDspKind : public VLDspBase
{
public:
    VLObject* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* getClassName() const override { return Derived::kClassName; }

protected:
    VLDspKind() = default;
    VLDspKind(const VLDspKind& other) = default;
};

} // namespace velmora
