#include "plugin/window/QuorvaneHelpMenu.h"

#include "QuorvaneImages.h"
#include "banks/VLPromptService.h"
#include "foundation/VLLog.h"
#include "foundation/VLPlatform.h"
#include "plugin/QuorvaneMainComponent.h"
#include "widgets/VLAboutComponent.h"
#include "widgets/VLInterfaceLibGlobals.h"

namespace velmora
{

namespace
{
const char* const hiddenLogWord = "tapvex";
const char* const logFileName = "quorvane_log.txt";
constexpr int maxTypedLength = 10;
constexpr int fullStopKey = 46;
} // namespace

QuorvaneHelpMenu::QuorvaneHelpMenu(QuorvaneMainComponent& windowIn) : window(windowIn) {}

QuorvaneHelpMenu::~QuorvaneHelpMenu() = default;

void QuorvaneHelpMenu::showMenu()
{
    juce::Component::SafePointer<QuorvaneMainComponent> self(&window);
    window.getInstance().prompts().choosePopupItem(
        juce::StringArray{"User Guide", "Visit Velmora", "About"},
        [self](int item)
        {
            if (self == nullptr)
                return;
            switch (item)
            {
            // Whatever has to be said is said by this window, not
            // by whichever instance set the globals last.
            case 0:
                VLInterfaceLibGlobals::getInstance().openHelpPage("user_guide",
                                                                  &self->getInstance().prompts());
                break;
            case 1:
                VLInterfaceLibGlobals::getInstance().openUrlForKey(
                    QuorvaneMainComponent::makerUrlSetting, &self->getInstance().prompts());
                break;
            case 2:
                self->helpMenu().showAboutPanel();
                break;
            default:
                break;
            }
        });
}

void QuorvaneHelpMenu::showAboutPanel()
{
    if (aboutPanel != nullptr)
        return;
    const juce::String version = "Version " QV_VERSION_STRING;
    // The panel shows only this text: the product and its version come first.
    const juce::String credit =
        "Quorvane " QV_VERSION_STRING "\nA player for patches developed using the Skarnel.\n\n";
    const juce::Image background =
        juce::ImageFileFormat::loadFrom(QuorvaneImages::quorvane_about_panel_background_png,
                                        QuorvaneImages::quorvane_about_panel_background_pngSize);
    auto about = std::make_unique<VLAboutComponent>(background, 0.3, "Quorvane", credit, version);
    window.addAndMakeVisible(*about);
    about->setBounds(window.getLocalBounds());
    if (const juce::Drawable* logo = window.painter().getLogo())
        about->setLogoDrawable(*logo);
    // Modal without a nested loop: a click on the panel ends it and the callback takes it away,
    // so neither a host nor a test waits inside the menu's handler.
    juce::Component::SafePointer<QuorvaneMainComponent> self(&window);
    about->showModal(
        [self](int)
        {
            if (self != nullptr)
                self->helpMenu().closeAboutPanel();
        });
    aboutPanel = std::move(about);
    window.repaint();
}

void QuorvaneHelpMenu::closeAboutPanel()
{
    if (aboutPanel == nullptr)
        return;
    window.removeChildComponent(aboutPanel.get());
    aboutPanel.reset();
    window.repaint();
}

void QuorvaneHelpMenu::keyTyped(const juce::KeyPress& key)
{
    typedText += juce::String::charToString(key.getTextCharacter());
    if (typedText.length() > maxTypedLength)
        typedText.clear();
    if (key.getKeyCode() == fullStopKey)
        typedText.clear();
    if (typedText == hiddenLogWord)
        openDiagnosticLog();
}

void QuorvaneHelpMenu::openDiagnosticLog()
{
    // The working folder is wherever the host runs: a link planted there under the log's
    // name must not make the log overwrite what it points to.
    useLogStream(VLPlatform::openLogFile(logFileName));
}

} // namespace velmora
