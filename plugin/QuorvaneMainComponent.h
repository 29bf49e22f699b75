#pragma once

#include "engine/VLRenderEngine.h"
#include "foundation/VLSmartPtr.h"
#include "plugin/files/QuorvaneStateRecord.h"
#include "plugin/model/QuorvaneBlockPath.h"
#include "plugin/model/QuorvaneCompressorKeeper.h"
#include "plugin/model/QuorvaneEngineControls.h"
#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneHostParameters.h"
#include "plugin/model/QuorvaneLibrary.h"
#include "plugin/model/QuorvaneMessageThreadWork.h"
#include "plugin/model/QuorvaneMidiLearnTarget.h"
#include "plugin/model/QuorvanePlayingPatch.h"
#include "plugin/model/QuorvanePresets.h"
#include "plugin/model/QuorvaneStateKeeper.h"
#include "plugin/window/QuorvaneDisplayArea.h"
#include "plugin/window/QuorvaneHelpMenu.h"
#include "plugin/window/QuorvaneKeyboardPart.h"
#include "plugin/window/QuorvaneKnobs.h"
#include "plugin/window/QuorvanePresetControls.h"
#include "plugin/window/QuorvaneWindowLayout.h"
#include "plugin/window/QuorvaneWindowPainter.h"
#include "plugin/window/QuorvaneWindowPump.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLMidiLearnEngine.h"
#include "widgets/VLMidiMappingComponent.h"
#include "widgets/VLSignalMeterComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{

class VLAppPersistentProps;
class VLBankFileManager;
class VLBankMgrWindow;
class VLDataAnimator;
class VLImageButton;
class VLMetaData;
class VLMidiKeyboard;
class VLPromptService;
class VLShowingWatcher;
class VLSlider;
struct VLPatchAccessorProxy;

/** The main window and the plug-in's only road to the audio side. The processor owns it for
    its whole life; an editor only borrows it.

    It owns the render engine (built at every prepare-to-play, none before the first), the
    per-user settings store, the bank-file manager and the librarian window, the preset list,
    the state record and every widget of the window. It does not know the processor: the
    processor hands it four host-notification callbacks.

    The implementation is split by concern:
    - QuorvaneMainComponent.cpp: construction, layout, destruction, the engine-rebuilt work;
    - QuorvaneMainComponentEngine.cpp: the engine's build and release, the host block, the
      engine's callbacks (patch changes, control values, meters), the work drained on the
      message thread and MIDI learn;
    - QuorvaneMainComponentPatches.cpp: patch loading and the refresh after a patch change;
    - QuorvaneMainComponentState.cpp: a restore's window side and presets (QuorvaneStateKeeper
      keeps the record);
    - QuorvaneMainComponentCommands.cpp: commands, buttons, keys and the view mode.
    Parts of the window are plain classes of plugin/window/ that own their widgets and add them
    to this window (every widget stays a direct child of it): QuorvaneWindowLayout (where
    things go), QuorvaneWindowPainter (colours, logo, background, painting), QuorvaneHelpMenu
    (the Help menu, the About panel, the hidden log word), QuorvaneKeyboardPart (the on-screen
    keyboard and its notes), QuorvaneKnobs (the parameter, volume and compressor knobs),
    QuorvanePresetControls (the preset box and its buttons) and QuorvaneDisplayArea (the signal
    display, its data tap, the View menu).

    Threads and locks:
    - The host thread that calls prepare-to-play and the destructor builds and releases the
      engine under the UI lock. The engine pointer, and everything hung on it (listeners, meter
      hooks, the patch accessor), changes only there.
    - The audio thread (the block calls, the control-value listener, the data tap) reads the
      engine pointer without a lock (the host never runs a block during prepare-to-play or
      destruction), takes no lock of this class and allocates nothing. What it has to tell the
      window it marks in atomic flags that the drain takes on the message thread while the
      window shows; a window that opens shows the engine's values at once.
    - While the window shows, a thread of ours (the window watch) looks at those flags, polls
      the level meters' sources, and asks the message thread for a turn only when something the
      window shows moved: blocks arriving change nothing on screen by themselves. It takes the
      UI lock only by trying (a busy lock skips its look).
    - The event thread (patch-changed listener) takes the accessor lock to swap the patch
      accessor and asks the message thread for the refresh (also while the window is closed:
      the host map follows the patch).
    - The message thread runs every widget, command and timer. Every message-thread user of the
      engine takes the UI lock and checks for a null engine.
    - Lock order: UI lock, then the accessor lock, then the engine's own locks (taken inside
      engine calls). */
