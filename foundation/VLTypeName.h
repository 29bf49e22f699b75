#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace velmora
{

/** Spells a C++ type the way the diagnostic log names it, for example "int", "double",
    "__int64", "class velmora::VLNetNode *" or "class velmora::VLSmartPtr<class
    velmora::VLString>". Used by the containers for the location text of their range errors.

    Built-in types have fixed spellings. A pointer is its pointee's name followed by " *" (a
    pointer to const by " const *"); classes are "class " followed by the full name with its
    namespaces; enumerations "enum " followed by the full name. The container templates
    (VLSmartPtr, VLVector, VLMap) specialise the trait next to their own definitions so that
    their arguments are spelled the same way.

    A class whose automatic spelling is not wanted can have its own, next to its definition:

        template <> struct VLTypeName<VLMyRecord>
        {
            static const char* name() { return "struct velmora::VLMyRecord"; }
        };

    Any thread. The first call for a type builds the text once (thread-safe static); later
    calls return the same pointer. */
template <class T> struct VLTypeName
{
    static const char* name();
};

namespace detail
{

/** Full name of a type from its run-time type information, with namespaces. */
std::string demangledTypeName(const std::type_info& type);

template <class T> std::string describeType()
{
    using Bare = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<Bare> && !std::is_function_v<std::remove_pointer_t<Bare>>)
    {
        using Pointee = std::remove_pointer_t<Bare>;
        if constexpr (std::is_const_v<Pointee>)
            return std::string(VLTypeName<std::remove_const_t<Pointee>>::name()) + " const *";
        else
            return std::string(VLTypeName<Pointee>::name()) + " *";
    }
    else if constexpr (std::is_same_v<Bare, long> || std::is_same_v<Bare, long long>)
    {
        return sizeof(Bare) == 8 ? "__int64" : "long";
    }
    else if constexpr (std::is_same_v<Bare, unsigned long> ||
                       std::is_same_v<Bare, unsigned long long>)
    {
        return sizeof(Bare) == 8 ? "unsigned __int64" : "unsigned long";
    }
    else if constexpr (std::is_class_v<Bare> || std::is_union_v<Bare>)
    {
        return "class " + demangledTypeName(typeid(Bare));
    }
    else if constexpr (std::is_enum_v<Bare>)
    {
        return "enum " + demangledTypeName(typeid(Bare));
    }
    else
    {
        return demangledTypeName(typeid(Bare));
    }
}

} // namespace detail

template <class T> const char* VLTypeName<T>::name()
{
    static const std::string text = detail::describeType<T>();
    return text.c_str();
}

} // namespace velmora
