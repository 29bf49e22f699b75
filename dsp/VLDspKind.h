#pragma once

#include "dsp/VLDspBase.h"
#include "foundation/VLObjectIdentity.h"

namespace velmora
{

/** The identity of one primitive class: clone by the class's own copy constructor and the
    class name Derived states as `kClassName`.

        class VLX : public VLDspKind<VLX>
        {
        public:
            static constexpr const char* kClassName = "VLX";
            ...
        };

    A copy constructor of Derived starts from `VLObjectIdentity(other)`, which copies as Base
    does: VLDspBase gives a new id and a cleared active flag; a class on VLObject itself passes
    VLObject as Base and keeps VLObject's copy. A class whose copy takes every field as it is
    declares its copy constructor `= default`. */
template <class Derived, class Base = VLDspBase>
using VLDspKind = VLObjectIdentity<Derived, Base>;

} // namespace velmora
