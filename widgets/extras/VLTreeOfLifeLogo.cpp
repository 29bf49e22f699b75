/*
 * Animates a pool of nodes and paints them as lines or pie segments. Each timer tick shrinks the
 * nodes, returns faded ones to spare, then ages the growing ones, which split through trySplit or
 * finish. Nodes just move between the three lists, so their total stays as the constructor set it:
 * poolSize, but at least 2. paint reads the lists and the figureSize that resized computes, and
 * changes neither.
 */
#include "widgets/extras/VLTreeOfLifeLogo.h"

#include "foundation/VLRandom.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

constexpr double kShrink = 0.995;
constexpr double kMinimumGap = 0.03;
constexpr double kEdgeMargin = 0.01;

// Clamps before narrowing: a channel of 254 raised by 4 is 258, which would wrap to 2 as a byte.
juce::uint8 stepped(juce::uint8 channel)
{
    VLRandom& random = *VLRandom::getInstance();
    const int step = static_cast<int>(random.next() % 5u) * random.nextSign();
    return static_cast<juce::uint8>(juce::jlimit(0, 255, channel + step));
}

} // namespace

VLTreeOfLifeLogo::VLTreeOfLifeLogo(int drawingStyle, int poolSize, int tickMilliseconds)
    : style(drawingStyle)
{
    spare.resize(static_cast<std::size_t>(std::max(1, poolSize - 1)));
    Node seed;
    seed.size = 1.0;
    seed.first = 0.5;
    seed.second = 0.52;
    seed.thicknessA = seed.thicknessB = 3.0;
    seed.life = 20;
    seed.colour = juce::Colour(0xff40a040u);
    growing.push_back(seed);
    startTimer(std::max(1, tickMilliseconds));
}

VLTreeOfLifeLogo::~VLTreeOfLifeLogo()
{
    stopTimer();
}

// The list must not be empty; trySplit checks for two spares before its two calls.
VLTreeOfLifeLogo::Node VLTreeOfLifeLogo::takeSpare()
{
    Node node = spare.back();
    spare.pop_back();
    return node;
}

// Replaces growing[index] by two children and moves the parent to finished. On false nothing has
// changed.
bool VLTreeOfLifeLogo::trySplit(std::size_t index)
{
    if (spare.size() < 2)
        return false;
    // A copy, because the erase below shifts the elements and push_back can reallocate.
    const Node parent = growing[index];
    double left = 0.0, right = 1.0;
    // Finds the nearest growing neighbours on both sides; 0 and 1 stand in where there is none.
    for (const Node& other : growing)
    {
        if (other.first < parent.first)
            left = std::max(left, other.first);
        else if (other.first > parent.first)
            right = std::min(right, other.first);
    }
    // Gaps above 0.03 less the 0.01 margin leave each range below more than 0.02 wide. The seed at
    // 0.5 gets 0.01..0.5 and 0.5..0.99.
    if (parent.first - left <= kMinimumGap || right - parent.first <= kMinimumGap)
        return false;

    VLRandom& random = *VLRandom::getInstance();
    const double positions[2] = {random.nextDouble(VLFRange(left + kEdgeMargin, parent.first)),
                                 random.nextDouble(VLFRange(parent.first, right - kEdgeMargin))};
    growing.erase(growing.begin() + static_cast<std::ptrdiff_t>(index));
    for (const double at : positions)
    {
        Node child = takeSpare();
        child.size = parent.size;
        child.first = at;
        child.second = std::min(1.0, at + (parent.second - parent.first));
        child.thicknessA = parent.thicknessA;
        child.thicknessB = parent.thicknessB;
        child.life = 20 + static_cast<int>(random.next() % 20u);
        child.childMade = false;
        child.colour =
            juce::Colour(stepped(parent.colour.getRed()), stepped(parent.colour.getGreen()),
                         stepped(parent.colour.getBlue()));
        growing.push_back(child);
    }
    Node done = parent;
    done.childMade = true;
    finished.push_back(done);
    return true;
}

void VLTreeOfLifeLogo::tick()
{
    for (std::vector<Node>* list : {&growing, &finished})
        for (Node& node : *list)
        {
            node.size *= kShrink;
            node.thicknessA *= kShrink;
            node.thicknessB *= kShrink;
        }
    // Runs before the ageing loop, so nodes freed here can serve a split in the same tick. From
    // the seed's 3.0, thickness takes 541 ticks to fall below 0.2, later than size needs for 0.1.
    for (auto it = finished.begin(); it != finished.end();)
    {
        if (it->size < 0.1 && it->thicknessA < 0.2 && it->thicknessB < 0.2)
        {
            spare.push_back(*it);
            it = finished.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Oldest first, so that nodes finish in the order they grew.
    for (std::size_t i = 0; i < growing.size();)
    {
        if (--growing[i].life > 0)
        {
            ++i;
            continue;
        }
        // The split erased entry i, so the next node now sits there and i must not advance. The
        // children at the end also age in this tick.
        if (trySplit(i))
            continue;
        if (growing.size() == 1)
        {
            // Tries to split again at the next tick.
            growing[i].life = 1;
            break;
        }
        finished.push_back(growing[i]);
        growing.erase(growing.begin() + static_cast<std::ptrdiff_t>(i));
    }
    repaint();
}

void VLTreeOfLifeLogo::mouseDown(const juce::MouseEvent& event)
{
    if (juce::Component* parent = getParentComponent())
        parent->mouseDown(event.getEventRelativeTo(parent));
}

void VLTreeOfLifeLogo::resized()
{
    switch (style)
    {
    case 0:
        figureSize = getHeight();
        break;
    case 1:
        figureSize = getWidth();
        break;
    default:
        figureSize = std::min(getWidth(), getHeight());
        break;
    }
    repaint();
}

void VLTreeOfLifeLogo::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white.withAlpha(0.0f));
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    if (style == 0)
    {
        for (const Node& node : finished)
        {
            g.setColour(node.colour);
            // A size of 0.5 in a component 200 high draws a line of 100.
            const float length = static_cast<float>(node.size * figureSize);
            g.drawLine(static_cast<float>(node.first) * w, h, static_cast<float>(node.first) * w,
                       h - length, static_cast<float>(node.thicknessA));
        }
    }
    else if (style == 2)
    {
        const juce::Point<float> centre(w * 0.5f, h * 0.5f);
        for (const std::vector<Node>* list : {&finished, &growing})
            for (const Node& node : *list)
            {
                const auto radius = static_cast<float>(node.size * figureSize * 0.5);
                // JUCE measures these angles clockwise from the top, so 0.25 points right and 0.5
                // down.
                const auto a = static_cast<float>(node.first * juce::MathConstants<double>::twoPi);
                const auto b = static_cast<float>(node.second * juce::MathConstants<double>::twoPi);
                juce::Path segment;
                segment.addPieSegment(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius,
                                      a, b, 0.0f);
                g.setColour(node.colour);
                g.fillPath(segment);
                for (const float angle : {a, b})
                    g.drawLine({centre, centre.getPointOnCircumference(radius, angle)},
                               static_cast<float>(node.thicknessB));
            }
    }
}

} // namespace velmora
