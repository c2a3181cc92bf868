/*
 * Reads the process's own memory map from /proc/self/smaps and tells the kernel to drop resident
 * pages of file mappings that hold no private copies. It works in two passes: the first gathers a
 * record per mapping, the second releases those that qualify.
 */
#include "platform/core/mapped_file_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace arena {

namespace {
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool candidate = false;
    std::size_t residentKiB = 0;
    std::size_t anonymousKiB = 0;
};
}  // namespace

std::size_t MappedFilePages::ReleaseUnwritten() {
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) return 0;
    std::vector<Mapping> mappings;
    char line[4096];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        unsigned long long inode = 0;
        // Only a mapping's header line yields all four fields; the lines after it describe that
        // mapping. "r-xp" with a nonzero inode qualifies, "rw-p" does not.
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %llu", &start, &end, permissions, &inode) == 4) {
            mappings.push_back({start, end, inode != 0 && permissions[1] == '-' && permissions[3] == 'p'});
            continue;
        }
        if (mappings.empty()) continue;
        std::size_t kib = 0;
        if (std::sscanf(line, "Rss: %zu kB", &kib) == 1) mappings.back().residentKiB = kib;
        if (std::sscanf(line, "Anonymous: %zu kB", &kib) == 1) mappings.back().anonymousKiB = kib;
    }
    std::fclose(smaps);

    std::size_t released = 0;
    for (const Mapping& mapping : mappings) {
        // Anonymous pages in a private file mapping are copies that differ from the file, so
        // dropping them would lose data.
        if (!mapping.candidate || mapping.anonymousKiB != 0 || mapping.residentKiB == 0) continue;
        if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0) {
            released += mapping.residentKiB * 1024;
        }
    }
    return released;
}

}  // namespace arena
