#include "plugin/QuorvaneMainComponent.h"

#include <cstring>

namespace velmora
{

juce::MemoryBlock QuorvaneMainComponent::getState()
{
    if (!hasEngine())
        return {};
    const juce::ScopedLock lock(uiLock);
    return juce::MemoryBlock(stateRecord.data(), stateRecord.size());
}

void QuorvaneMainComponent::setState(const juce::MemoryBlock& block)
{
    if (!hasEngine())
        return;
    const juce::ScopedLock lock(uiLock);
    const std::size_t count = std::min(block.getSize(), stateRecordSize);
    stateRecord.fill(0);
    if (count > 0)
        std::memcpy(stateRecord.data(), block.getData(), count);
}

void QuorvaneMainComponent::gatherStateRecord() {}

void QuorvaneMainComponent::restoreStateRecord() {}

void QuorvaneMainComponent::loadPresetList() {}

void QuorvaneMainComponent::refillPresetCombo() {}

void QuorvaneMainComponent::updatePresetButtons() {}

void QuorvaneMainComponent::savePreset() {}

void QuorvaneMainComponent::savePresetAs() {}

void QuorvaneMainComponent::clearSelectedPreset() {}

void QuorvaneMainComponent::comboBoxChanged(juce::ComboBox*) {}

std::array<std::uint8_t, QuorvaneMainComponent::stateRecordSize>
QuorvaneMainComponent::getStateRecord() const
{
    const juce::ScopedLock lock(uiLock);
    return stateRecord;
}

void QuorvaneMainComponent::setRecordPatchOrigin(const std::array<std::uint8_t, 16>& bankUuid,
                                                 int slotIndex)
{
    const juce::ScopedLock lock(uiLock);
    std::memcpy(stateRecord.data() + recordBankUuidOffset, bankUuid.data(), bankUuid.size());
    const std::int32_t slot = slotIndex;
    std::memcpy(stateRecord.data() + recordSlotIndexOffset, &slot, sizeof(slot));
}

int QuorvaneMainComponent::getRecordViewMode() const
{
    const juce::ScopedLock lock(uiLock);
    std::int32_t mode = 0;
    std::memcpy(&mode, stateRecord.data() + recordViewModeOffset, sizeof(mode));
    return mode;
}

} // namespace velmora
