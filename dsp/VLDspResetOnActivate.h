#pragma once

#include "dsp/VLDspBase.h"

namespace velmora
{

/** Base of the primitives whose activation only restarts their working state: setActive, on
    or off, calls reset and does not store the flag, so isActive stays false. A class on it
    states what reset clears; a stateless one (an analyser) keeps VLObject's reset, which does
    nothing.

        class VLX : public VLDspKind<VLX, VLDspResetOnActivate>

    Copies start fresh as VLDspBase's do. */
class VLDspResetOnActivate : public VLDspBase
{
public:
    /** Calls reset; the flag is not stored. */
    void setActive(bool) override { reset(); }

protected:
    VLDspResetOnActivate() = default;
    VLDspResetOnActivate(const VLDspResetOnActivate&) = default;
};

} // namespace velmora
