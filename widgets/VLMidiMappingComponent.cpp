/*
 * Lets controls be clicked and tied to incoming MIDI, and draws that state over the child
 * components. Registration fills a list of records; mouseDown arms records and gives them group
 * numbers; the audio-thread call walks the same list group by group and disarms what the engine
 * accepted. Painting reads the records back, so the learnt channel and controller live both in the
 * engine and here. The atomics in each record carry changes between the two threads, while the
 * list itself has no lock and must not change during an audio block.
 */
#include "widgets/VLMidiMappingComponent.h"

#include "foundation/VLLog.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace velmora
{

namespace
{
const char* const kCategory = "MIDI_UI";
const char* const kPerformLocation = "velmora::VLMidiMappingComponent::performMappingFromMidiData";

// The computer-keyboard piano: key letter and its offset from the octave's C.
struct PianoKey
{
    char key;
    int offset;
};
// The offsets run past the octave: K is 12, the next C, and O and L lie above it. Z and X must
// stay out of this table because keyPressed uses them to change the octave.
const PianoKey kPianoKeys[] = {{'A', 0},  {'W', 1},  {'S', 2},  {'E', 3},  {'D', 4},
                               {'F', 5},  {'T', 6},  {'G', 7},  {'Y', 8},  {'H', 9},
                               {'U', 10}, {'J', 11}, {'K', 12}, {'O', 13}, {'L', 14}};
constexpr int kLowestOctave = 0;
// With the largest offset, 14, the highest octave gives note 12 * 8 + 14 = 110, which stays inside
// the MIDI range of 0 to 127.
constexpr int kHighestOctave = 8;
} // namespace

VLMidiMappingComponent::VLMidiMappingComponent()
    : blinkTimer(std::make_unique<VLTimer>()), holdUntil(std::numeric_limits<std::int64_t>::min())
{
    // The callback is given a raw pointer to this object, so the timer must not outlive it.
    blinkTimer->setCallback(
        [](void* self) { static_cast<VLMidiMappingComponent*>(self)->blinkTimerFired(); }, this);
}

VLMidiMappingComponent::~VLMidiMappingComponent()
{
    // The timer goes first, while the members its callback uses, such as blinkOn, still exist.
    // Left to member order, it would be destroyed after them.
    blinkTimer.reset();
}

void VLMidiMappingComponent::setLearnEngine(VLMidiLearnEngine* engine)
{
    learnEngine.store(engine);
}

void VLMidiMappingComponent::registerChildCCReceiver(std::uint16_t controlValueId,
                                                     juce::Component* component,
                                                     juce::Rectangle<int> area)
{
    if (component != nullptr || (area.getWidth() > 0 && area.getHeight() > 0))
    {
        // Records are held by pointer because their atomics can't be moved when the vector grows.
        // It also keeps a record's address steady, which the right-click menu relies on to find
        // its target again.
        auto record = std::make_unique<Record>();
        record->component = component;
        record->area = area;
        record->controlValueId = controlValueId;
        records.push_back(std::move(record));
        // Kept in step with records: entry i here belongs to record i, and setMappingMode indexes
        // both with the same number.
        savedEnabled.push_back(true);
    }
    logMessage(kCategory, "velmora::VLMidiMappingComponent::registerChildCCReceiver",
               "registered child receiver component.");
}

void VLMidiMappingComponent::clearChildCCReceivers()
{
    records.clear();
    savedEnabled.clear();
    groupCount.store(0);
}

VLMidiMappingComponent::ReceiverState VLMidiMappingComponent::getReceiver(int index) const
{
    // The index is not checked and must be below getReceiverCount. Each atomic is loaded on its
    // own, so a learn on the audio thread can fall between two of the loads.
    const Record& r = *records[static_cast<std::size_t>(index)];
    return {r.kind,         r.controlValueId, r.partId,           r.armed.load(),
            r.group.load(), r.channel.load(), r.controller.load()};
}

void VLMidiMappingComponent::setMappingMode(int mode)
{
    mappingMode.store(mode);
    groupCount.store(0);
    if (mode != modeOff)
        blinkTimer->startTimer(kBlinkMilliseconds);
    else
        blinkTimer->stopTimer();
    if (mode != modeOff)
        std::fill(savedEnabled.begin(), savedEnabled.end(), true);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        Record& r = *records[i];
        // Disarming comes before the component check, so a record that has only an area, or whose
        // component was deleted, is disarmed too. The learnt channel and controller are left
        // alone, which keeps the "M" marks across mode changes.
        r.armed.store(false);
        juce::Component* c = r.component.getComponent();
        if (c == nullptr)
            continue;
        auto* button = dynamic_cast<VLImageButton*>(c);
        if (mode != modeOff)
        {
            // Read before the button is disabled below; afterwards it would say false whatever the
            // button's state had been.
            savedEnabled[i] = c->isEnabled();
            c->setInterceptsMouseClicks(false, false);
            if (button != nullptr)
                button->setEnabled(false);
        }
        else
        {
            c->setInterceptsMouseClicks(true, true);
            if (button != nullptr)
                button->setEnabled(savedEnabled[i]);
        }
    }
    repaint();
}

