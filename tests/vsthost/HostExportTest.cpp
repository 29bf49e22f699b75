// A host's export, as Ardour 7 makes it, with both plug-ins in one project: each instance is
// resumed, restored and resumed again from the host's main thread (rate 48 kHz, blocks of
// 1024), then the tracks run side by side on the threads of the host's process graph, the
// first export cycle split where the export starts (479, 289 and 256 frames, each piece a
// pointer into the cycle's buffers), cycles back to back while the host freewheels, and at the
// export's end every track suspends and resumes its plug-in on its own process thread within
// the cycle. Inputs a track does not feed all read one silent buffer. The plug-ins' own
// message threads run as they like meanwhile; the host then saves and closes. Under the
// sanitizers any bad write on these roads fails the case.
//
// Ardour's window adds a thread of its own for plug-in windows: it makes the host windows,
// opens the editors in them, idles them while the export runs and closes them at quit, while
// the instances are made, saved and closed on the main thread.

#if !defined(_WIN32)

#include "VstHostPlatform.h"
#include "VstTestHost.h"

#include "tests/vsthost/VstFactoryBank.h"
#include "tests/vsthost/VstStateRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace velmora::test
{
namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

/** One track of the host's project: its cycle buffers and the plug-in it runs. */
class ExportingTrack
{
public:
    explicit ExportingTrack(VstTestHost& hostToDrive) : host(hostToDrive) {}

    /** One piece of a cycle of kBlock frames: `frames` frames from `offset` on. */
    void block(int frames, int offset = 0)
    {
        // An empty event list before every piece, as the host sends for a track without notes.
        host.sendMidi({});
        for (int i = 0; i < frames; ++i)
            audio[0][static_cast<size_t>(offset + i)] =
                static_cast<float>(0.5 * std::sin(0.13 * static_cast<double>(played + i)));
        float* ins[4] = {audio[0].data() + offset, silence.data() + offset,
                         silence.data() + offset, silence.data() + offset};
        float* outs[2] = {audio[1].data() + offset, audio[2].data() + offset};
        host.effect()->processReplacing(host.effect(), ins, outs, frames);
        for (int i = 0; i < frames; ++i)
            sounded = sounded || std::abs(outs[0][i]) > 1.0e-4f;
        played += frames;
    }

    /** The export's end: the plug-in suspended and resumed, then the rest of the cycle. */
    void flush()
    {
        host.suspend();
        host.dispatch(effMainsChanged, 0, 1);
        block(kBlock);
    }

    bool sounded = false;

private:
    VstTestHost& host;
    long played = 0;
    std::vector<std::vector<float>> audio =
        std::vector<std::vector<float>>(3, std::vector<float>(kBlock, 0.0f));
    std::vector<float> silence = std::vector<float>(kBlock, 0.0f);
};

/** Runs `work` for every track at once, each on a thread of its own, as the host's process
    graph runs the tracks of one cycle; returns when all are done. */
void inParallel(std::vector<std::unique_ptr<ExportingTrack>>& tracks,
                const std::function<void(ExportingTrack&)>& work)
{
    std::vector<std::thread> threads;
    for (auto& track : tracks)
        threads.emplace_back([&work, &track] { work(*track); });
    for (auto& thread : threads)
        thread.join();
}

/** The host's project: both plug-ins, each restored (the instrument to Drone, the effect to
    Echo) and resumed from this thread as the host loads the project, and a track for each. */
struct ExportProject
{
    std::vector<std::unique_ptr<VstTestHost>> instances;
    std::vector<std::unique_ptr<ExportingTrack>> tracks;
};

/** Loads the project for a new user whose first instance lists the factory bank. */
void loadProject(const ScratchConfigRoot& config, ExportProject& project)
{
    std::vector<std::uint8_t> bank;
    {
        VstTestHost first(builtPluginFile(builtPluginNames().front()));
        ASSERT_NE(first.effect(), nullptr) << first.error();
        first.resume(kRate, kBlock);
        ExportingTrack track(first);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (bank.empty() && std::chrono::steady_clock::now() < deadline)
        {
            track.block(kBlock);
            bank = firstBankIdentity(config.path());
        }
    }
    ASSERT_EQ(bank.size(), 16u) << "the first run did not list the factory bank";

    for (const std::string& name : builtPluginNames())
    {
        project.instances.push_back(std::make_unique<VstTestHost>(builtPluginFile(name)));
        VstTestHost& host = *project.instances.back();
        ASSERT_NE(host.effect(), nullptr) << host.error();
        host.resume(kRate, kBlock);
        host.dispatch(effSetProgram, 0, 0);
        const bool synth = (host.effect()->flags & effFlagsIsSynth) != 0;
        host.setChunk(slotRecord(bank.data(), slotNamed(synth ? "Drone" : "Echo")), false);
        host.dispatch(effMainsChanged, 0, 1);
        project.tracks.push_back(std::make_unique<ExportingTrack>(host));
    }
}

/** The export on the process threads, from the cycles before it to the ones after its end. */
void exportOnProcessThreads(ExportProject& project)
{
    auto& tracks = project.tracks;
    for (int i = 0; i < 40; ++i)
        inParallel(tracks, [](ExportingTrack& track) { track.block(kBlock); });
    for (const auto& piece : {std::pair{479, 0}, {289, 479}, {256, 768}})
        inParallel(tracks, [&](ExportingTrack& track) { track.block(piece.first, piece.second); });
    for (int i = 0; i < 400; ++i)
        inParallel(tracks, [](ExportingTrack& track) { track.block(kBlock); });
    inParallel(tracks, [](ExportingTrack& track) { track.flush(); });
    for (int i = 0; i < 40; ++i)
        inParallel(tracks, [](ExportingTrack& track) { track.block(kBlock); });
}

/** The save from the main thread; the instances close as the project goes. */
void saveProject(ExportProject& project)
{
    for (size_t k = 0; k < project.instances.size(); ++k)
    {
        EXPECT_TRUE(project.tracks[k]->sounded) << builtPluginNames()[k];
        EXPECT_EQ(project.instances[k]->getChunk(false).size(), 320u);
        project.instances[k]->dispatch(effGetProgram);
    }
}

/** The host's thread for plug-in windows: it makes a window for each instance, opens the
    editor in it, and idles the editors at the host's pace until stopped, then closes them. */
class EditorWindowThread
{
public:
    explicit EditorWindowThread(std::vector<std::unique_ptr<VstTestHost>>& instancesToShow)
        : instances(instancesToShow), thread([this] { run(); })
    {
    }

    ~EditorWindowThread() { close(); }

    EditorWindowThread(const EditorWindowThread&) = delete;
    EditorWindowThread& operator=(const EditorWindowThread&) = delete;

    /** Whether every editor opened before the deadline. */
    bool waitUntilOpen() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (opened.load() < static_cast<int>(instances.size()) && !failed.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return !failed.load();
    }

    /** Closes the editors and their windows on the window thread. */
    void close()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        std::vector<std::unique_ptr<HostWindow>> windows;
        for (auto& instance : instances)
        {
            windows.push_back(std::make_unique<HostWindow>());
            ERect* rect = nullptr;
            instance->dispatch(effEditGetRect, 0, 0, &rect);
            if (!windows.back()->isOpen() ||
                instance->dispatch(effEditOpen, 0, 0, windows.back()->handle()) != 1)
            {
                failed = true;
                break;
            }
            ++opened;
        }
        while (!stopping.load())
        {
            for (int k = 0; k < opened.load(); ++k)
                instances[static_cast<size_t>(k)]->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int k = 0; k < opened.load(); ++k)
            instances[static_cast<size_t>(k)]->dispatch(effEditClose);
    }

    std::vector<std::unique_ptr<VstTestHost>>& instances;
    std::atomic<int> opened{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

TEST(HostExportTest, BothPlugInsThroughAnExportAndItsFlushOnProcessThreads)
{
    ScratchConfigRoot config("qv-export-" + std::to_string(::getpid()));
    ExportProject project;
    ASSERT_NO_FATAL_FAILURE(loadProject(config, project));
    exportOnProcessThreads(project);
    saveProject(project);
}

TEST(HostExportTest, BothPlugInsExportWithTheirEditorsOpenOnTheHostsWindowThread)
{
    ScratchConfigRoot config("qv-export-editors-" + std::to_string(::getpid()));
    ExportProject project;
    ASSERT_NO_FATAL_FAILURE(loadProject(config, project));
    EditorWindowThread windows(project.instances);
    ASSERT_TRUE(windows.waitUntilOpen()) << "an editor did not open on the window thread";
    exportOnProcessThreads(project);
    saveProject(project);
    // Quit: the window thread closes the editors, then the main thread closes the instances.
    windows.close();
    project.tracks.clear();
    project.instances.clear();
}

} // namespace
} // namespace velmora::test

#endif // !_WIN32
