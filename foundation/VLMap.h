#pragma once

#include "foundation/VLTypeName.h"

#include <cstdint>
#include <map>
#include <string>

namespace velmora
{

/** An ordered map from K to V: unique keys, iteration in ascending order of K's less-than.

    insert keeps an existing entry unchanged; operator[] (the ordered map's own) creates or
    replaces. Lookup, erase and iteration are those of std::map.

    Threads: not synchronised; owners lock a map they share. */
template <class K, class V> class VLMap
{
public:
    using Container = std::map<K, V>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;

    VLMap() = default;
    VLMap(const VLMap&) = default;
    VLMap& operator=(const VLMap&) = default;
    virtual ~VLMap() = default;

    /** Adds the pair when the key is absent; true when it was added. An existing entry with
        the key stays unchanged. */
    bool insert(const K& key, const V& value) { return entries.emplace(key, value).second; }

    /** The value for key, created (value-initialised) when absent. */
    V& operator[](const K& key) { return entries[key]; }

    /** The value for key, or null when there is none. Valid until the entry is erased. */
    V* find(const K& key)
    {
        auto it = entries.find(key);
        return it != entries.end() ? &it->second : nullptr;
    }

    const V* find(const K& key) const
    {
        auto it = entries.find(key);
        return it != entries.end() ? &it->second : nullptr;
    }

    /** Copies the value for key into out and answers true; false (out unchanged) when none. */
    bool lookup(const K& key, V& out) const
    {
        auto it = entries.find(key);
        if (it == entries.end())
            return false;
        out = it->second;
        return true;
    }

    bool contains(const K& key) const { return entries.find(key) != entries.end(); }

    /** Removes the entry for key; true when there was one. */
    bool erase(const K& key) { return entries.erase(key) != 0; }

    void clear() { entries.clear(); }
    std::int32_t size() const { return static_cast<std::int32_t>(entries.size()); }
    bool isEmpty() const { return entries.empty(); }

    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

private:
    Container entries;
};

template <class K, class V> struct VLTypeName<VLMap<K, V>>
{
    static const char* name()
    {
        static const std::string text = std::string("class velmora::VLMap<") +
                                        VLTypeName<K>::name() + "," + VLTypeName<V>::name() + ">";
        return text.c_str();
    }
};

} // namespace velmora
