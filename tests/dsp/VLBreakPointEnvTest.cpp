#include "dsp/VLBreakPointEnv.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using velmora::VLBreakPointEnv;

namespace
{
using Points = std::vector<std::pair<double, double>>;

Points pointsOf(const VLBreakPointEnv& curve)
{
    Points points;
    for (std::int32_t i = 0; i < curve.getPointCount(); ++i)
    {
        double x = 0.0, y = 0.0;
        EXPECT_TRUE(curve.getPoint(i, x, y));
        points.emplace_back(x, y);
    }
    return points;
}

// (0, 0), (0.5, 1), (1, 0): a triangle.
VLBreakPointEnv triangle()
{
    VLBreakPointEnv curve;
    curve.insertPoint(0.5, 1.0);
    return curve;
}
} // namespace

TEST(VLBreakPointEnv, NewCurveAndOrderedInsert)
{
    VLBreakPointEnv curve;
    EXPECT_EQ(pointsOf(curve), (Points{{0.0, 0.0}, {1.0, 0.0}}));
    EXPECT_EQ(curve.getRangeStart(), 0.0);
    EXPECT_EQ(curve.getRangeEnd(), 0.0);

    curve.insertPoint(0.5, 1.0);
    EXPECT_EQ(pointsOf(curve), (Points{{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}}));
    EXPECT_EQ(curve.getRange().getMinimum(), 0.0);
    EXPECT_EQ(curve.getRange().getWidth(), 0.5);

    curve.insertPoint(0.0, 0.7); // same x: replaces the y
    curve.insertPoint(-1.0, 0.2);
    curve.insertPoint(2.0, 0.3);
    curve.insertPoint(0.25, 0.4);
    EXPECT_EQ(pointsOf(curve),
              (Points{{-1.0, 0.2}, {0.0, 0.7}, {0.25, 0.4}, {0.5, 1.0}, {1.0, 0.0}, {2.0, 0.3}}));
    EXPECT_EQ(curve.getRangeStart(), -1.0);
    EXPECT_EQ(curve.getRangeEnd(), 2.0);

    // Coordinates that are not finite are ignored.
    const double inf = std::numeric_limits<double>::infinity();
    curve.insertPoint(std::nan(""), 0.0);
    curve.insertPoint(0.3, inf);
    EXPECT_EQ(curve.getPointCount(), 6);

    curve.resetPoints();
    EXPECT_EQ(pointsOf(curve), (Points{{0.0, 0.0}, {1.0, 0.0}}));
    EXPECT_EQ(curve.getRangeEnd(), 0.0);
}

