#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

class VLBankMgrComponent;

/** The model of the librarian's bank table. It holds no data: row counts, cells and clicks go
    to the librarian, which maps rows to banks. Bank rows cannot be dragged.

    Message thread only. The librarian is borrowed. */
class VLBankSelectComponent : public juce::TableListBoxModel
{
public:
    explicit VLBankSelectComponent(VLBankMgrComponent& owner);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height,
                   bool rowIsSelected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    juce::String getCellTooltip(int row, int columnId) override;

private:
    VLBankMgrComponent& owner;
};

} // namespace velmora