class QuorvaneMainComponent : public VLMidiMappingComponent,
                              public juce::DragAndDropTarget,
                              public juce::Button::Listener,
                              public QuorvaneMidiLearnTarget,
                              private QuorvaneMessageThreadWork::Handler
{
public:
    static constexpr int numHostSlots = 16;
    static constexpr int numParameterSliders = QuorvaneKnobs::numParameterSliders;
    static constexpr int numPatchParameters = 32;
    static constexpr std::size_t stateRecordSize = QuorvaneStateRecord::size;

    // Offsets of the state record (QuorvaneStateRecord has the layout).
    static constexpr std::size_t recordThresholdOffset = QuorvaneStateRecord::thresholdOffset;
    static constexpr std::size_t recordRollOffOffset = QuorvaneStateRecord::rollOffOffset;
    static constexpr std::size_t recordPreCompressionOffset =
        QuorvaneStateRecord::preCompressionOffset;
    static constexpr std::size_t recordOutputVolumeOffset = QuorvaneStateRecord::outputVolumeOffset;
    static constexpr std::size_t recordBankUuidOffset = QuorvaneStateRecord::bankUuidOffset;
    static constexpr std::size_t recordSlotIndexOffset = QuorvaneStateRecord::slotIndexOffset;
    static constexpr std::size_t recordParameterValuesOffset =
        QuorvaneStateRecord::parameterValuesOffset;
    static constexpr std::size_t recordControllersOffset =
        QuorvaneStateRecord::midiControllersOffset;
    static constexpr std::size_t recordChannelsOffset = QuorvaneStateRecord::midiChannelsOffset;
    static constexpr std::size_t recordViewModeOffset = QuorvaneStateRecord::viewModeOffset;
    static constexpr std::size_t recordPresetIndexOffset = QuorvaneStateRecord::presetIndexOffset;

    /** The fade of a patch handed to the engine. */
    static constexpr double patchFadeSeconds = QuorvanePlayingPatch::fadeSeconds;
    /** The settings folder's last component; the start-up reset deletes nothing else. */
    static juce::String settingsFolderName();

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

    /** What construction may take from outside instead of the system: tests script the
        dialogs, hold Shift and choose where the first-run bank scan looks. */
    struct Options
    {
        /** The dialogs (not owned; must outlive the component). Null: JUCE's boxes, which
            never block a thread other than the message thread and answer "No" without a
            display. */
        VLPromptService* prompts = nullptr;
        /** Whether Shift is held at construction. Empty: the keyboard hardware is asked. */
        std::function<bool()> shiftHeld;
        /** Where the first-run scan looks for bank files (and below). Empty: the folder of
            the plug-in file. */
        juce::File bankScanFolder;
    };

    /** Builds every widget, the settings store, the bank-file manager and the librarian
        panel, offers the start-up reset; builds no engine and opens no window (the librarian
        window appears on first "SHOW BANK LIBRARIAN"). Message thread. */
    QuorvaneMainComponent();
    explicit QuorvaneMainComponent(Options options);
    /** The processor has released the engine before. Nothing is saved. Message thread. */
    ~QuorvaneMainComponent() override;

    // ---- Engine lifecycle (QuorvaneMainComponentEngine.cpp) ----

    /** Tears down any engine and builds a new one for the configuration: the part, listeners
        of the 16 parameter control values, MIDI learn, default mappings, metering, the
        patch-changed listener; the preset list is reloaded. A later build hands the new engine
        the instance as it was (giveInstanceToEngine): the first block plays the same patch
        with the same settings. Host thread of prepare-to-play;
        never while this instance processes a block. Takes the UI lock. */
    void buildEngine(const VLAudioConfig& configuration);
    /** Unhooks everything from the engine, stops its event thread, closes the patch accessor
        and deletes it; nothing without an engine. Host thread or destructor; takes the UI
        lock. */
    void releaseEngine();
    /** Whether the engines built from now on pass their input to their output while they play
        no patch, as the effect does; the instrument's stay silent. Before the first build. */
    void setPassesInputWithoutPatch(bool pass) noexcept
    {
        engineHost.setPassesInputWithoutPatch(pass);
    }
    /** Any thread. */
    bool hasEngine() const noexcept { return engineHost.hasEngine(); }
    /** The engine, or null. Message thread under the UI lock, or the audio thread. */
    VLRenderEngine* getEngine() const noexcept { return engineHost.engine(); }
    /** The engine's one part (0 without an engine). */
    std::int64_t getPartId() const noexcept { return engineHost.partId(); }
    /** The configuration of the last build; meaningful only while hasEngine(). */
    VLAudioConfig getAudioConfig() const noexcept { return engineHost.config(); }
    /** The UI lock: the engine swap and every message-thread use of the engine. */
    juce::CriticalSection& getUiLock() const noexcept { return engineHost.lock(); }
    /** The engine's lifetime and listeners, and what the window reads of the engine. */
    QuorvaneEngineHost& getEngineHost() noexcept { return engineHost; }
    /** What the window's parts ask of the engine: values, levels, volume, mute, reset, notes
        and the display's tap. */
    QuorvaneEngineControls& getEngineControls() noexcept { return engineControls; }
    /** The compressor's kept values. */
    QuorvaneCompressorKeeper& getCompressor() noexcept { return compressor; }

    /** The host block's way into the engine (audio thread, no allocation, no lock). */
    QuorvaneBlockPath& getBlockPath() noexcept { return blockPath; }

    // ---- MIDI learn's target (audio thread) ----

    /** True while MIDI learn takes the host's MIDI bytes instead of the MIDI manager. */
    bool isLearning() const noexcept override { return getMappingMode() != modeOff; }
    /** The overlay's view of the block's bytes. */
    void learnFromMidi(const std::uint8_t* bytes, int count) noexcept override;

    /** The host's parameter slots, their values, names and notifications. */
    QuorvaneHostParameters& getHostParameters() noexcept { return hostParameters; }
    const QuorvaneHostParameters& getHostParameters() const noexcept { return hostParameters; }

    // ---- Engine callbacks (static, context = this component) ----

    /** The level meters' poll: the engine's signal level of the source (0 input, the part id
        output) and channel; 0.0 without an engine or while the UI lock is busy. Message thread
        or the window watch; tries the UI lock. */
    static double signalLevelCallback(void* context, std::int64_t source, std::int32_t channel,
                                      std::int32_t spare);
    /** The MIDI activity meter's poll: bytes since the last poll / 50, at most 1.2. */
    static double midiActivityLevelCallback(void* context, std::int64_t source = 0,
                                            std::int32_t channel = 0, std::int32_t spare = 0);

    // ---- Construction and layout (QuorvaneMainComponent.cpp) ----

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    /** Leaving the editor takes every alert of this window down; the window's timers follow
        whether it shows. */
    void parentHierarchyChanged() override;
    /** commandEngineRebuilt: colours; the first-run scan (below); the settings are saved;
        bounds re-set. The scan runs once per settings folder, whoever made it, and is then
        remembered in the settings: it lists each bank file below the scan folder once, by its
        real path (regular files only, no folder searched twice, links followed), that is not
        yet listed, and saves the librarian state once at its end. An instance whose list was
        read before another instance's scan reads the librarian state again instead. Neither
        holds the UI lock, so host calls never wait for the disk. Message thread. */
    void handleEngineRebuilt();
    /** How many engine-rebuilt commands have run (message thread). */
    int getEngineRebuiltCount() const { return engineRebuiltCount; }
    /** Makes the librarian window when it is missing, shows it and brings it to the front. */
    void showLibrarian();

    // ---- Patch loading (QuorvaneMainComponentPatches.cpp) ----

    /** The librarian's double-click callback: loadSelectedPatch. */
    static void bankPatchLoadCallback(void* context);
    /** The librarian's slot drag. */
    bool isInterestedInDragSource(const SourceDetails& details) override;
    /** Loads the own librarian's single selected slot; a drag from elsewhere is refused with
        the "Patch load failed" box. */
    void itemDropped(const SourceDetails& details) override;
    /** The own librarian's single selected bank and slot, else the "Patch load failed" box;
        the selection file is deleted afterwards. Message thread. */
    void loadSelectedPatch();
    /** Reads, packs and posts the slot's patch; the name, UUID and slot follow on success
        (true); the metadata image is updated from the slot's metadata. A bank whose file is
        missing is opened first when the file is back; while it is not, nothing loads.
        Message thread. */
    bool loadBankPatch(int bankIndex, int slotIndex);
    /** Checks and posts a packed patch with the 0.25 s fade: true on success, else the
        "Patch Load Failed" box with the reason. Message thread. */
    bool loadPatchData(const juce::MemoryBlock& blob) { return playingPatch.loadPacked(blob); }
    /** commandPatchChanged: view mode, compressor values, used parameters, host maps,
        tooltips, keyboard, slider visibility, host display, layout. Message thread; takes the
        UI lock. */
    void refreshAfterPatchChange();

    // ---- State record and presets (QuorvaneMainComponentState.cpp) ----

    /** The state record, its restores and the host's kept copy. */
    QuorvaneStateKeeper& getStateKeeper() noexcept { return stateKeeper; }
    /** The state record (320 bytes), as QuorvaneStateKeeper::getState gives it. */
    juce::MemoryBlock getState() { return stateKeeper.getState(); }
    /** Restores the record, as QuorvaneStateKeeper::setState does. */
    void setState(const juce::MemoryBlock& block) { stateKeeper.setState(block); }
    /** The preset list and files. */
    QuorvanePresets& getPresets() const { return *presets; }
    /** Reloads the preset list from the settings and refills the combo box (engine build). */
    void loadPresetList();
    void savePreset();
    void savePresetAs();
    /** CLEAR MAP: asks whether to delete the selected preset's file and, on Yes, deletes
        the file that the question named (message thread). */
    void clearSelectedPreset();
    /** Deletes a preset file of the settings folder (nothing when it is gone or is not one)
        and refills the box, keeping another preset that is selected by then. */
    void deletePresetFile(const juce::File& file);
    /** A choice in the preset box (the preset controls pass it on). */
    void comboBoxChanged(juce::ComboBox* comboBox);
    /** The record as it is now (a copy). */
    std::array<std::uint8_t, stateRecordSize> getStateRecord() const
    {
        return stateKeeper.record().bytes();
    }
    int getRecordViewMode() const { return stateKeeper.record().getViewMode(); }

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

    // ---- Painting (QuorvaneWindowPainter) and the window's parts ----

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    QuorvaneWindowPainter& painter() const { return *windowPainter; }
    QuorvaneHelpMenu& helpMenu() { return help; }

    // ---- Widgets and state, for the parts above and for tests (message thread) ----

    VLImageButton& getButton(ButtonId id) const { return *buttons[static_cast<size_t>(id)]; }
    QuorvaneKnobs& knobs() const { return *windowKnobs; }
    VLSlider& getParameterSlider(int index) const { return windowKnobs->getParameterSlider(index); }
    VLSlider& getOutputVolumeSlider() const { return windowKnobs->getOutputVolumeSlider(); }
    VLSlider& getPreCompressionSlider() const { return windowKnobs->getPreCompressionSlider(); }
    VLSlider& getRollOffSlider() const { return windowKnobs->getRollOffSlider(); }
    VLSlider& getThresholdSlider() const { return windowKnobs->getThresholdSlider(); }
    QuorvanePresetControls& presetControls() const { return *presetPart; }
    juce::ComboBox& getPresetBox() const { return presetPart->getBox(); }
    QuorvaneKeyboardPart& keyboard() const { return *keyboardPart; }
    QuorvaneWindowPump& pump() const { return *windowPump; }
    /** Whether the audio thread moved parameter control values the sliders do not show yet.
        Any thread, lock-free. */
    bool parametersMoved() const noexcept { return engineControls.parametersMoved(); }
    QuorvaneDisplayArea& display() { return displayArea; }
    VLAppPersistentProps& getSettings() const { return *settings; }
    VLBankFileManager& getBankManager() const;
    /** The bank side: the bank-file manager, the first-run scan, the bank directory. */
    QuorvaneLibrary& getLibrary() const { return *library; }
    /** The librarian window, or null before the first "SHOW BANK LIBRARIAN". */
    VLBankMgrWindow* getLibrarianWindow() const { return librarianWindow.get(); }
    VLLookAndFeel& getLookAndFeelObject() { return lookAndFeel; }
    VLPromptService& getPrompts() const { return *prompts; }
    bool isFirstRun() const { return firstRun; }
    /** The one line that says the settings cannot be saved, and where; hidden while they
        can. */
    const juce::Label& getSettingsNotice() const { return *settingsNotice; }
    bool isReady() const { return ready.load(); }
    const juce::String& getPatchName() const { return patchName; }
    const juce::Image& getMetadataImage() const { return metadataImage; }
    bool isKeyboardEnabled() const { return keyboardEnabled; }
    bool isParameterUsed(int index) const { return parameterUsed[static_cast<size_t>(index)]; }
    int getUsedParameterCount() const { return usedParameterCount; }
    /** The open patch accessor, or null. Under the accessor lock. */
    VLPatchAccessorProxy* getPatchAccessor() const { return engineHost.openPatch().accessor(); }
    juce::CriticalSection& getAccessorLock() const noexcept
    {
        return engineHost.openPatch().lock();
    }

    /** The panels of the current size. */
    const QuorvaneWindowLayout::Panels& getPanels() const { return panels; }

private:
    void construct();
    void createButtons();
    void offerStartupReset();
    /** The "Application Reset" question's Yes: a fresh settings folder, the librarian's
        state read from it again. */
    void resetSettings();
    /** Shows the settings notice and logs it, the first time only. */
    void settingsCannotBeSaved();
    void createLibrarian();
    void fillInterfaceGlobals();
    void applyCustomColours();
    /** Refreshes the librarian's tables after its list changed (when its window exists). */
    void refreshLibrarian();
    void showPatchLoadFailed(const juce::String& title, const juce::String& message);
    /** The patch name from the slot's metadata ("unnamed" without). Message thread. */
    void showPatchName(const VLSmartPtr<VLMetaData>& metadata);
    void updateMetadataImage(const VLSmartPtr<VLMetaData>& metadata);

    // The model's parts first: they outlive every widget.
    /** The work host threads and the event thread leave for the message thread. */
    QuorvaneMessageThreadWork work{*this};
    QuorvaneEngineHost engineHost{work};
    QuorvaneEngineControls engineControls{engineHost};
    QuorvaneBlockPath blockPath{engineHost};
    QuorvaneHostParameters hostParameters{engineHost};
    /** The patch that plays, whoever chose it. Under the UI lock. */
    QuorvanePlayingPatch playingPatch{engineHost, hostParameters};
    /** The compressor's kept values. */
    QuorvaneCompressorKeeper compressor{engineHost, playingPatch};
    /** The state record and its restores. */
    QuorvaneStateKeeper stateKeeper{engineHost, work, playingPatch, compressor};

    Options options;
    std::unique_ptr<VLPromptService> ownedPrompts;
    VLPromptService* prompts = nullptr;

    // Look and feel first: every widget below refers to it.
    VLLookAndFeel lookAndFeel;
    std::unique_ptr<VLAppPersistentProps> settings;
    std::unique_ptr<juce::Label> settingsNotice;
    bool firstRun = false;
    int engineRebuiltCount = 0;
    /** The bank side: made once the settings are. */
    std::unique_ptr<QuorvaneLibrary> library;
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

    // Engine side.
    std::array<bool, numParameterSliders> parameterUsed{};
    int usedParameterCount = 0;

    // Patch loading.
    juce::String patchName;
    juce::Image metadataImage;
    bool keyboardEnabled = false;
    /** The last refresh after a patch change found a patch playing. */
    bool patchLoaded = false;

    /** The preset list and files: made once the settings are. */
    std::unique_ptr<QuorvanePresets> presets;

    // ---- Additions ----
public:
    /** The source the output meters poll: the part of whatever engine exists. */
    static constexpr std::int64_t outputMeterSource = -1;
    /** How many patch-changed refreshes have run (message thread). */
    int getPatchRefreshCount() const { return patchRefreshCount; }

private:
    /** What the engine build leaves to the message thread: the learn controls, the learn
        engine and the preset list. Message thread; UI lock held. */
    void hookWidgetsToEngine();
    /** The engine the widgets were last hooked to (message thread). */
    VLRenderEngine* hookedEngine = nullptr;
    int patchRefreshCount = 0;

private:
    // ---- State calls from host threads, presets and dialogs (QuorvaneMainComponentState.cpp,
    // QuorvaneMainComponentCommands.cpp) ----

    /** The restore's widget side: preset selection, sliders, the patch. Message thread. */
    void applyRestoreToWidgets();
    /** After a patch change: the new patch takes the fields the setting carries, keeps its own
        values for the others, and the window keeps and shows what it plays. Message thread,
        under the UI lock. */
    void settleCompressorAfterPatchChange(const QuorvaneStateRecord::CompressorSetting& setting);
    /** The compressor sliders show the kept values, without notification. Message thread. */
    void showKeptCompressor();
    /** The patch is no longer the preset's: the box shows none. Message thread. */
    void forgetPresetSelection();
    /** What state calls on host threads leave for the message thread: the preset list
        reloaded, then a restore's widget side. */
    void runStateWork(bool presetReload, bool restoreFollowUp) override;
    /** Selects entry `index` of the preset box without notification (none when outside). */
    void selectPresetEntry(int index);
    /** Save Preset As after the dialog: checks the name, writes, lists and selects. */
    void addPresetNamed(const juce::String& name);

    bool passInputWithoutPatch = false;

    // ---- What a later build keeps, and the window's timers (QuorvaneMainComponentEngine.cpp) ----

    /** Gives the instance to a new engine: the patch it played, the record's compressor,
        volume and parameter values, the old engine's MIDI and host mapping tables (when the new
        engine numbers its control values as the old one did) and the mute flags. Host thread
        of prepare-to-play, UI lock held, before the host runs a block. */
    void giveInstanceToEngine(const QuorvaneEngineHost::KeptTables& kept);
    /** An engine build's and a patch change's work, then a drain. Message thread. */
    void runEngineWork(bool engineRebuilt, bool patchChanged) override;
    /** Runs what the audio thread marked: slider moves, only while the window shows. Message
        thread. */
    void drainPendingWork();

public:
    /** Moves every control of the window to the engine's value (the record's without an
        engine): output volume, compressor, parameter sliders and the mute button. Message
        thread; takes the UI lock. */
    void showEngineValues();
    void visibilityChanged() override;

    /** The settings that hold the web addresses of the Help menu ("Visit Velmora") and of the
        librarian's web button; empty until the user sets them. */
    static constexpr const char* makerUrlSetting = "maker_url";
    static constexpr const char* forumUrlSetting = "app_media_share_forum_url";
    static constexpr const char* mediaUrlSetting = "app_media_download_url";
    /** The user guide, in the folder "Quorvane" that ships beside the plug-ins. */
    static constexpr const char* userGuideFile = "Quorvane/QuorvaneUserGuide.html";

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvaneMainComponent)
};

} // namespace velmora