std::int64_t VLMidiMappingComponent::steadyMilliseconds()
{
    // A steady clock does not jump when the system time is set, so the hold can be neither
    // stretched nor cut short that way.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void VLMidiMappingComponent::performMappingFromMidiData(const std::uint8_t* bytes, int count)
{
    performMappingFromMidiDataAt(bytes, count, steadyMilliseconds());
}

void VLMidiMappingComponent::performMappingFromMidiDataAt(const std::uint8_t* bytes, int count,
                                                          std::int64_t nowMilliseconds)
{
    // Empty blocks arrive with every host block: they hold nothing to learn, start no hold
    // and are not logged, so that the audio thread stays quiet while a mode is on.
    if (bytes == nullptr || count <= 0 || nowMilliseconds < holdUntil.load())
        return;
    // A block at 1000 sets the limit to 1500: one at 1499 is dropped, one at 1500 is taken. The
    // hold starts before the engine and the mode are looked at, so a block that teaches nothing
    // starts it as well. The initial limit is the smallest 64-bit value, so the first block is
    // never held back.
    holdUntil.store(nowMilliseconds + kHoldMilliseconds);
    logMessage(kCategory, kPerformLocation, "midi mapping from %d raw data bytes.", count);
    VLMidiLearnEngine* engine = learnEngine.load();
    if (engine == nullptr)
        return;
    const int mode = mappingMode.load();
    if (mode == modeControllers)
        learnControllers(*engine, bytes, count);
    else if (mode == modeKeys)
        learnKeys(*engine, bytes, count);
}

void VLMidiMappingComponent::learnControllers(VLMidiLearnEngine& engine, const std::uint8_t* bytes,
                                              int count)
{
    // The unread position carries across groups: each group takes the next controller
    // message of the block.
    int unread = 0;
    const int groups = groupCount.load();
    for (int g = 0; g <= groups; ++g)
    {
        // Reset for each group, so that a group's first armed control reads a new message instead
        // of sharing the previous group's controller.
        std::int32_t marker = -1;
        std::int32_t channel = -1;
        std::int32_t controller = -1;
        for (const auto& record : records)
        {
            Record& r = *record;
            if (r.group.load() != g || !r.armed.load())
                continue;
            std::int32_t result = 0;
            // The group's controller is already known from an earlier record, so this control
            // joins it without using up more bytes. Example: groups 1 and 2 are armed, with two
            // controls in group 1, and the block holds two controller messages of three bytes. The
            // first control takes bytes 0 to 2, the second is added to the same controller, and
            // group 2 reads on from byte 3.
            if (marker >= 0 && channel >= 0 && controller >= 0)
            {
                result = engine.midiMapAddCCToControlValue(r.controlValueId, channel, controller);
            }
            else if (count - unread >= 3)
            {
                std::int32_t used = 0;
                result = engine.mapMidiContinousControllerFromData(r.controlValueId, bytes + unread,
                                                                   count - unread, &marker,
                                                                   &channel, &controller, &used);
                // The clamp keeps unread between 0 and count whatever the engine reports, so the
                // pointer and length passed next stay inside the block.
                unread += std::clamp(used, 0, count - unread);
            }
            if (result == 1)
            {
                r.armed.store(false);
                // Group numbers start at 1 and the loop at 0, so -1 matches no group.
                r.group.store(-1);
                r.channel.store(channel);
                r.controller.store(controller);
                logMessage(kCategory, kPerformLocation, "successfully stream mapped chan %d cc %d",
                           channel, controller);
            }
            else
            {
                logMessage(kCategory, kPerformLocation, "unsuccessful mapping chan %d cc %d!",
                           channel, controller);
            }
        }
    }
}

void VLMidiMappingComponent::learnKeys(VLMidiLearnEngine& engine, const std::uint8_t* bytes,
                                       int count)
{
    const int groups = groupCount.load();
    for (int g = 0; g <= groups; ++g)
        for (const auto& record : records)
        {
            // Unlike controllers, key ranges don't share out the block: every armed record is
            // offered the same bytes from the start, and the groups only set the order. A record
            // the engine turns down stays armed for a later block.
            Record& r = *record;
            if (r.group.load() == g && r.armed.load() &&
                engine.mapMidiKeyRangeFromData(r.partId, bytes, count) == 1)
                r.armed.store(false);
        }
}

juce::Rectangle<int> VLMidiMappingComponent::areaOf(const juce::Component& c) const
{
    // A control nested deeper than a direct child is mapped into this component's space.
    if (c.getParentComponent() == this || !isParentOf(&c))
        return c.getBounds();
    return getLocalArea(&c, c.getLocalBounds());
}

juce::Rectangle<int> VLMidiMappingComponent::hitRectangleOf(int index) const
{
    const Record& r = *records[static_cast<std::size_t>(index)];
    const juce::Component* c = r.component.getComponent();
    return c != nullptr && c->isVisible() ? areaOf(*c) : r.area;
}

// Differs from hitRectangleOf in that a hidden component still gives its own bounds; the
// registered area is used only when there is no component.
juce::Rectangle<int> VLMidiMappingComponent::markRectangleOf(const Record& r) const
{
    const juce::Component* c = r.component.getComponent();
    return c != nullptr ? areaOf(*c) : r.area;
}

void VLMidiMappingComponent::chooseRemoveMenuItem(std::function<void(int itemId)> chosen)
{
    juce::PopupMenu menu;
    menu.addItem(kRemoveItemId, "remove all mapped to this");
    juce::Component::SafePointer<VLMidiMappingComponent> self(this);
    // The call returns before a choice is made, so the lambda keeps its own copy of the callback
    // and a pointer that turns null if this component is deleted meanwhile.
    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                       [self, chosen](int item)
                       {
                           if (self != nullptr && chosen)
                               chosen(item);
                       });
}

