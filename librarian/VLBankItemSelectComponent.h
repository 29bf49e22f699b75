#pragma once

#include "librarian/VLLibrarianTableModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** The model of the librarian's slot table: rows are the slots of the selected bank, and
    double-clicks go to the librarian too. Dragging slot rows offers dragDescription, which the
    main window takes up to load the selected patch. It is a component only by its kind; it is
    never shown.

    Message thread only. The librarian is borrowed. */
class VLBankItemSelectComponent : public juce::Component, public VLLibrarianTableModel
{
public:
    static constexpr const char* dragDescription = "VLBankItemSelectComponent_patchData";

    explicit VLBankItemSelectComponent(VLBankMgrComponent& owner);

    void paint(juce::Graphics&) override {}

    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;
};

} // namespace velmora
