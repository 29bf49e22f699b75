#include "dsp/VLDspBase.h"

namespace velmora
{

// Pure virtual to keep the base abstract, but defined: every derived destructor calls it.
VLDspBase::~VLDspBase() = default;

} // namespace velmora
