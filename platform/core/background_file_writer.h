#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core/atomic_file.h"

namespace arena {

// Replaces one file's whole content on a thread of its own, by AtomicFile's write-to-temporary,
// sync and rename, so the thread that hands the content over never waits for the disk. Only the
// newest content handed over is written; whatever is still pending is written before the
// writer goes, so nothing is lost at exit.
class BackgroundFileWriter {
public:
    // makeDirectory: the file's folder is created when missing.
    explicit BackgroundFileWriter(std::filesystem::path path, bool makeDirectory = false);
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;
    ~BackgroundFileWriter();

    // Returns at once; content handed over earlier and not yet being written is dropped.
    void Write(std::string text);
    // The same, with the content made from what the file holds then, by AtomicFile::Update.
    void Update(AtomicFile::Compose compose);
    // Waits until everything handed over is on disk; the error of the last write, if it failed.
    std::error_code Flush();
    // The failure of a write that has finished since the last call, once; empty otherwise.
    std::error_code TakeError();

    // Waits for the writes of this file still pending in every writer of this process, so
    // reading it right after sees what was last handed over.
    static void FlushWritesOf(const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return m_Path; }

private:
    void Run();
    void Hand(AtomicFile::Compose compose, bool reads);

    const std::filesystem::path m_Path;
    const bool m_MakeDirectory;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::optional<AtomicFile::Compose> m_Pending;
    // Whether the pending content reads the file: only then is it read, under the lock.
    bool m_PendingReads = false;
    bool m_Writing = false;
    bool m_Stopping = false;
    std::error_code m_LastError;
    std::error_code m_Unreported;
    std::thread m_Thread;  // started by the first Write
};

}  // namespace arena
