#pragma once

// An X server of a test's own, without JUCE (X11 systems; a program that uses it adds
// support/platform/PrivateXServerX11.cpp and links X11, tests/CMakeLists.txt). PrivateDisplay
// builds its display on it; our VST host, which links no JUCE, uses it directly.

// Xlib's connection type without Xlib's header, whose macros (None, Bool, ...) clash with
// GoogleTest's names.
typedef struct _XDisplay Display;

#include <memory>
#include <string>

namespace velmora::test
{

/** An Xvfb server (1600 x 1200, 24 bits) on a display number it picks itself, the test's
    connection to it, and openbox managing its windows once asked. The connection is closed
    and the programs are stopped by their process ids when the object goes. The environment
    (DISPLAY) is left alone: the caller decides who draws there.

    The test's thread only. */
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    /** Starts the server and connects to it; false, with the reason in whyNot(), when either
        failed. */
    bool start();
    /** Starts openbox and waits until it maps the windows it is asked to (up to 30 s); false,
        with the reason in whyNot(), when it did not. After start() only. */
    bool manageWindows();
    /** Makes the atoms a window manager would have made (a bare server lacks them, and JUCE
        looks them up without making them). After start() only. */
    void makeWindowManagerAtoms();

    /** The display's name (":5"), empty before start(). */
    const std::string& name() const;
    /** The test's connection, null before start(). */
    Display* display() const;
    std::string whyNot() const;

private:
    struct Processes;
    std::unique_ptr<Processes> processes;
};

} // namespace velmora::test
