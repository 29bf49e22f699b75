#pragma once

#include "banks/VLSafeLauncher.h"
#include "foundation/VLMap.h"
#include "foundation/VLVector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace velmora
{

class VLAppPersistentProps;
class VLPromptService;

/** The process-wide state of the interface code, shared by every plug-in instance in the host
    process: the cache of the embedded images by index, the help-page and web-link maps with
    the user guide's root, and pointers to the settings store and the prompt service of the
    main window that set them last.

    Links and help pages open only through the safe launcher (http/https addresses, and
    existing folders and non-executable files), never through a shell: the user guide's root
    comes from the settings file. Every failure is told through the prompt service.

    Message thread only; nothing here is locked. */
class VLInterfaceLibGlobals
{
public:
    /** Embedded images are indexed 0 to imageCount - 1; 3, 25 and 52 have no image. */
    static constexpr int imageCount = 55;

    /** The singleton, created on the first call. */
    static VLInterfaceLibGlobals& getInstance();
    /** Deletes the singleton (at process exit); a later getInstance makes a fresh one. */
    static void release();

    /** The image of the index, decoded on first use and cached. An index without an image or
        outside 0..54, or a block that fails to decode, gives the null image (which is cached
        like any value for an index inside the table, so a later request decodes again). A
        request first grows the cache to index + 1 entries. */
    juce::Image getImage(int index);
    /** Empties the cache (the main window does it when it is destroyed). */
    void clearImageCache();
    /** Number of cache entries (grown by getImage). */
    int getImageCacheSize() const { return images.size(); }

    /** Sets the key's web address (replacing an earlier one). */
    void setUrl(const juce::String& key, const juce::String& address);
    /** Inserts into the help map; an existing key keeps its value. */
    void setHelpPage(const juce::String& key, const juce::String& page);
    /** The page of the key, or the empty string. */
    juce::String getHelpPage(const juce::String& key) const;

    /** The folder path or web address under which help pages are found. */
    void setUserGuideRoot(const juce::String& root) { userGuideRoot = root; }
    juce::String getUserGuideRoot() const { return userGuideRoot; }

    /** Opens the web address of the key in the browser. A key without an address (web
        addresses are settings, empty until the user sets them) is told in one line, as is a
        refused or failed launch; false then. An opener that starts but soon ends with a
        failure is told later, in the same "Open Failed" box, once, by the prompt service set
        here. `asker`, when given, tells the rest in its place (a window that tells its own
        boxes). */
    bool openUrlForKey(const juce::String& key, VLPromptService* asker = nullptr);

    /** Opens the user guide's root followed directly by the key's page: in the browser when
        that is an http/https address, else as a file or folder when it exists (a file that
        is a program is refused). Whatever cannot be opened (nothing there, a refused target,
        no desktop opener, a failed launch) is told in one line that does not wait for the
        user; nothing is asked; an opener that fails soon after it started is told later, once.
        A guide that is there but could not be opened is named in the line by its full path
        or address, so that the user can open it by hand. True when something was opened.
        `asker` as for openUrlForKey. */
    bool openHelpPage(const juce::String& key, VLPromptService* asker = nullptr);

    /** The main window's settings store; not owned. */
    void setAppProperties(VLAppPersistentProps* store) { properties = store; }
    VLAppPersistentProps* getAppProperties() const { return properties; }
    /** Clears the pointer only when it still points at store, so that a main window being
        destroyed does not clear what a newer instance set. */
    void clearAppPropertiesIf(const VLAppPersistentProps* store);

    /** The prompt service for the boxes above; not owned. Each main window sets its own and
        clears it when it goes: the boxes then go to the window set before it that is still
        there (hosts make and drop instances of their own beside the one the user sees).
        Without any, a headless service logs the messages instead. */
    void setPromptService(VLPromptService* service);
    void clearPromptServiceIf(const VLPromptService* service);

    /** Replaces the launcher (tests record what would be started). */
    void setLauncher(VLSafeLauncher replacement) { launcher = std::move(replacement); }
    const VLSafeLauncher& getLauncher() const { return launcher; }

private:
    VLInterfaceLibGlobals();
    VLPromptService& promptService();
    /** The "Open Failed" box for `target` (or `what` when it is empty); `byHand`, when given,
        is the full path or address the user can open by hand instead (the user guide's). */
    void warnOpenFailed(const juce::String& what, const juce::String& target,
                        const juce::String& byHand = {});
    /** What the launcher calls, on its watching thread, when an opener fails after it
        started: the "Open Failed" box (as warnOpenFailed's), raised on the message thread. */
    VLSafeLauncher::FailureHandler tellLateFailure(const juce::String& what,
                                                   const juce::String& target,
                                                   const juce::String& byHand = {}) const;
    bool openTarget(const juce::String& text);

    VLVector<juce::Image> images;
    juce::String userGuideRoot;
    VLMap<std::string, std::string> helpPages;
    VLMap<std::string, std::string> urls;
    VLAppPersistentProps* properties = nullptr;
    VLPromptService* prompts = nullptr;
    /** The services set and not cleared, oldest first; `prompts` is the last. */
    std::vector<VLPromptService*> promptServices;
    /** While set, the service told in place of `prompts` (the asker of an open call). */
    VLPromptService* askingFor = nullptr;
    VLSafeLauncher launcher;
};

} // namespace velmora
