#pragma once

#include "pluginterfaces/vst2.x/aeffectx.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::test
{

/** The built plug-in file of that name (iQuorvane64, ...); empty when this build made none. */
std::string builtPluginFile(const std::string& name);
/** The names of the plug-ins this build made (iQuorvane64, ...), in that order. */
std::vector<std::string> builtPluginNames();
/** True for the effect variants (their names do not start with "i"). */
inline bool isEffectVariant(const std::string& plugin)
{
    return plugin.empty() || plugin[0] != 'i';
}

/** A minimal VST 2.4 host for the tests: it loads a plug-in file (VstHostPlatform.h), makes
    one instance through VSTPluginMain and drives it through the dispatcher, the parameter
    calls and processReplacing, as a host would. It links nothing of the plug-in's own code.

    The host callback answers the version (2400), sample rate and block size, and records
    every opcode the plug-in sends, so tests can look at what the plug-in asked for.

    One thread: the test's. Not copyable; the destructor closes the instance and unloads. */
class VstTestHost
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    /** Loads the file and makes an instance; error() says what failed when effect() is null. */
    explicit VstTestHost(const std::string& path);
    ~VstTestHost();

    VstTestHost(const VstTestHost&) = delete;
    VstTestHost& operator=(const VstTestHost&) = delete;

    AEffect* effect() const noexcept { return aeffect; }
    const std::string& error() const noexcept { return errorText; }

    VstIntPtr dispatch(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    /** The text an opcode writes into a buffer of the host's (names, labels, displays). */
    std::string text(int opcode, int index = 0);
    VstIntPtr canDo(const char* what);

    /** Sample rate, block size, then switched on: the plug-in prepares to play. */
    void resume();
    void resume(double rate, int block);
    void suspend();

    /** Runs processReplacing over channel buffers of the host's: numInputs inputs and
        numOutputs outputs of `frames` samples each. */
    void process(std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                 int frames);
    /** Hands the plug-in MIDI events of up to 4 bytes each, all at frame 0. */
    VstIntPtr sendMidi(const std::vector<std::vector<std::uint8_t>>& messages);

    /** The plug-in's chunk: the whole state (program = false) or the current program's. */
    std::vector<std::uint8_t> getChunk(bool program);
    VstIntPtr setChunk(const std::vector<std::uint8_t>& bytes, bool program);

    /** Lets the plug-in's message loop run (the system's messages, then the editor idle
        call) `times` times. */
    void idle(int times = 1);

    /** Lets the plug-in's message loop run until the condition holds; false when it still
        does not after 20 s (generous: what the display server and the plug-in's threads do
        takes its time on a busy machine). */
    bool idleUntil(const std::function<bool()>& condition);

    /** Opcodes the plug-in sent to the host callback so far, in order. */
    std::vector<int> hostOpcodes() const;

    /** Runs inside every host callback of this instance, on the thread the plug-in called
        from, after the opcode is recorded and before it is answered: a host that calls the
        plug-in back from inside a callback. An empty function removes it. Any thread. */
    void setCallbackHook(std::function<void(int opcode)> hook);

private:
    static VstIntPtr hostCallback(AEffect* effect, int opcode, int index, VstIntPtr value,
                                  void* ptr, float opt);

    void* library = nullptr;
    AEffect* aeffect = nullptr;
    std::string errorText;
    mutable std::mutex opcodesLock;
    std::vector<int> opcodesSeen;
    std::function<void(int)> callbackHook;
};

} // namespace velmora::test
