#pragma once

namespace velmora
{

/** A point of three doubles, as curves and breakpoint editors store them (z is unused by the
    curves and kept at 0). A plain value type; any thread. */
struct VL3Point
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace velmora
