#include "plugin/window/QuorvanePresetBox.h"

namespace velmora
{

void QuorvanePresetBox::showPopup()
{
    juce::PopupMenu menu(*getRootMenu());
    const int shown = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator items(menu, true); items.next();)
        if (juce::PopupMenu::Item& item = items.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == shown;
    if (menu.getNumItems() == 0)
        menu.addItem(1, getTextWhenNoChoicesAvailable(), false, false);

    // The look and feel places the list by the box's text label, a child of the box.
    juce::Label* text = nullptr;
    for (juce::Component* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            text = label;
    juce::LookAndFeel& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel(&lookAndFeel);
    const juce::PopupMenu::Options options =
        text != nullptr ? lookAndFeel.getOptionsForComboBoxPopupMenu(*this, *text)
                        : juce::PopupMenu::Options().withTargetComponent(this);
    menu.showMenuAsync(options,
                       [box = juce::Component::SafePointer<QuorvanePresetBox>(this)](int result)
                       {
                           if (box == nullptr)
                               return;
                           box->hidePopup();
                           if (result != 0)
                               box->choose(result);
                       });
}

void QuorvanePresetBox::choose(int itemId)
{
    // Selecting the item already shown changes nothing and so tells nobody: let go first.
    if (itemId == getSelectedId())
        setSelectedId(0, juce::dontSendNotification);
    setSelectedId(itemId, juce::sendNotificationAsync);
}

} // namespace velmora
