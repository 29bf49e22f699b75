#include "plugin/QuorvaneMainComponentFollower.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "foundation/VLXmlElement.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLJucePromptService.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLShowingWatcher.h"
#include "widgets/VLSignalMeterComponent.h"

#include <QuorvaneImages.h>

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{
const char* const buttonLabels[QuorvaneMainComponent::buttonCount] = {"CLEAR MAP",
                                                                      "SHOW BANK LIBRARIAN",
                                                                      "MAP MIDI CC",
                                                                      "SAVE PRESET",
                                                                      "SAVE PRESET AS",
                                                                      "RESET",
                                                                      "VIEW",
                                                                      "MUTE OUTPUT",
                                                                      "BYPASS",
                                                                      "MUTE Input",
                                                                      "HELP"};
const char* const buttonTooltips[QuorvaneMainComponent::buttonCount] = {
    "Clear Map History",
    "Show Patch Librarian",
    "Map Parameter Input",
    "Save Preset",
    "Save Preset As",
    "Reset Synth",
    "View Menu",
    "Mute all plugin output",
    "Bypass plugin, input to output",
    "Mute all pluging input",
    "Show Help Page"};

/** The model's options, with JUCE's boxes (owned by the window, made before the model) when
    none were given, and the keyboard asked about Shift when nobody else says. */
QuorvaneInstance::Options withPrompts(QuorvaneInstance::Options given,
                                      std::unique_ptr<VLPromptService>& ownedPrompts)
{
    if (given.prompts == nullptr)
    {
        ownedPrompts = std::make_unique<VLJucePromptService>();
        given.prompts = ownedPrompts.get();
    }
    if (!given.shiftHeld)
        // Without a display there is no keyboard to ask (and a scanning host must not block).
        given.shiftHeld = []
        {
            return VLJucePromptService::hasDisplay() &&
                   juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
        };
    return given;
}

/** The addresses, the user guide, the settings and the dialogs that the library's widgets
    take from the globals. */
void fillInterfaceGlobals(QuorvaneInstance& instance)
{
    auto& globals = VLInterfaceLibGlobals::getInstance();
    for (const char* key :
         {QuorvaneMainComponent::forumUrlSetting, QuorvaneMainComponent::mediaUrlSetting,
          QuorvaneMainComponent::makerUrlSetting})
        globals.setUrl(key, instance.settings().getString(key));
    globals.setUrl("AppName", "Quorvane");
    // The guide that ships with the plug-ins, unless the settings name another.
    juce::String helpRoot = instance.settings().getString("help_path_root");
    if (helpRoot.isEmpty())
        helpRoot = instance.library()
                       .shippedFilesFolder()
                       .getChildFile(QuorvaneMainComponent::userGuideFile)
                       .getFullPathName();
    globals.setUserGuideRoot(helpRoot);
    globals.setAppProperties(&instance.settings());
    globals.setPromptService(&instance.prompts());
}

/** The settings' own colours, then the defaults for the rest; the look becomes JUCE's
    default. */
void applyCustomColours(VLLookAndFeel& lookAndFeel, VLAppPersistentProps& settings)
{
    const juce::String custom = settings.getString("vl_custom_look_and_feel");
    if (custom.isNotEmpty())
    {
        VLSmartPtr<VLXmlElement> root(new VLXmlElement(custom.toRawUTF8()));
        loadCustomColours(lookAndFeel, root);
    }
    lookAndFeel.applyDefaultColours(VLLookAndFeel::defaultColourTableLength);
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
}

} // namespace

QuorvaneMainComponent::QuorvaneMainComponent() : QuorvaneMainComponent(Options()) {}

