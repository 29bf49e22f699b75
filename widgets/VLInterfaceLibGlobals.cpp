/*
 * Holds the interface state that the plug-in instances of one process share, and opens web links
 * and help pages from it. An open call first notes who asked, then looks up its address or page
 * and hands the target to the launcher. A failure known at once is told before the call returns; a
 * later one arrives on the launcher's watching thread and is posted to the message thread. Both
 * ways end in a prompt service, chosen from the asker, the registered windows or a headless
 * stand-by. Images follow a separate path, from the embedded table through a cache indexed the
 * same way.
 */
#include "widgets/VLInterfaceLibGlobals.h"

#include "banks/VLPromptService.h"

#include <QuorvaneImages.h>

#include <algorithm>
#include <memory>

namespace velmora
{

namespace
{

// A view of bytes compiled into the program, so nothing here is freed. Null data marks an index
// without a picture.
struct EmbeddedImage
{
    const char* data;
    int size;
};

#define QV_IMAGE(name)                                                                             \
    {                                                                                              \
        QuorvaneImages::name, QuorvaneImages::name##Size                                           \
    }

// The picture behind each index; the gaps (3, 25, 52) have none.
const EmbeddedImage embeddedImages[VLInterfaceLibGlobals::imageCount] = {
    QV_IMAGE(big_vl_png),                        // 0
    QV_IMAGE(spectral_gradient_png),             // 1
    QV_IMAGE(vllogo_color_png),                  // 2
    {nullptr, 0},                                // 3
    QV_IMAGE(level_meter_01_png),                // 4
    QV_IMAGE(kerra_toes_big_alpha_png),          // 5
    QV_IMAGE(highlight_shader_map_png),          // 6
    QV_IMAGE(circular_view_button_png),          // 7
    QV_IMAGE(zoom_button_png),                   // 8
    QV_IMAGE(vlplay_button_png),                 // 9
    QV_IMAGE(vlpopup_menu_button_png),           // 10
    QV_IMAGE(vlstop_button_png),                 // 11
    QV_IMAGE(view_overlay_button_png),           // 12
    QV_IMAGE(fornicate_button_png),              // 13
    QV_IMAGE(vlpatch_load_button_png),           // 14
    QV_IMAGE(vlpatch_save_button_png),           // 15
    QV_IMAGE(vlpatch_unload_button_png),         // 16
    QV_IMAGE(circular_add_button_png),           // 17
    QV_IMAGE(circular_remove_button_png),        // 18
    QV_IMAGE(circular_load_button_png),          // 19
    QV_IMAGE(circular_save_button_png),          // 20
    QV_IMAGE(circular_save_as_button_png),       // 21
    QV_IMAGE(circular_help_button_png),          // 22
    QV_IMAGE(circular_reset_button_mini_png),    // 23
    QV_IMAGE(circular_reset_button_png),         // 24
    {nullptr, 0},                                // 25
    QV_IMAGE(controls_button_png),               // 26
    QV_IMAGE(audio_input_button_png),            // 27
    QV_IMAGE(audio_input_mini_button_png),       // 28
    QV_IMAGE(audio_output_button_png),           // 29
    QV_IMAGE(audio_output_mini_button_png),      // 30
    QV_IMAGE(anti_audio_input_button_png),       // 31
    QV_IMAGE(anti_audio_input_mini_button_png),  // 32
    QV_IMAGE(anti_audio_output_button_png),      // 33
    QV_IMAGE(anti_audio_output_mini_button_png), // 34
    QV_IMAGE(info_open_button_png),              // 35
    QV_IMAGE(info_closed_button_png),            // 36
    QV_IMAGE(move_down_button_png),              // 37
    QV_IMAGE(move_up_button_png),                // 38
    QV_IMAGE(square_lock_button_png),            // 39
    QV_IMAGE(square_unlock_button_png),          // 40
    QV_IMAGE(clear_content_button_png),          // 41
    QV_IMAGE(pop_death_button_png),              // 42
    QV_IMAGE(lock_alpha_png),                    // 43
    QV_IMAGE(midi_map_stop_button_png),          // 44
    QV_IMAGE(push_pin_up_png),                   // 45
    QV_IMAGE(push_pin_down_png),                 // 46
    QV_IMAGE(www_export_button_png),             // 47
    QV_IMAGE(midi_map_cc_button_png),            // 48
    QV_IMAGE(midi_map_key_button_png),           // 49
    QV_IMAGE(pop_save_button_png),               // 50
    QV_IMAGE(search_icon_png),                   // 51
    {nullptr, 0},                                // 52
    QV_IMAGE(bypass_button_png),                 // 53
    QV_IMAGE(no_image_png),                      // 54
};

#undef QV_IMAGE

// The holder outlives the object in it: release empties it, and the next getInstance finds null
// and fills it again. Being a local static, it is ready whenever it is first asked for.
std::unique_ptr<VLInterfaceLibGlobals>& instanceHolder()
{
    static std::unique_ptr<VLInterfaceLibGlobals> holder;
    return holder;
}

} // namespace

VLInterfaceLibGlobals::VLInterfaceLibGlobals()
{
    images.autoExtend = true;
}

VLInterfaceLibGlobals& VLInterfaceLibGlobals::getInstance()
{
    auto& holder = instanceHolder();
    if (holder == nullptr)
        holder.reset(new VLInterfaceLibGlobals());
    return *holder;
}

void VLInterfaceLibGlobals::release()
{
    // References obtained from getInstance earlier dangle after this, so callers should fetch the
    // instance anew rather than keep it.
    instanceHolder().reset();
}

juce::Image VLInterfaceLibGlobals::getImage(int index)
{
    // Outside the table there is nothing to load, and growing the cache to a wild index
    // would only waste memory.
    if (index < 0 || index >= imageCount)
        return {};
    if (index >= images.size())
        images.setSize(index + 1);
    // The handle returned shares its pixels with the cache entry. A caller that wants to draw into
    // the picture must copy it first, or later requests for this index would show the change.
    juce::Image image = images.itemAt(index);
    if (image.isValid())
        return image;
    const EmbeddedImage& block = embeddedImages[index];
    if (block.data != nullptr)
        image = juce::ImageFileFormat::loadFrom(block.data, static_cast<std::size_t>(block.size));
    images.setItem(index, image);
    return image;
}

void VLInterfaceLibGlobals::clearImageCache()
{
    // Pictures already handed out stay usable, since each juce::Image holds its own reference to
    // the pixels.
    images.clear();
}

void VLInterfaceLibGlobals::setUrl(const juce::String& key, const juce::String& address)
{
    // The last instance to set an address wins, as for everything else held here: the user may
    // have edited the settings since the first instance started.
    urls[key.toStdString()] = address.toStdString();
}

void VLInterfaceLibGlobals::setHelpPage(const juce::String& key, const juce::String& page)
{
    helpPages.insert(key.toStdString(), page.toStdString());
}

juce::String VLInterfaceLibGlobals::getHelpPage(const juce::String& key) const
{
    const std::string* page = helpPages.find(key.toStdString());
    return page != nullptr ? juce::String(page->c_str()) : juce::String();
}

void VLInterfaceLibGlobals::clearAppPropertiesIf(const VLAppPersistentProps* store)
{
    if (properties == store)
        properties = nullptr;
}

void VLInterfaceLibGlobals::setPromptService(VLPromptService* service)
{
    // Taking the service out first keeps it in the list once and moves it to the end when it is
    // set again. With A and B registered, setting A gives B, A, so clearing A later falls back to
    // B.
    clearPromptServiceIf(service);
    if (service != nullptr)
        promptServices.push_back(service);
    // Null makes no window current but leaves the registered ones in the list.
    prompts = service;
}

void VLInterfaceLibGlobals::clearPromptServiceIf(const VLPromptService* service)
{
    promptServices.erase(std::remove(promptServices.begin(), promptServices.end(), service),
                         promptServices.end());
    // Only the departure of the current service changes who is told. With A then B set, clearing A
    // leaves B current, while clearing B brings back A.
    if (prompts == service)
        prompts = promptServices.empty() ? nullptr : promptServices.back();
}

VLPromptService& VLInterfaceLibGlobals::promptService()
{
    // A function static rather than a member, so a reference to it stays valid even after release.
    static VLHeadlessPromptService headless;
    if (askingFor != nullptr)
        return *askingFor;
    return prompts != nullptr ? *prompts : headless;
}

namespace
{

/** The text of the "Open Failed" box. `byHand`, when given, is where the user finds what could
    not be opened (the user guide's file or address): it ends the text, without a full stop, so
    that it can be copied as it stands. */
juce::String openFailedText(bool openerFound, const juce::String& what, const juce::String& target,
                            const juce::String& byHand)
{
    // Nothing here goes over the network: the usual cause is a desktop without an opener.
    const juce::String text =
        openerFound ? "Could not open " + (target.isEmpty() ? what : target)
                    : "No program to open " + what + " was found (xdg-open is not installed)";
    return byHand.isEmpty() ? text + "." : text + "; open it by hand from " + byHand;
}

} // namespace

void VLInterfaceLibGlobals::warnOpenFailed(const juce::String& what, const juce::String& target,
                                           const juce::String& byHand)
{
    // The launcher reports only that it failed, so the opener is looked for here to choose between
    // the two wordings.
    promptService().showAlert(VLPromptIcon::warning, "Open Failed",
                              openFailedText(launcher.hasDesktopOpener(), what, target, byHand));
}

VLSafeLauncher::FailureHandler
VLInterfaceLibGlobals::tellLateFailure(const juce::String& what, const juce::String& target,
                                       const juce::String& byHand) const
{
    // The opener was there and started, so the box says what it could not open; the watcher
    // calls from its own thread, and boxes are raised on the message thread, by the window
    // that asked while it is still there.
    VLPromptService* const asker = askingFor;
    // The text is finished now, on the calling thread, so that the handler carries its own copy
    // and reads no shared state from the watcher's thread.
    const juce::String message = openFailedText(true, what, target, byHand);
    return [message, asker]
    {
        juce::MessageManager::callAsync(
            [message, asker]
            {
                // The instance is looked up again when the box is due, because the one that made
                // this handler may have been released by then; capturing it would leave a dangling
                // pointer.
                VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
                // The asker may have been destroyed since the call, so its pointer is only
                // compared with the registered services before it is used. An asker that was never
                // registered through setPromptService is not found either, and the current service
                // tells the failure instead.
                const auto& live = globals.promptServices;
                VLPromptService& teller =
                    asker != nullptr && std::find(live.begin(), live.end(), asker) != live.end()
                        ? *asker
                        : globals.promptService();
                teller.showAlert(VLPromptIcon::warning, "Open Failed", message);
            });
    };
}

bool VLInterfaceLibGlobals::openUrlForKey(const juce::String& key, VLPromptService* asker)
{
    // This must come before tellLateFailure, which reads askingFor, and before any box is raised.
    // The setter puts the previous value back on each way out, so the asker does not linger into
    // later calls.
    const juce::ScopedValueSetter<VLPromptService*> asking(askingFor, asker);
    const std::string* address = urls.find(key.toStdString());
    if (address == nullptr || address->empty())
    {
        promptService().showAlert(VLPromptIcon::information, "No Web Address",
                                  "No web address is set for \"" + key + "\" in the settings.");
        return false;
    }
    const juce::String target(address->c_str());
    // False means the launch failed at once and is told below; the handler covers an opener that
    // starts and fails afterwards.
    if (launcher.openUrl(target, tellLateFailure("web pages", target)))
        return true;
    warnOpenFailed("web pages", target);
    return false;
}

bool VLInterfaceLibGlobals::openTarget(const juce::String& text)
{
    // Raises no box itself for a target it turns down: false leaves openHelpPage to work out the
    // reason and word it.
    if (text.isEmpty())
        return false;
    if (text.startsWithIgnoreCase("http://") || text.startsWithIgnoreCase("https://"))
        return launcher.openUrl(text, tellLateFailure("the user guide", {}, text));
    // juce::File expects an absolute path and would resolve a relative one against the host's
    // working directory, so such text is turned away before a File is made.
    if (!juce::File::isAbsolutePath(text))
        return false;
    const juce::File file(text);
    return file.exists() &&
           launcher.openFile(file, tellLateFailure("the user guide", {}, file.getFullPathName()));
}

bool VLInterfaceLibGlobals::openHelpPage(const juce::String& key, VLPromptService* asker)
{
    const juce::ScopedValueSetter<VLPromptService*> asking(askingFor, asker);
    // The parts are joined without a separator: root "/guide/" and page "intro.html" give
    // "/guide/intro.html", but root "/guide" would give "/guideintro.html". A key without a page
    // opens the root itself.
    const juce::String text = userGuideRoot + getHelpPage(key);
    if (openTarget(text))
        return true;

    // The guide is installed beside the plug-in, or named by the settings: when it cannot be
    // opened, the user learns why in one line and nothing asks for another folder.
    const bool isAddress =
        text.startsWithIgnoreCase("http://") || text.startsWithIgnoreCase("https://");
    // Separates a guide that is absent from one that is there but would not open. An address
    // cannot be checked for existence, so it takes the second branch, as does an existing path;
    // empty or relative text counts as not found.
    if (!isAddress && !(juce::File::isAbsolutePath(text) && juce::File(text).exists()))
        promptService().showAlert(VLPromptIcon::warning, "Open Failed",
                                  "The user guide was not found" +
                                      (text.isEmpty() ? juce::String(".") : " at " + text + "."));
    else
        warnOpenFailed("the user guide", juce::String(),
                       isAddress ? text : juce::File(text).getFullPathName());
    return false;
}

} // namespace velmora
