/*
 * Passes content through a single slot, m_Pending, from the calling thread to a worker. Write and
 * Update both fill it through Hand, which starts the worker on first use; Run empties it, writes
 * with the mutex released and records the result. m_Mutex guards the slot, flags and errors, while
 * m_Changed signals both ways: new work to Run, finished work to Flush.
 */
#include "platform/core/background_file_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/core/atomic_file.h"

namespace arena {

namespace {

// Every writer of the process, so a reader can wait for the writes of the file it opens.
struct Registry {
    std::mutex mutex;
    std::vector<BackgroundFileWriter*> writers;
};

Registry& Writers() {
    // Each constructor calls this before it finishes, so the registry outlives even writers with
    // static lifetime.
    static Registry registry;
    return registry;
}

}  // namespace

BackgroundFileWriter::BackgroundFileWriter(std::filesystem::path path, bool makeDirectory)
    : m_Path(std::move(path)), m_MakeDirectory(makeDirectory) {
    Registry& registry = Writers();
    const std::lock_guard lock(registry.mutex);
    registry.writers.push_back(this);
}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        // Leaving the registry comes first: FlushWritesOf holds its mutex while it waits, so it
        // cannot reach a writer that is going away.
        Registry& registry = Writers();
        const std::lock_guard lock(registry.mutex);
        std::erase(registry.writers, this);
    }
    {
        const std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void BackgroundFileWriter::Write(std::string text) {
    Hand([text = std::move(text)](const std::string&) { return text; }, false);
}

void BackgroundFileWriter::Update(AtomicFile::Compose compose) { Hand(std::move(compose), true); }

void BackgroundFileWriter::Hand(AtomicFile::Compose compose, bool reads) {
    {
        const std::lock_guard lock(m_Mutex);
        // If B and then C arrive while A is being written, only A and C reach the file.
        m_Pending = std::move(compose);
        m_PendingReads = reads;
        if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
    }
    m_Changed.notify_all();
}

std::error_code BackgroundFileWriter::Flush() {
    std::unique_lock lock(m_Mutex);
    // An empty slot is not enough, since Run empties it before the write begins.
    m_Changed.wait(lock, [this] { return !m_Pending && !m_Writing; });
    return m_LastError;
}

std::error_code BackgroundFileWriter::TakeError() {
    const std::lock_guard lock(m_Mutex);
    return std::exchange(m_Unreported, {});
}

void BackgroundFileWriter::FlushWritesOf(const std::filesystem::path& path) {
    const std::filesystem::path wanted = path.lexically_normal();
    Registry& registry = Writers();
    const std::lock_guard lock(registry.mutex);
    for (BackgroundFileWriter* writer : registry.writers) {
        // Waiting with the registry locked works because Run needs only the writer's own mutex to
        // finish.
        if (writer->m_Path.lexically_normal() == wanted) writer->Flush();
    }
}

void BackgroundFileWriter::Run() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Pending || m_Stopping; });
        if (!m_Pending) return;  // stopping, and everything is written
        const AtomicFile::Compose compose = std::move(*m_Pending);
        const bool reads = m_PendingReads;
        m_Pending.reset();
        m_Writing = true;
        lock.unlock();
        std::error_code error;
        if (m_MakeDirectory) std::filesystem::create_directories(m_Path.parent_path(), error);
        // A folder that could not be made shows up as the write's own failure, so the earlier
        // error may be overwritten.
        error = reads ? AtomicFile::Update(m_Path, compose) : AtomicFile::Write(m_Path, compose({}));
        lock.lock();
        m_Writing = false;
        // A later success clears m_LastError, but m_Unreported keeps the failure until TakeError.
        m_LastError = error;
        if (error) m_Unreported = error;
        m_Changed.notify_all();
    }
}

}  // namespace arena
