/*
 * Turns a run-time type name into readable text through the C++ ABI's demangler, falling back to
 * the raw name.
 */
#include "foundation/VLTypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace velmora
{
namespace detail
{

std::string demangledTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates with malloc, so the buffer must go to free.
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status != 0 || text == nullptr)
        return type.name();
    return text.get();
}

} // namespace detail
} // namespace velmora