void VLMidiMappingComponent::removeMappingOf(const Record* record)
{
    // The list may have changed while the menu was up.
    const auto found = std::find_if(records.begin(), records.end(),
                                    [record](const auto& r) { return r.get() == record; });
    if (found == records.end())
        return;
    Record& r = **found;
    // The mode is read when the choice arrives, not when the menu opened, so it decides which kind
    // of mapping is removed.
    const int mode = mappingMode.load();
    VLMidiLearnEngine* engine = learnEngine.load();
    if (mode == modeControllers)
    {
        if (engine != nullptr)
            engine->unmapControlValue(r.controlValueId);
        r.channel.store(-1);
        r.controller.store(-1);
    }
    else if (mode == modeKeys && engine != nullptr)
    {
        engine->unmapPartKeys(r.partId);
    }
    repaint();
}

void VLMidiMappingComponent::mouseDown(const juce::MouseEvent& event)
{
    const int mode = mappingMode.load();
    if (mode == modeOff)
        return;
    // The event may have been passed on by a child with its own coordinates, so the position is
    // converted before the hit test.
    const juce::Point<int> position = event.getEventRelativeTo(this).getPosition();
    // Runs from the last registered record to the first. A left click goes on through the whole
    // list and toggles each control under the mouse, while a right click stops at the first hit.
    for (int i = getReceiverCount() - 1; i >= 0; --i)
    {
        if (!hitRectangleOf(i).contains(position))
            continue;
        Record& r = *records[static_cast<std::size_t>(i)];
        if (event.mods.isRightButtonDown())
        {
            // The topmost control under the mouse is the one the menu is about.
            juce::Component::SafePointer<VLMidiMappingComponent> self(this);
            // Only compared with the list's pointers until removeMappingOf has found it there, so
            // a record dropped while the menu was open is not read through it.
            const Record* target = &r;
            chooseRemoveMenuItem(
                [self, target](int item)
                {
                    if (self != nullptr && item == kRemoveItemId)
                        self->removeMappingOf(target);
                });
            break;
        }
        else if (r.armed.load())
        {
            r.armed.store(false);
        }
        else
        {
            // A plain click starts a new group; Shift adds to the newest one.
            if (!(event.mods.isShiftDown() && groupCount.load() > 0))
                groupCount.fetch_add(1);
            r.group.store(groupCount.load());
            r.armed.store(true);
        }
    }
    repaint();
}

