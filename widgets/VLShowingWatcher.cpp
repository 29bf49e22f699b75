/*
 * Forwards each visibility change of the watched component to a callback, with isShowing() read at
 * the moment of the change.
 */
#include "widgets/VLShowingWatcher.h"

namespace velmora
{

VLShowingWatcher::VLShowingWatcher(juce::Component& component, std::function<void(bool)> changed)
    : juce::ComponentMovementWatcher(&component), watched(component), onChange(std::move(changed))
{
}

VLShowingWatcher::~VLShowingWatcher() = default;

void VLShowingWatcher::componentVisibilityChanged()
{
    if (onChange)
        onChange(watched.isShowing());
}

} // namespace velmora
