#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace velmora::bench
{

/** One benchmark of a family that differs only in an argument: its name, the function that
    runs it and the argument it is run with. */
template <typename Argument> struct NamedBenchmark
{
    const char* name;
    void (*run)(benchmark::State&, Argument);
    Argument argument;
};

/** Registers every row of the table, in order, under its own name. Returns true, so that a
    namespace-scope constant can do it before the benchmark main runs. */
template <typename Argument, std::size_t count>
bool registerBenchmarks(const NamedBenchmark<Argument> (&table)[count])
{
    for (const NamedBenchmark<Argument>& row : table)
        benchmark::RegisterBenchmark(row.name, row.run, row.argument);
    return true;
}

} // namespace velmora::bench
