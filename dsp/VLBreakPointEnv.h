#pragma once

#include "dsp/VL3Point.h"
#include "dsp/VLDspKind.h"
#include "foundation/VLList.h"
#include "foundation/VLRange.h"

#include <cstdint>

namespace velmora
{

/** An ordered list of (x, y) breakpoints describing a piecewise-linear curve, with the
    editing operations a curve editor needs and rendering into a table.

    Points are kept in ascending x order. The x range starts at {0, 0} and is widened by
    inserts (and narrowed by removing an end point); resetPoints leaves the two points (0, 0)
    and (1, 0) with the range {0, 0}.

    Moving keeps the order: the two end points never move horizontally, and an inner point
    never crosses or lands on a neighbour (a point pushed onto a neighbour stops 0.001 short
    of it, or 1% of its old distance when that is closer).

    Edges and bad input never read or write outside the list or the caller's table:
    indices outside the list are ignored (getPoint then answers 0, 0 and false); valueAt
    outside the points' span answers the nearer end point's y (0 for an empty curve);
    render always fills all n entries (with the first point's y where no segment reaches,
    0 for an empty curve). Coordinates that are not finite numbers are ignored: insertPoint
    adds nothing, and movePoint keeps the old coordinate.

    Copies start from VLObject's copy constructor (they keep the source's active flag), are
    reset to the two default points and then receive every point of the source through
    insertPoint.

    Threads: one thread at a time. Inserting allocates a list node only when the list has
    never held that many points; render, valueAt and the queries never allocate. */
class VLBreakPointEnv : public VLDspKind<VLBreakPointEnv, VLObject>
{
public:
    static constexpr const char* kClassName = "VLBreakPointEnv";

    VLBreakPointEnv();
    VLBreakPointEnv(const VLBreakPointEnv& other);
    ~VLBreakPointEnv() override;

    /** Sets the y of the point with exactly this x, or inserts (x, y) in x order; then widens
        the range to include x. */
    virtual void insertPoint(double x, double y);
    /** Removes point i (0 <= i < count; other indices remove nothing), narrowing the range
        when i is the first or the last point. */
    virtual void removePoint(std::int32_t i);
    virtual std::int32_t getPointCount() const;
    /** Point i into x and y; false (and 0, 0) for an index outside the list. */
    virtual bool getPoint(std::int32_t i, double& x, double& y) const;
    /** Moves point i towards (x, y) within its neighbours (see the class comment). */
    virtual void movePoint(std::int32_t i, double x, double y);
    /** Index of the point nearest to (x, y) when it lies closer than radius, else -1. The
        search starts from a squared distance of 2.0 at index 0 and keeps the earlier of equal
        distances. */
    virtual std::int32_t findNearestPoint(double x, double y, double radius) const;
    /** The curve at x: a point's own y at its x; between points the straight line (with
        interpolation) or the left point's y (a step curve, without). */
    virtual double valueAt(double x, bool interpolate) const;
    /** Renders the curve into n table entries: each segment starts at its left point's y
        and spans round((b.x - a.x) * n) entries; the entries past the last segment repeat
        the last value written. */
    virtual void render(double* values, std::int32_t n) const;
    /** min + width. */
    virtual double getRangeEnd() const;
    /** min. */
    virtual double getRangeStart() const;
    virtual VLFRange getRange() const;
    /** Range {0, 0}, points (0, 0) and (1, 0). */
    virtual void resetPoints();

private:
    using Node = VLList<VL3Point>::Node;
    Node* nodeAt(std::int32_t i) const;

    VLFRange m_range;
    VLList<VL3Point> m_points;
};

} // namespace velmora
