#pragma once

#include "plugin/model/QuorvaneInstance.h"
#include "plugin/model/QuorvaneMidiLearnTarget.h"
#include "plugin/window/QuorvaneDisplayArea.h"
#include "plugin/window/QuorvaneHelpMenu.h"
#include "plugin/window/QuorvaneKeyboardPart.h"
#include "plugin/window/QuorvaneKnobs.h"
#include "plugin/window/QuorvanePresetControls.h"
#include "plugin/window/QuorvaneWindowLayout.h"
#include "plugin/window/QuorvaneWindowPainter.h"
#include "plugin/window/QuorvaneWindowPump.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLMidiMappingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora
{

class VLBankMgrWindow;
class VLImageButton;
class VLPromptService;
class VLShowingWatcher;

/** The main window: a view over one instance's model (QuorvaneInstance), which it owns. The
    model is its first member after the dialogs it may own: made before every widget, gone
    after them. The processor owns the window for the instance's whole life; an editor only
    borrows it. The window shows the model and turns clicks into calls on it; it reaches the
    engine only through the model, and includes no engine header.

    What it owns: the model; the look and feel, the image buttons, the settings notice and the
    librarian window; the parts of plugin/window/, plain classes that own their widgets and
    add them to this window (every widget stays a direct child of it): QuorvaneWindowLayout
    (where things go), QuorvaneWindowPainter (colours, logo, background, painting),
    QuorvaneHelpMenu (the Help menu, the About panel, the hidden log word),
    QuorvaneKeyboardPart (the on-screen keyboard), QuorvaneKnobs (the parameter, volume and
    compressor knobs), QuorvanePresetControls (the preset box and its buttons),
    QuorvaneDisplayArea (the signal display, its data tap, the picture, the View menu) and
    QuorvaneWindowPump (the drain, the window watch, the meters and the tooltip window); and
    the model's listener, ModelFollower (QuorvaneMainComponentFollower.h), which shows what
    the model tells in those parts.

    The implementation: QuorvaneMainComponent.cpp (construction, layout, destruction, the
    librarian window), QuorvaneMainComponentEngine.cpp (what the model tells the window, MIDI
    learn, the meters' sources, the engine's values), QuorvaneMainComponentPatches.cpp (the
    librarian's slot loads) and QuorvaneMainComponentCommands.cpp (commands, buttons, keys and
    the view mode).

    Threads and locks: the message thread runs every widget, command and timer. The window
    calls the model, whose calls take the instance lock; it takes that lock itself only to
    mark itself going (the destructor) and while it applies the librarian's window settings,
    and the window watch only tries it. The audio thread reaches the window only through what
    the model installed: the learn target (learnFromMidi, while learning) and the display's
    data tap, both removed before the window goes. The releasing thread reaches it only to
    stop learning into the engine. */
class QuorvaneMainComponent : public VLMidiMappingComponent,
                              public juce::DragAndDropTarget,
                              public juce::Button::Listener,
                              public QuorvaneMidiLearnTarget
{
public:
    static constexpr int numParameterSliders = QuorvaneKnobs::numParameterSliders;
    /** The source the output meters poll: the part of whatever engine exists. */
    static constexpr std::int64_t outputMeterSource = -1;

    /** The settings that hold the web addresses of the Help menu ("Visit Velmora") and of the
        librarian's web button; empty until the user sets them. */
    static constexpr const char* makerUrlSetting = "maker_url";
    static constexpr const char* forumUrlSetting = "app_media_share_forum_url";
    static constexpr const char* mediaUrlSetting = "app_media_download_url";
    /** The user guide, in the folder "Quorvane" that ships beside the plug-ins. */
    static constexpr const char* userGuideFile = "Quorvane/QuorvaneUserGuide.html";

    /** The image buttons, in the order they are made. */
    enum ButtonId
    {
        clearMapButton,
        showLibrarianButton,
        mapMidiButton,
        savePresetButton,
        savePresetAsButton,
        resetButton,
        viewButton,
        muteOutputButton,
        bypassButton,
        muteInputButton,
        helpButton,
        buttonCount
    };

    /** The model's options. Without prompts the window makes JUCE's boxes (which never block
        a thread other than the message thread and answer "No" without a display), owned by
        the window and made before the model; without shiftHeld the keyboard is asked. */
    using Options = QuorvaneInstance::Options;

    /** Makes the model (the settings store, the library, the presets; the start-up reset is
        offered), then every widget; builds no engine and opens no window (the librarian
        window appears on first "SHOW BANK LIBRARIAN"). Message thread. */
    QuorvaneMainComponent();
    explicit QuorvaneMainComponent(Options options);
    /** The processor has released the engine before (else it is released here). Nothing is
        saved. Message thread. */
    ~QuorvaneMainComponent() override;

    /** The instance's model. */
    QuorvaneInstance& getInstance() noexcept { return instance; }

    // ---- Layout and life (QuorvaneMainComponent.cpp) ----

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    /** Leaving the editor takes every alert of this window down; the window's timers follow
        whether it shows. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    /** Makes the librarian window when it is missing, shows it and brings it to the front. */
    void showLibrarian();
    /** Moves every control of the window to the engine's value (the record's without an
        engine): output volume, compressor, parameter sliders and the mute button. */
    void showEngineValues();

    // ---- MIDI learn's target and the meters' sources (QuorvaneMainComponentEngine.cpp) ----

    /** True while MIDI learn takes the host's MIDI bytes instead of the MIDI manager. Audio
        thread. */
    bool isLearning() const noexcept override { return getMappingMode() != modeOff; }
    /** The overlay's view of the block's bytes. Audio thread. */
    void learnFromMidi(const std::uint8_t* bytes, int count) noexcept override;
    /** The level meters' poll: the engine's signal level of the source (0 input,
        outputMeterSource the part's output) and channel; 0.0 without an engine or while the
        instance lock is busy. Message thread or the window watch; tries the lock. */
    static double signalLevelCallback(void* context, std::int64_t source, std::int32_t channel,
                                      std::int32_t spare);
    /** The MIDI activity meter's poll: bytes since the last poll / 50, at most 1.2. */
    static double midiActivityLevelCallback(void* context, std::int64_t source = 0,
                                            std::int32_t channel = 0, std::int32_t spare = 0);

    // ---- The librarian's slots (QuorvaneMainComponentPatches.cpp) ----

    /** The librarian's double-click callback: the model plays the selected slot. */
    static void bankPatchLoadCallback(void* context);
    /** The librarian's slot drag. */
    bool isInterestedInDragSource(const SourceDetails& details) override;
    /** Plays the own librarian's single selected slot; a drag from elsewhere is refused with
        the "Patch load failed" box. */
    void itemDropped(const SourceDetails& details) override;

    // ---- Commands, keys and the view mode (QuorvaneMainComponentCommands.cpp) ----

    void handleCommandMessage(int commandId) override;
    void buttonClicked(juce::Button* button) override;
    /** Stores the mode in the record and shows its display. */
    void setViewMode(int mode);
    bool keyPressed(const juce::KeyPress& key) override;
    /** Note keys of the computer keyboard play the on-screen keyboard (when enabled), whatever
        part of the window has the focus. */
    bool keyStateChanged(bool isKeyDown) override;
    /** The window, or a part of it, lost the focus: notes of computer keys stop. */
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    // ---- Painting (QuorvaneWindowPainter) ----

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    // ---- The parts and widgets, for the parts above and for tests (message thread) ----

    QuorvaneWindowPainter& painter() const { return *windowPainter; }
    QuorvaneHelpMenu& helpMenu() { return help; }
    QuorvaneKnobs& knobs() const { return *windowKnobs; }
    QuorvanePresetControls& presetControls() const { return *presetPart; }
    QuorvaneKeyboardPart& keyboard() const { return *keyboardPart; }
    QuorvaneWindowPump& pump() const { return *windowPump; }
    QuorvaneDisplayArea& display() { return displayArea; }
    VLImageButton& getButton(ButtonId id) const { return *buttons[static_cast<size_t>(id)]; }
    /** The librarian window, or null before the first "SHOW BANK LIBRARIAN". */
    VLBankMgrWindow* getLibrarianWindow() const { return librarianWindow.get(); }
    VLLookAndFeel& getLookAndFeelObject() { return lookAndFeel; }
    /** The one line that says the settings cannot be saved, and where; hidden while they
        can. */
    const juce::Label& getSettingsNotice() const { return *settingsNotice; }
    bool isReady() const { return ready.load(); }
    /** The panels of the current size. */
    const QuorvaneWindowLayout::Panels& getPanels() const { return panels; }

private:
    /** What the model tells the window (QuorvaneMainComponentEngine.cpp). */
    class ModelFollower;

    void createButtons();
    /** Runs what the audio thread marked: slider moves, only while the window shows. */
    void drainPendingWork();

    /** The window's own dialogs when the options brought none: they outlive the model. */
    std::unique_ptr<VLPromptService> ownedPrompts;
    /** The model: made before, and gone after, every widget. */
    QuorvaneInstance instance;
    /** The model's listener: registered once the widgets stand, first to go. */
    std::unique_ptr<ModelFollower> follower;

    // Look and feel first: every widget below refers to it.
    VLLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Label> settingsNotice;
    std::unique_ptr<VLBankMgrWindow> librarianWindow;
    /** Takes the librarian's window off the screen with this window (a host closing the
        editor) and brings it back with it. */
    std::unique_ptr<VLShowingWatcher> showingWatcher;
    /** The preset box and what its buttons do. */
    std::unique_ptr<QuorvanePresetControls> presetPart;
    std::array<std::unique_ptr<VLImageButton>, buttonCount> buttons;
    std::unique_ptr<QuorvaneKnobs> windowKnobs;
    /** The drain, the window watch, the meters and the tooltip window. */
    std::unique_ptr<QuorvaneWindowPump> windowPump;
    std::unique_ptr<QuorvaneKeyboardPart> keyboardPart;
    /** Made once the widgets exist. */
    std::unique_ptr<QuorvaneWindowPainter> windowPainter;
    QuorvaneHelpMenu help{*this};
    QuorvaneDisplayArea displayArea{*this};
    std::atomic<bool> ready{false};
    QuorvaneWindowLayout::Panels panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvaneMainComponent)
};

} // namespace velmora