bool VLMidiMappingComponent::keyPressed(const juce::KeyPress& key)
{
    // Upper-casing lets one table entry match the letter with or without Shift.
    const auto code =
        juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    if (code == 'Z')
        octave = std::max(kLowestOctave, octave - 1);
    else if (code == 'X')
        octave = std::min(kHighestOctave, octave + 1);
    for (const PianoKey& k : kPianoKeys)
        if (code == static_cast<juce::juce_wchar>(k.key))
        {
            // At the starting octave 4, A plays 12 * 4 + 0 = 48 and L plays 48 + 14 = 62. Without
            // an engine the key is silent but still handled.
            if (VLMidiLearnEngine* engine = learnEngine.load())
                engine->noteOnAll(12 * octave + k.offset, 1.0);
            break;
        }
    // Returning true for keys that play nothing as well stops JUCE from offering them to parent
    // components.
    return true;
}

void VLMidiMappingComponent::blinkTimerFired()
{
    blinkOn = !blinkOn;
    postCommandMessage(commandRepaint);
}

void VLMidiMappingComponent::paintOverChildren(juce::Graphics& g)
{
    const int mode = mappingMode.load();
    if (mode != modeOff)
    {
        for (int i = 0; i < getReceiverCount(); ++i)
        {
            const Record& r = *records[static_cast<std::size_t>(i)];
            // Record kinds use the same numbers as the modes, so this leaves only the controls
            // that the current mode can teach.
            if (r.kind != mode)
                continue;
            const juce::Rectangle<int> area = hitRectangleOf(i);
            juce::Colour colour(static_cast<juce::uint8>(255), static_cast<juce::uint8>(127),
                                static_cast<juce::uint8>(0));
            // An armed control is green in one blink phase and orange, like an unarmed one, in the
            // other.
            if (blinkOn && r.armed.load())
            {
                colour = juce::Colour(static_cast<juce::uint8>(0), static_cast<juce::uint8>(255),
                                      static_cast<juce::uint8>(0));
                if (mode == modeControllers)
                {
                    g.setColour(colour);
                    g.drawFittedText(juce::String(r.group.load()), area,
                                     juce::Justification::centred, 1);
                }
            }
            g.setColour(colour);
            g.drawRect(area, 3);
        }
        if (banner.isEmpty())
            banner = getLocalBounds();
        g.setColour(juce::Colour(static_cast<juce::uint8>(255), static_cast<juce::uint8>(255),
                                 static_cast<juce::uint8>(0), static_cast<juce::uint8>(127)));
        g.setFont(static_cast<float>(banner.getHeight()) / 4.0f);
        g.drawFittedText(mode == modeControllers ? "MIDI Controller Mapping Mode"
                                                 : "MIDI Key Mapping Mode",
                         banner, juce::Justification::centred, 3);
    }
    const juce::Colour plain = findColour(VLLookAndFeel::outlineColourId).withAlpha(0.5f);
    const juce::Colour bold = plain.contrasting(0.9f).withAlpha(0.5f);
    for (const auto& record : records)
    {
        // A negative controller means nothing has been learnt. This loop stands outside the mode
        // check, so the marks also show when mapping is off.
        if (record->controller.load() < 0)
            continue;
        const juce::Rectangle<int> area = markRectangleOf(*record);
        // The larger bold letter in a contrasting colour goes down first and serves as a backing
        // for the smaller one, so the mark can be read on light and dark controls.
        g.setColour(bold);
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        g.drawFittedText("M", area, juce::Justification::centredBottom, 1);
        g.setColour(plain);
        g.setFont(juce::Font(10.0f, juce::Font::plain));
        g.drawFittedText("M", area, juce::Justification::centredBottom, 1);
    }
}

} // namespace velmora
