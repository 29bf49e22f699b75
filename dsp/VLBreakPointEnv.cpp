/*
 * Keeps a curve as a linked list of points in ascending x and evaluates it at a single x or into a
 * table. Insertion finds the sorted place and widens the stored x range, removing an end point
 * narrows it, and moving a point leaves it alone. Evaluation and rendering walk neighbouring nodes
 * from the head and rely on that order. The range is kept apart from the points, so after a reset
 * it has no width although the points span 0 to 1.
 */
#include "dsp/VLBreakPointEnv.h"

#include <cmath>

namespace velmora
{

namespace
{
// Single-precision constants of the move rules, used as the exact doubles they widen to.
constexpr double kMoveFraction = static_cast<double>(0.01f);
constexpr double kMoveGap = static_cast<double>(0.001f);
// Squared distance the nearest-point search starts from.
constexpr double kSearchStart = 2.0;
} // namespace

VLBreakPointEnv::VLBreakPointEnv()
{
    resetPoints();
}

VLBreakPointEnv::VLBreakPointEnv(const VLBreakPointEnv& other) : VLObjectIdentity(other)
{
    resetPoints();
    for (const Node* node = other.m_points.firstNode(); node != nullptr; node = node->next)
        insertPoint(node->value.x, node->value.y);
}

VLBreakPointEnv::~VLBreakPointEnv() = default;

// Walks from the head, so the cost grows with i; an index past the end runs off the list and gives
// null.
VLBreakPointEnv::Node* VLBreakPointEnv::nodeAt(std::int32_t i) const
{
    if (i < 0)
        return nullptr;
    Node* node = m_points.firstNode();
    for (std::int32_t k = 0; node != nullptr && k < i; ++k)
        node = node->next;
    return node;
}

void VLBreakPointEnv::insertPoint(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    std::int32_t index = 0;
    bool placed = false;
    for (Node* node = m_points.firstNode(); node != nullptr; node = node->next, ++index)
    {
        // An existing x only gets a new y, which keeps two points from sharing an x; valueAt
        // divides by the x gap between neighbours.
        if (node->value.x == x)
        {
            node->value.y = y;
            node->value.z = 0.0;
            placed = true;
            break;
        }
        if (node->value.x > x)
        {
            m_points.insertAt(index, VL3Point{x, y, 0.0});
            placed = true;
            break;
        }
    }
    if (!placed)
        m_points.append(VL3Point{x, y, 0.0});

    const double minimum = m_range.getMinimum();
    if (x < minimum)
    {
        // The width grows by the distance the start moves left, so the end stays put: with start 0
        // and width 2, inserting x = -1 gives start -1 and width 3.
        m_range.setMinimum(x);
        m_range.setWidth(m_range.getWidth() + (minimum - x));
    }
    else if (x > minimum + m_range.getWidth())
    {
        m_range.setWidth(x - minimum);
    }
}

void VLBreakPointEnv::removePoint(std::int32_t i)
{
    const std::int32_t count = m_points.size();
    if (i < 0 || i >= count)
        return;
    // A lone point has no neighbour to take the range from: the range stays.
    if (count >= 2 && i == 0)
    {
        // The end is taken before the minimum changes. After a reset the range ends at 0, so
        // removing point 0 puts the start at 1 and the width is held at 0 instead of -1.
        const double end = m_range.getMinimum() + m_range.getWidth();
        const double newStart = m_points.firstNode()->next->value.x;
        m_range.setMinimum(newStart);
        m_range.setWidth(newStart > end ? 0.0 : end - newStart);
    }
    else if (count >= 2 && i == count - 1)
    {
        const double newEnd = m_points.lastNode()->previous->value.x;
        const double minimum = m_range.getMinimum();
        m_range.setWidth(newEnd < minimum ? 0.0 : newEnd - minimum);
    }
    m_points.removeAt(i);
}

std::int32_t VLBreakPointEnv::getPointCount() const
{
    return m_points.size();
}

bool VLBreakPointEnv::getPoint(std::int32_t i, double& x, double& y) const
{
    const Node* node = nodeAt(i);
    if (node == nullptr)
    {
        x = 0.0;
        y = 0.0;
        return false;
    }
    x = node->value.x;
    y = node->value.y;
    return true;
}

void VLBreakPointEnv::movePoint(std::int32_t i, double x, double y)
{
    Node* node = nodeAt(i);
    if (node == nullptr)
        return;
    VL3Point& point = node->value;
    if (!std::isfinite(x))
        x = point.x;
    if (!std::isfinite(y))
        y = point.y;
    if (x == point.x && y == point.y)
        return;
    // End points take only the new y, so the stored range needs no update.
    if (node->previous == nullptr || node->next == nullptr)
    {
        point.y = y;
        return;
    }
    const double x0 = point.x;
    const double left = node->previous->value.x;
    const double right = node->next->value.x;
    double newX = x;
    if (x <= left)
    {
        // The gap left is 1% of the old distance, at most 0.001: with left at 0, an old x of 0.5
        // stops at about 0.001 and an old x of 0.05 at about 0.0005.
        const double gap = (x0 - left) * kMoveFraction;
        newX = gap > kMoveGap ? left + kMoveGap : left + gap;
    }
    else if (x >= right)
    {
        const double gap = (right - x0) * kMoveFraction;
        newX = gap > kMoveGap ? right - kMoveGap : right - gap;
    }
    point.x = newX;
    point.y = y;
}

std::int32_t VLBreakPointEnv::findNearestPoint(double x, double y, double radius) const
{
    double best = kSearchStart;
    std::int32_t bestIndex = 0;
    std::int32_t index = 0;
    for (const Node* node = m_points.firstNode(); node != nullptr; node = node->next, ++index)
    {
        const double dx = x - node->value.x;
        const double dy = y - node->value.y;
        const double distance = dx * dx + dy * dy;
        if (distance < best)
        {
            best = distance;
            bestIndex = index;
        }
    }
    // best is a squared distance, hence the root. A point 0.03 and 0.04 away lies at 0.05, so a
    // radius of 0.1 finds it and one of 0.02 gives -1.
    return radius > std::sqrt(best) ? bestIndex : -1;
}

double VLBreakPointEnv::valueAt(double x, bool interpolate) const
{
    const Node* node = m_points.firstNode();
    if (node == nullptr)
        return 0.0;
    while (node != nullptr && !(x <= node->value.x))
        node = node->next;
    if (node == nullptr)
        return m_points.lastNode()->value.y; // beyond the last point (or not a number)
    if (x == node->value.x || node->previous == nullptr)
        return node->value.y; // on a point, or below the first one
    const VL3Point& a = node->previous->value;
    const VL3Point& b = node->value;
    if (!interpolate)
        return a.y;
    const double slope = (b.y - a.y) / (b.x - a.x);
    if (std::isfinite(slope))
        return a.y + (x - a.x) * slope;
    // Points closer in x than a slope can express (a subnormal gap), or y values too far
    // apart for their difference: weigh the two ends by the fraction of the gap instead.
    const double t = (x - a.x) / (b.x - a.x);
    return a.y * (1.0 - t) + b.y * t;
}

void VLBreakPointEnv::render(double* values, std::int32_t n) const
{
    if (values == nullptr || n <= 0)
        return;
    const Node* first = m_points.firstNode();
    if (first == nullptr)
    {
        for (std::int32_t j = 0; j < n; ++j)
            values[j] = 0.0;
        return;
    }

    std::int32_t j = 0;
    const double size = static_cast<double>(n);
    for (const Node* node = first; node->next != nullptr && j < n; node = node->next)
    {
        const VL3Point& a = node->value;
        const VL3Point& b = node->next->value;
        const double span = (b.x - a.x) * size;
        const double whole = std::trunc(span);
        // Rounded to the nearest whole count, halves up; kept in double so that no span,
        // however wide, overflows an integer.
        const double steps = span - whole >= 0.5 ? whole + 1.0 : whole;
        // A segment less than half an entry wide writes nothing; the next one starts at its own
        // left y.
        if (!(steps >= 1.0))
            continue;
        // The right point's y is not written here; the next segment starts with it. From y 0 to 1
        // with n = 8 and an x gap of 0.3, the span 2.4 becomes 2 steps and the entries are 0 and
        // 0.5.
        const double increment = (b.y - a.y) / steps;
        const double room = static_cast<double>(n - j);
        // Compared as doubles first, so only a count below the remaining room is converted to an
        // integer.
        const std::int32_t stored = steps < room ? static_cast<std::int32_t>(steps) : n - j;
        double v = a.y;
        for (std::int32_t k = 0; k < stored; ++k)
        {
            values[j++] = v;
            v += increment;
        }
    }

    // Entries no segment reached repeat the last one written, or the curve's start value
    // when the span was too short to write any.
    const double fill = j > 0 ? values[j - 1] : first->value.y;
    for (; j < n; ++j)
        values[j] = fill;
}

double VLBreakPointEnv::getRangeEnd() const
{
    return m_range.getMinimum() + m_range.getWidth();
}

double VLBreakPointEnv::getRangeStart() const
{
    return m_range.getMinimum();
}

VLFRange VLBreakPointEnv::getRange() const
{
    return m_range;
}

void VLBreakPointEnv::resetPoints()
{
    m_range = VLFRange();
    m_points.removeAll();
    // Appended directly, since insertPoint would widen the range to end at 1.
    m_points.append(VL3Point{0.0, 0.0, 0.0});
    m_points.append(VL3Point{1.0, 0.0, 0.0});
}

} // namespace velmora