QuorvaneMainComponent::QuorvaneMainComponent(Options options)
    : instance(withPrompts(std::move(options), ownedPrompts))
{
    if (auto* jucePrompts = dynamic_cast<VLJucePromptService*>(ownedPrompts.get()))
        // Boxes open over the plug-in's window, not wherever the screen's middle is.
        jucePrompts->setOwnerWindow(this);
    setName("Renderer");
    setLookAndFeel(&lookAndFeel);

    presetPart = std::make_unique<QuorvanePresetControls>(*this);
    createButtons();
    panels =
        QuorvaneWindowLayout::panelsFor(static_cast<float>(QuorvaneWindowLayout::defaultWidth),
                                        static_cast<float>(QuorvaneWindowLayout::defaultHeight));
    settingsNotice = std::make_unique<juce::Label>("settingsNotice");
    settingsNotice->setJustificationType(juce::Justification::centredLeft);
    settingsNotice->setFont(juce::Font(12.0f));
    settingsNotice->setInterceptsMouseClicks(false, false);
    addChildComponent(*settingsNotice);
    windowKnobs = std::make_unique<QuorvaneKnobs>(*this);
    windowPump = std::make_unique<QuorvaneWindowPump>(*this, [this] { drainPendingWork(); });
    // Every move of the pointer over the window or what it holds.
    addMouseListener(&windowPump->getPointerWatch(), true);
    keyboardPart = std::make_unique<QuorvaneKeyboardPart>(*this);
    showingWatcher = std::make_unique<VLShowingWatcher>(*this,
                                                        [this](bool showing)
                                                        {
                                                            if (librarianWindow == nullptr)
                                                                return;
                                                            if (showing)
                                                                librarianWindow->ownerShown();
                                                            else
                                                                librarianWindow->ownerHidden();
                                                        });
    fillInterfaceGlobals(instance);
    setOpaque(true);
    follower = std::make_unique<ModelFollower>(*this);
    instance.setListener(follower.get());
    instance.blocks().setLearnTarget(this);
    if (instance.settingsNotice().isNotEmpty())
        follower->settingsCannotBeSaved(instance.settingsNotice());
    if (!instance.patchPicture().isNull())
        follower->patchPictureChanged(instance.patchPicture());
    ready.store(true);

    applyCustomColours(lookAndFeel, instance.settings());
    windowPainter = std::make_unique<QuorvaneWindowPainter>(*this);
    instance.settings().save();
    // Shown from the first paint as the engine will run: the record's volume, not the knob's
    // minimum. The drain timer starts when the window shows.
    showEngineValues();
}

