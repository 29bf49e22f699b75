/*
 * Finds built plug-in files by name and hosts one VST 2 instance per object. The constructor loads
 * the library, calls its entry point and opens the instance; after that nearly everything goes
 * through dispatch(), apart from audio, which calls processReplacing directly. Calls from the
 * plug-in come back through the static hostCallback, which finds its object by the effect's user
 * pointer. The opcode record and the hook are shared with whatever thread the plug-in calls from,
 * so a mutex guards both.
 */
#include "VstTestHost.h"

#include "tests/vsthost/VstHostPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace velmora::test
{

std::string builtPluginFile(const std::string& name)
{
    // The build passes the plug-in files as one list separated by ':'.
    const std::string list = QV_VST_PLUGIN_FILES;
    std::size_t start = 0;
    while (start <= list.size())
    {
        // The last entry has no ':' after it, so find gives npos and min turns that into the
        // list's length. With "a/x.so:b/y.so" (13 characters) the entries start at 0 and 7, and
        // the next start, 14, ends the loop.
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string path = list.substr(start, end - start);
        const std::size_t slash = path.find_last_of('/');
        // Compares the whole file name, so asking for Quorvane64 does not match the file of
        // iQuorvane64.
        if (path.substr(slash == std::string::npos ? 0 : slash + 1) == name + QV_VST_PLUGIN_SUFFIX)
            return path;
        start = end + 1;
    }
    return {};
}

std::vector<std::string> builtPluginNames()
{
    std::vector<std::string> built;
    for (const char* name : {"iQuorvane64", "Quorvane64", "iQuorvane32", "Quorvane32"})
        if (!builtPluginFile(name).empty())
            built.emplace_back(name);
    return built;
}

namespace
{
using EntryPoint = AEffect* (*)(audioMasterCallback);

// The plug-in calls back before VSTPluginMain returns, when no instance is known yet: the host
// being made is found here.
thread_local VstTestHost* hostBeingMade = nullptr;
} // namespace

VstTestHost::VstTestHost(const std::string& path)
{
    vsthost::prepare();
    library = vsthost::loadLibrary(path, errorText);
    if (library == nullptr)
        return;
    auto entry = reinterpret_cast<EntryPoint>(vsthost::findSymbol(library, "VSTPluginMain"));
    if (entry == nullptr)
    {
        errorText = "no VSTPluginMain in " + path;
        return;
    }
    // Thread-local, so only callbacks on this thread find the host while the entry point runs. It
    // is cleared straight afterwards, since the user pointer takes over.
    hostBeingMade = this;
    aeffect = entry(reinterpret_cast<audioMasterCallback>(&hostCallback));
    hostBeingMade = nullptr;
    if (aeffect == nullptr)
    {
        errorText = "VSTPluginMain made no instance";
        return;
    }
    // Must come before effOpen, so that callbacks made while opening reach this object.
    aeffect->user = this;
    dispatch(effOpen);
}

VstTestHost::~VstTestHost()
{
    // The instance is switched off and closed while its library is still loaded, because both
    // calls run the library's code. A library that made no instance is still unloaded.
    if (aeffect != nullptr)
    {
        dispatch(effMainsChanged, 0, 0);
        dispatch(effClose);
    }
    if (library != nullptr)
        vsthost::unloadLibrary(library);
}

VstIntPtr VstTestHost::dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // Needs an instance: aeffect is dereferenced unchecked, so this holds only while effect() is
    // not null.
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

std::string VstTestHost::text(int opcode, int index)
{
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

VstIntPtr VstTestHost::canDo(const char* what)
{
    return dispatch(effCanDo, 0, 0, const_cast<char*>(what));
}

void VstTestHost::resume()
{
    resume(sampleRate, blockSize);
}

void VstTestHost::resume(double rate, int block)
{
    // Rate and block size go in before the switch-on, so the plug-in can prepare with them.
    // Nothing here switches it off first.
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    dispatch(effSetBlockSize, 0, block);
    dispatch(effMainsChanged, 0, 1);
}

void VstTestHost::suspend()
{
    dispatch(effMainsChanged, 0, 0);
}

void VstTestHost::process(std::vector<std::vector<float>>& inputs,
                          std::vector<std::vector<float>>& outputs, int frames)
{
    // Only pointers are passed, so the plug-in works directly on the caller's buffers; each must
    // hold at least `frames` samples.
    std::vector<float*> in;
    std::vector<float*> out;
    for (auto& channel : inputs)
        in.push_back(channel.data());
    for (auto& channel : outputs)
        out.push_back(channel.data());
    aeffect->processReplacing(aeffect, in.data(), out.data(), frames);
}

VstIntPtr VstTestHost::sendMidi(const std::vector<std::vector<std::uint8_t>>& messages)
{
    // Sized once up front, so the addresses stored in the list stay valid until dispatch returns.
    std::vector<VstMidiEvent> events(messages.size());
    // VstEvents ends in an open array of event pointers: room for all of them follows it.
    std::vector<unsigned char> storage(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<int>(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        VstMidiEvent& event = events[i];
        std::memset(&event, 0, sizeof(event));
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        // Longer messages are cut to 4 bytes and shorter ones keep the zeros from memset: {0xF8}
        // arrives as F8 00 00 00.
        std::memcpy(event.midiData, messages[i].data(),
                    std::min<std::size_t>(4, messages[i].size()));
        list->events[i] = reinterpret_cast<VstEvent*>(&event);
    }
    return dispatch(effProcessEvents, 0, 0, list);
}

std::vector<std::uint8_t> VstTestHost::getChunk(bool program)
{
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    // The plug-in only lends a pointer to its data, so the bytes are copied out before any further
    // call.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

VstIntPtr VstTestHost::setChunk(const std::vector<std::uint8_t>& bytes, bool program)
{
    return dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(bytes.size()),
                    const_cast<std::uint8_t*>(bytes.data()));
}

std::vector<int> VstTestHost::hostOpcodes() const
{
    const std::lock_guard<std::mutex> lock(opcodesLock);
    return opcodesSeen;
}

void VstTestHost::setCallbackHook(std::function<void(int opcode)> hook)
{
    // A callback that has already copied the previous hook may still run it after this returns.
    const std::lock_guard<std::mutex> lock(opcodesLock);
    callbackHook = std::move(hook);
}

void VstTestHost::idle(int times)
{
    for (int i = 0; i < times; ++i)
    {
        vsthost::pumpMessages();
        dispatch(effEditIdle);
    }
}

bool VstTestHost::idleUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so one that already holds returns true without
    // idling.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        idle();
        std::this_thread::yield();
    }
    return true;
}

VstIntPtr VstTestHost::hostCallback(AEffect* effect, int opcode, int, VstIntPtr, void*, float)
{
    VstTestHost* host = effect != nullptr && effect->user != nullptr
                            ? static_cast<VstTestHost*>(effect->user)
                            : hostBeingMade;
    std::function<void(int)> hook;
    if (host != nullptr)
    {
        const std::lock_guard<std::mutex> lock(host->opcodesLock);
        host->opcodesSeen.push_back(opcode);
        if (host->callbackHook)
            hook = host->callbackHook;
    }
    // Outside the lock: the plug-in may call back again from inside the hook's calls.
    if (hook)
        hook(opcode);
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return blockSize;
    case audioMasterGetCurrentProcessLevel:
        return 0;
    default:
        return 0;
    }
}

} // namespace velmora::test
