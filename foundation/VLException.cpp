/*
 * Builds an exception from its code and text.
 */
#include "foundation/VLException.h"

namespace velmora
{

// The text is copied only here; copied exceptions share the string.
VLException::VLException(std::int32_t code_, const char* text)
    : code(code_), message(new VLString(text))
{
}

} // namespace velmora
