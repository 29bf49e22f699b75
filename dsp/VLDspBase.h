#pragma once

#include "foundation/VLObject.h"

namespace velmora
{

/** Abstract base of every signal-processing primitive (oscillators, filters, dynamics,
    delays, noise, analysers, ...).

    It adds no field and no operation to VLObject: it marks an object as a primitive that
    works on caller-owned blocks of doubles with a signed 32-bit sample count. What the
    primitives share is a convention rather than code:

    - Construction gives a new object id and a cleared active flag.
    - Copies (and so clones) start from a fresh object: new id, active flag cleared, even
      when the source is active. The settings and the working state are copied by each
      class's own copy constructor.
    - Primitives never report errors: settings out of range are clamped or folded, and a
      setting that is not a number takes the fallback stated with the setting (or, when
      none is stated, leaves the previous value in place).
    - Construction, `prepare` and activation may allocate; the per-block operations run on
      the audio thread and allocate nothing, take no lock and never log.

    setActive stores the flag exactly as VLObject does; classes that reconfigure themselves
    on activation override it.

    Threads: an object is used by one thread at a time (normally configured on the message
    or event thread, then processed on the audio thread). */
class VLDspBase : public VLObject
{
public:
    ~VLDspBase() override = 0;

protected:
    VLDspBase() = default;

    /** Copies start from the default constructor, so a copy of an active primitive is an
        inactive object with an id of its own. */
    VLDspBase(const VLDspBase&) : VLObject() {}

    VLDspBase& operator=(const VLDspBase&) = delete;
};

} // namespace velmora
