#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

/** Tells when a component starts or stops showing on the screen, whatever changed it: the
    component's own visibility, an ancestor's, or the component being put into or taken out of
    a window (a host opening and closing the plug-in's editor does the last).

    Message thread only. The component must outlive the watcher. */
class VLShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    /** `changed` gets the new state (true: showing); it is not called for the state at
        construction. */
    VLShowingWatcher(juce::Component& component, std::function<void(bool)> changed);
    ~VLShowingWatcher() override;

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;

    juce::Component& watched;
    std::function<void(bool)> onChange;

    JUCE_DECLARE_NON_COPYABLE(VLShowingWatcher)
};

} // namespace velmora
