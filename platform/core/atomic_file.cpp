/*
 * Update reads and composes under an exclusive lock on the folder, then hands the result to Write,
 * which puts it in a uniquely named neighbour of the target and swaps that in by rename. Write
 * takes no lock itself, so only Updates keep each other out. The first system call that fails
 * decides the returned error.
 */
#include "platform/core/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace arena {

namespace {
bool WriteAll(int fd, std::string_view text) {
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at byte 4.
    // Empty text makes no call and succeeds.
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The rename itself is durable only once the directory is synced too.
void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

std::error_code AtomicFile::Write(const std::filesystem::path& path, std::string_view text) {
    constexpr std::string_view kSuffix = ".tmp";
    // mkostemps fills in the six X in place, so name holds the real file name afterwards. The file
    // must lie in the target's folder, because rename cannot cross file systems.
    std::string name = path.string() + ".XXXXXX" + std::string(kSuffix);
    const int fd = ::mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    const std::filesystem::path temporary = name;
    int error = 0;
    // mkostemps makes the file private to its owner; the file it replaces was not.
    if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, text) || ::fsync(fd) != 0) error = errno;
    // Closing can fail too, but an earlier error is the cause and is kept.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return {error, std::generic_category()};
    }
    SyncDirectory(path.parent_path());
    return {};
}

std::error_code AtomicFile::Update(const std::filesystem::path& path, const Compose& compose) {
    // A bare "a.txt" has an empty parent path, which open would reject.
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) return {errno, std::generic_category()};
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(lock);
        return {error, std::generic_category()};
    }
    std::string current;
    if (std::ifstream in{path, std::ios::binary}) current.assign(std::istreambuf_iterator<char>(in), {});
    // compose runs with the lock held, so it must not Update a file in the same folder: that call
    // would open the folder anew and wait forever.
    const std::error_code error = Write(path, compose(current));
    // Closing the folder lets the lock go.
    ::close(lock);
    return error;
}

}  // namespace arena