TEST(VLBreakPointEnv, RemoveNarrowsTheRangeAtTheEnds)
{
    VLBreakPointEnv curve;
    for (double x : {-1.0, 0.25, 0.5, 2.0})
        curve.insertPoint(x, x);
    // Points: -1, 0, 0.25, 0.5, 1, 2; range [-1, 2].
    curve.removePoint(0);
    EXPECT_EQ(curve.getRangeStart(), 0.0);
    EXPECT_EQ(curve.getRangeEnd(), 2.0);
    curve.removePoint(curve.getPointCount() - 1);
    EXPECT_EQ(curve.getRangeEnd(), 1.0);
    curve.removePoint(1);
    EXPECT_EQ(pointsOf(curve), (Points{{0.0, 0.0}, {0.5, 0.5}, {1.0, 0.0}}));
    EXPECT_EQ(curve.getRangeEnd(), 1.0);

    // Indices outside the list remove nothing.
    curve.removePoint(-1);
    curve.removePoint(3);
    EXPECT_EQ(curve.getPointCount(), 3);

    // Down to a single point and then none, without touching a missing neighbour.
    curve.removePoint(0);
    curve.removePoint(0);
    EXPECT_EQ(curve.getPointCount(), 1);
    curve.removePoint(0);
    EXPECT_EQ(curve.getPointCount(), 0);
    curve.removePoint(0);
    double x = 5.0, y = 5.0;
    EXPECT_FALSE(curve.getPoint(0, x, y));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

TEST(VLBreakPointEnv, RemovingTheFirstPointBeyondTheRangeEmptiesIt)
{
    // A new curve's range is {0, 0}; its second point (1) lies beyond that end.
    VLBreakPointEnv curve;
    curve.removePoint(0);
    EXPECT_EQ(curve.getRangeStart(), 1.0);
    EXPECT_EQ(curve.getRange().getWidth(), 0.0);
}

TEST(VLBreakPointEnv, MoveKeepsTheOrder)
{
    struct Case
    {
        double from; // x of the middle point before the move
        double to;
        double expected;
    };
    const double fraction = static_cast<double>(0.01f);
    const double gap = static_cast<double>(0.001f);
    const Case cases[] = {
        {0.5, 0.05, 0.05},
        {0.5, -0.2, gap},                           // more than 0.1 away: stops 0.001 short
        {0.95, 1.5, 1.0 - (1.0 - 0.95) * fraction}, // closer: 1% of its distance
        {0.5, 1.0, 1.0 - gap},
        {0.05, 0.0, 0.0 + 0.05 * fraction},
    };
    for (const Case& c : cases)
    {
        VLBreakPointEnv curve;
        curve.insertPoint(c.from, 1.0);
        curve.movePoint(1, c.to, 0.5);
        double x = 0.0, y = 0.0;
        curve.getPoint(1, x, y);
        EXPECT_EQ(x, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(y, 0.5);
    }

    // End points keep their x; values that are not numbers keep the old coordinate; bad
    // indices are ignored.
    VLBreakPointEnv curve = triangle();
    curve.movePoint(0, 0.3, 0.9);
    curve.movePoint(2, 0.7, -0.4);
    curve.movePoint(1, std::nan(""), std::nan(""));
    curve.movePoint(1, std::nan(""), 0.6);
    curve.movePoint(7, 0.1, 0.1);
    curve.movePoint(-1, 0.1, 0.1);
    EXPECT_EQ(pointsOf(curve), (Points{{0.0, 0.9}, {0.5, 0.6}, {1.0, -0.4}}));
}

TEST(VLBreakPointEnv, FindNearestPoint)
{
    VLBreakPointEnv curve;
    EXPECT_EQ(curve.findNearestPoint(0.5, 0.5, 0.1), -1);
    EXPECT_EQ(curve.findNearestPoint(0.02, 0.0, 0.1), 0);
    EXPECT_EQ(curve.findNearestPoint(0.97, 0.01, 0.1), 1);
    EXPECT_EQ(curve.findNearestPoint(0.5, 0.0, 1.0), 0); // a tie keeps the earlier point
    // Nothing closer than the start distance sqrt(2): index 0 when the radius allows.
    EXPECT_EQ(curve.findNearestPoint(10.0, 10.0, 100.0), 0);
}

TEST(VLBreakPointEnv, ValueAtInsideAndAtTheEdges)
{
    VLBreakPointEnv curve = triangle();
    struct Case
    {
        double x;
        bool interpolate;
        double expected;
    };
    const Case cases[] = {
        {0.25, true, 0.5},         {0.75, true, 0.5},  {0.5, true, 1.0}, {0.5, false, 1.0},
        {0.25, false, 0.0},        {0.75, false, 1.0}, {0.0, true, 0.0}, {1.0, false, 0.0},
        {-0.5, false, 0.0},        {-0.5, true, 0.0}, // below the first point: its y
        {1.5, true, 0.0},          {1.5, false, 0.0}, // beyond the last point: its y
        {std::nan(""), true, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curve.valueAt(c.x, c.interpolate), c.expected) << c.x << " " << c.interpolate;

    curve.movePoint(2, 1.0, 0.25);
    EXPECT_EQ(curve.valueAt(3.0, true), 0.25);
    while (curve.getPointCount() > 0)
        curve.removePoint(0);
    EXPECT_EQ(curve.valueAt(0.5, true), 0.0);
}

TEST(VLBreakPointEnv, ValueAtBetweenNearlyCoincidentPointsStaysBetweenTheirValues)
{
    // x values a subnormal apart, and y values whose difference overflows: the line between
    // the two points still gives a value between their y values.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    struct Case
    {
        double x0, y0, x1, y1;
    };
    const Case cases[] = {{0.0, -1.0, 4 * tiny, 1.0},
                          {0.0, 1.0, 4 * tiny, -1.0},
                          {0.0, -big, 1.0, big},
                          {-tiny, big, tiny, -big}};
    for (const Case& c : cases)
    {
        VLBreakPointEnv curve;
        while (curve.getPointCount() > 0)
            curve.removePoint(0);
        curve.insertPoint(c.x0, c.y0);
        curve.insertPoint(c.x1, c.y1);
        ASSERT_EQ(curve.getPointCount(), 2);
        const double x = c.x0 + (c.x1 - c.x0) / 2;
        ASSERT_GT(x, c.x0);
        const double v = curve.valueAt(x, true);
        EXPECT_TRUE(std::isfinite(v)) << c.x1 << " " << c.y1;
        EXPECT_GE(v, std::min(c.y0, c.y1));
        EXPECT_LE(v, std::max(c.y0, c.y1));
    }
}

TEST(VLBreakPointEnv, RenderSegments)
{
    {
        VLBreakPointEnv ramp;
        ramp.movePoint(1, 1.0, 1.0);
        std::vector<double> table(4);
        ramp.render(table.data(), 4);
        EXPECT_EQ(table, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    }
    {
        // Spans round to whole entries: 0.3 * 4 = 1.2 -> 1, 0.7 * 4 = 2.8 -> 3.
        VLBreakPointEnv curve;
        curve.insertPoint(0.3, 1.0);
        std::vector<double> table(4);
        curve.render(table.data(), 4);
        EXPECT_EQ(table[0], 0.0);
        EXPECT_EQ(table[1], 1.0);
        EXPECT_EQ(table[2], 1.0 + (0.0 - 1.0) / 3.0);
        EXPECT_EQ(table[3], table[2] + (0.0 - 1.0) / 3.0);
    }
    {
        // Points that end early: the rest repeats the last entry written.
        VLBreakPointEnv curve;
        curve.removePoint(1);
        curve.insertPoint(0.5, 1.0);
        std::vector<double> table(4, 9.0);
        curve.render(table.data(), 4);
        EXPECT_EQ(table, (std::vector<double>{0.0, 0.5, 0.5, 0.5}));
    }
}

TEST(VLBreakPointEnv, RenderFillsEveryEntryWhateverTheSpan)
{
    struct Case
    {
        const char* name;
        std::function<void(VLBreakPointEnv&)> shape; // applied to a new curve
        std::int32_t n;
        double fill; // expected in every entry
    };
    const Case cases[] = {
        {"no points",
         [](VLBreakPointEnv& c)
         {
             c.removePoint(0);
             c.removePoint(0);
         },
         8, 0.0},
        {"a single point",
         [](VLBreakPointEnv& c)
         {
             c.movePoint(1, 1.0, 0.7);
             c.removePoint(0);
         },
         8, 0.7},
        {"a span shorter than one entry",
         [](VLBreakPointEnv& c)
         {
             c.movePoint(0, 0.0, 0.4);
             c.insertPoint(0.05, 1.0);
             c.removePoint(2);
         },
         8, 0.4},
        {"one entry", [](VLBreakPointEnv& c) { c.movePoint(0, 0.0, 0.6); }, 1, 0.6},
    };
    for (const Case& c : cases)
    {
        VLBreakPointEnv curve;
        c.shape(curve);
        std::vector<double> table(static_cast<std::size_t>(c.n), 9.0);
        curve.render(table.data(), c.n);
        for (double v : table)
            EXPECT_EQ(v, c.fill) << c.name;
    }
    // A huge span writes only the table and stops.
    VLBreakPointEnv wide;
    wide.movePoint(1, 1.0, 1.0);
    wide.insertPoint(1e300, 1.0);
    std::vector<double> table(4096);
    velmora::test::AllocationCounter counter;
    wide.render(table.data(), 4096);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(table[4095], 4095.0 / 4096.0);
}

TEST(VLBreakPointEnv, CopyRebuildsThePointsAndKeepsTheFlag)
{
    VLBreakPointEnv curve = triangle();
    curve.movePoint(0, 0.0, 0.3);
    curve.setActive(true);
    std::unique_ptr<velmora::VLObject> copy(curve.clone());
    auto& clone = dynamic_cast<VLBreakPointEnv&>(*copy);
    EXPECT_TRUE(clone.isActive());
    EXPECT_NE(clone.getId(), curve.getId());
    EXPECT_STREQ(clone.getClassName(), "VLBreakPointEnv");
    EXPECT_EQ(pointsOf(clone), pointsOf(curve));
    EXPECT_EQ(clone.getRangeEnd(), 1.0); // widened by the inserts
}
