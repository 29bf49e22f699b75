#pragma once

namespace velmora
{

/** Ids of the command messages that components post to one another with
    juce::Component::postCommandMessage, to defer work to the message thread. The target's
    handleCommandMessage runs later on the message thread, in posting order; a message to a
    component deleted in between is dropped, and posting twice delivers twice, so handlers
    tolerate repeats. Handlers switch on the id and ignore ids they do not know.

    This is the only road from other threads (event thread, audio thread, control-value
    listeners) to the interface. */
enum VLCommandId : int
{
    /** A part's patch changed: refresh sliders, names, maps and the host display. */
    commandPatchChanged = 0x4011,
    /** Move the sliders of the queued control values. */
    commandControlValuesChanged = 0x4016,
    /** Call resized. */
    commandRelayout = 0x4017,
    /** Repaint. */
    commandRepaint = 0x4019,
    /** Posted by a document window to each child when it closes for good. */
    commandWindowClosing = 0x4022,
    /** Posted by a document window to its owner when it closes for good. */
    commandWindowClosed = 0x4023,
    /** Re-read colours and rebuild tinted images (lookAndFeelChanged). */
    commandColoursChanged = 0x4026,
    /** Apply the saved window settings (the librarian's saved layout). */
    commandApplyWindowSettings = 0x4027,
    /** Re-apply editability, images and colours of a metadata panel. */
    commandReapplyColours = 0x4028,
    /** Show or hide the help buttons by the setting "show_help_buttons". */
    commandHelpButtonsChanged = 0x402B,
    /** Size both metadata panels to their viewports. */
    commandFitPanelToViewport = 0x402C,
    /** A render engine was built: re-colour; the first time, load banks and librarian state. */
    commandEngineRebuilt = 0x402E,
    /** Posted by a document window to its owner whenever its active state changes. */
    commandWindowActivationChanged = 0x4042,
};

} // namespace velmora
