#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{

/** Keeps the plug-in's windows painting where the system sends them no vertical blanks.

    On Windows JUCE keeps every repaint a window asks for and hands them to the system only at a
    vertical blank, which a thread of its own waits for through DXGI. Where that wait fails (Wine,
    a remote session, a display that sleeps, a virtual machine without an output) or a monitor
    has no output to wait on, nothing is ever handed over: a window shows only what the system
    itself asks to be drawn (a part uncovered). This object notes the vertical blanks of every
    window of the plug-in (each JUCE peer of this module: editor, librarian, boxes, menus), and
    flushes the pending repaints of each window that has had none for `silenceMs`, from a timer
    at about the display's rate. A window whose blanks come is only watched.

    Elsewhere than Windows it does nothing: the peers there paint from a timer of their own.

    Editors hold it through juce::SharedResourcePointer: one object watches every window of the
    module while an editor is open, and its timer stops when the last editor goes. It never
    touches a peer that may be gone: a peer is used only while JUCE still lists it under the
    identity it was first seen with.

    Message thread only. */
class VLVBlankFallback : private juce::Timer
{
public:
    /** How long a window may go without a vertical blank before its repaints are flushed. */
    static constexpr double silenceMs = 50.0;
    /** The flushing rate where the display does not say its own. */
    static constexpr double defaultRateHz = 60.0;

    VLVBlankFallback();
    ~VLVBlankFallback() override;

    VLVBlankFallback(const VLVBlankFallback&) = delete;
    VLVBlankFallback& operator=(const VLVBlankFallback&) = delete;

    /** The timer's rate for a display's vertical frequency (absent or out of reason: 60 Hz). */
    static double flushRateHz(std::optional<double> displayHz);

private:
    struct Watch;

    void timerCallback() override;
    /** The watch of the peer, made (and listening) when the peer is new. */
    Watch& watchOf(juce::ComponentPeer& peer, double now);

    std::vector<std::unique_ptr<Watch>> watches;
};

} // namespace velmora
