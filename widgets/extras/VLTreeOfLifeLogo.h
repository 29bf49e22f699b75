#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora
{

/** An animated branching figure. A fixed pool of nodes moves between three lists: growing
    nodes age each tick and, when their life runs out, split into two children from the spare
    list (when two are spare and their neighbours leave room), or finish; every node shrinks
    by 0.995 per tick, and finished nodes that have all but vanished return to the spare list.
    The last growing node never finishes, so the figure keeps growing.

    Styles: 0 draws the finished nodes as lines across the width, 2 draws every node as a pie
    segment around the centre, 1 draws only the (transparent) background. Randomness comes
    from the process-wide VLRandom.

    Message thread only; its own timer drives it. */
class VLTreeOfLifeLogo : public juce::Component, private juce::Timer
{
public:
    struct Node
    {
        double size = 0.0;
        double first = 0.0;  // position (style 0) or angle (style 2), 0..1
        double second = 0.0; // the segment's other edge, 0..1
        double thicknessA = 1.0;
        double thicknessB = 1.0;
        int life = 0;
        bool childMade = false;
        juce::Colour colour;
    };

    explicit VLTreeOfLifeLogo(int style = 0, int poolSize = 64, int tickMilliseconds = 40);
    ~VLTreeOfLifeLogo() override;

    /** One step of the animation (what the timer runs). */
    void tick();

    int getStyle() const { return style; }
    double getFigureSize() const { return figureSize; }
    const std::vector<Node>& getGrowing() const { return growing; }
    const std::vector<Node>& getFinished() const { return finished; }
    const std::vector<Node>& getSpare() const { return spare; }

    void mouseDown(const juce::MouseEvent& event) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { tick(); }
    bool trySplit(std::size_t index);
    Node takeSpare();

    std::vector<Node> growing, finished, spare;
    int style;
    double figureSize = 0.0;
};

} // namespace velmora