QuorvaneMainComponent::~QuorvaneMainComponent()
{
    // The model tells a window that goes nothing more.
    instance.setListener(nullptr);
    // No block reaches the overlay from here on.
    instance.blocks().setLearnTarget(nullptr);
    {
        const juce::ScopedLock lock(instance.engine().lock());
        ready.store(false);
    }
    windowPump->stop();
    showingWatcher.reset();
    // A box still up would paint with the look and feel that goes with us, and an answer
    // still to come would reach us after we are gone.
    instance.prompts().dismissAlerts();
    // The processor released the engine before; a window dropped without that (tests, hosts
    // that never prepared) releases it here so nothing the engine calls outlives the widgets.
    setLearnEngine(nullptr);
    instance.release();
    setMappingMode(modeOff);
    clearChildCCReceivers();
    displayArea.clear();
    removeAllChildren();
    librarianWindow.reset();
    auto& globals = VLInterfaceLibGlobals::getInstance();
    globals.clearAppPropertiesIf(&instance.settings());
    globals.clearPromptServiceIf(&instance.prompts());
    globals.clearImageCache();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void QuorvaneMainComponent::parentHierarchyChanged()
{
    // Taken out of its editor (the host closed the window): no box of ours stays behind.
    if (getParentComponent() == nullptr)
        instance.prompts().dismissAlerts();
    visibilityChanged();
}

void QuorvaneMainComponent::createButtons()
{
    for (int id = 0; id < buttonCount; ++id)
    {
        auto button = std::make_unique<VLImageButton>();
        button->setName(buttonLabels[id]);
        button->setButtonText(buttonLabels[id]);
        button->setTooltip(buttonTooltips[id]);
        addAndMakeVisible(*button);
        button->addListener(this);
        buttons[static_cast<size_t>(id)] = std::move(button);
    }
    for (ButtonId toggle : {mapMidiButton, muteOutputButton, bypassButton, muteInputButton})
        getButton(toggle).setClickingTogglesState(true);
    getButton(bypassButton).setEnabled(false);
    getButton(muteInputButton).setEnabled(false);
    // The help picture is a ring: its middle must answer too.
    getButton(helpButton).setAnswersOnWholeArea(true);
}

void QuorvaneMainComponent::showLibrarian()
{
    // Another instance may have saved the list since this one read it, and the file of a bank
    // listed as missing may be back.
    instance.library().readStateAgain();
    if (librarianWindow == nullptr)
    {
        librarianWindow = std::make_unique<VLBankMgrWindow>(
            instance.settings(), instance.library().sharedBankManager(), instance.prompts(), this);
        // In a window of its own the panel would take JUCE's default look, which is whichever
        // instance of the library set it last, or JUCE's stock one once that instance has gone.
        librarianWindow->getLibrarian().setLookAndFeel(&lookAndFeel);
        librarianWindow->getLibrarian().setPatchLoadCallback(&bankPatchLoadCallback, this);
        librarianWindow->getLibrarian().addMouseListener(&windowPump->getPointerWatch(), true);
    }
    librarianWindow->show();
}

void QuorvaneMainComponent::resized()
{
    constexpr auto cut = &QuorvaneWindowLayout::cut;
    const int w = getWidth();
    const int h = getHeight();
    getButton(showLibrarianButton).setBounds(7, 6, 33, 33);
    getButton(helpButton).setBounds(13, 40, 33, 33);
    windowPump->getMidiMeter().setBounds(
        cut(panels.midi.getX() + 55.0f, panels.midi.getY() + 6.0f, 15.0f, 15.0f));
    getButton(mapMidiButton)
        .setBounds(cut(panels.midi.getX() + 75.0f, panels.midi.getY() + 2.0f, 22.0f, 22.0f));
    presetPart->layout(w);
    // The parameter panel's top strip, above every row of knobs.
    settingsNotice->setBounds(308, 33, juce::jmax(0, w - 314), 16);

    panels = QuorvaneWindowLayout::panelsFor(static_cast<float>(w), static_cast<float>(h));
    displayArea.layout();

    const float x = panels.volume.getX();
    const float y = panels.volume.getY();
    const float vw = panels.volume.getWidth();
    const float vh = panels.volume.getHeight();
    windowPump->getInputMeter(0).setBounds(cut(x + 5.0f, y + vh - 100.0f, 5.0f, 73.0f));
    windowPump->getInputMeter(1).setBounds(cut(x + 14.0f, y + vh - 100.0f, 5.0f, 73.0f));
    windowPump->getOutputMeter(0).setBounds(cut(x + vw - 19.0f, y + vh - 100.0f, 5.0f, 73.0f));
    windowPump->getOutputMeter(1).setBounds(cut(x + vw - 10.0f, y + vh - 100.0f, 5.0f, 73.0f));

    keyboardPart->layout(w, h);

    const QuorvanePatchShown& facts = instance.patchFacts();
    windowKnobs->layout(panels, facts.usedParameters, facts.usedParameterCount);

    getButton(muteOutputButton).setBounds(cut(x + vw - 25.0f, y + vh - 25.0f, 22.0f, 22.0f));
    getButton(bypassButton).setBounds(cut((vw - 22.0f) * 0.5f + x, y + vh - 25.0f, 22.0f, 22.0f));
    getButton(muteInputButton).setBounds(cut(x + 2.0f, y + vh - 25.0f, 22.0f, 22.0f));

    getButton(resetButton).setBounds(cut(panels.preset.getX() - 30.0f, 5.0f, 22.0f, 22.0f));
    const juce::Rectangle<int> display = QuorvaneWindowLayout::displayArea();
    getButton(viewButton).setBounds(display.getRight() - 23, display.getY() + 1, 22, 22);

    postCommandMessage(commandColoursChanged);
}

void QuorvaneMainComponent::lookAndFeelChanged()
{
    // Set in construction before any widget exists: nothing to colour yet.
    if (windowPainter != nullptr)
        windowPainter->setUpColours();
}

void QuorvaneMainComponent::paint(juce::Graphics& g)
{
    windowPainter->paint(g);
}

void QuorvaneMainComponent::paintOverChildren(juce::Graphics& g)
{
    VLMidiMappingComponent::paintOverChildren(g);
    windowPainter->paintOverChildren(g);
}

void QuorvaneMainComponent::mouseDown(const juce::MouseEvent& event)
{
    setWantsKeyboardFocus(true);
    VLMidiMappingComponent::mouseDown(event);
}

} // namespace velmora
