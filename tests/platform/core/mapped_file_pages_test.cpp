/*
 * Checks which memory mappings of a file give up their resident pages when asked. Each case maps
 * the same 32-page file, touches every page, calls ReleaseUnwritten and compares the kernel's
 * resident size before and after. The contents must read the same whether or not pages were
 * released. A private page that has been written differs from the file, so dropping it would lose
 * data.
 */
#include "platform/core/mapped_file_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace arena {
namespace {

constexpr std::size_t kPages = 32;

// The resident kilobytes of the mapping that starts at start, from the kernel's account.
std::size_t ResidentKiB(const void* start) {
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    char wanted[32];
    // A mapping's header line starts with its start address in hexadecimal and a dash, which is
    // the prefix searched for below.
    std::snprintf(wanted, sizeof wanted, "%lx-", reinterpret_cast<unsigned long>(start));
    char line[4096];
    bool inside = false;
    std::size_t kib = 0;
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        if (std::string(line).rfind(wanted, 0) == 0) {
            // The Rss line follows its mapping's header, so the first one after this point belongs
            // to the wanted mapping.
            inside = true;
        } else if (inside && std::sscanf(line, "Rss: %zu kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(smaps);
    return kib;
}

TEST(MappedFilePagesTest, OnlyUnwrittenReadOnlyPrivateFileMappingsLetGoOfTheirPages) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = kPages * page;
    const std::string path = ::testing::TempDir() + "/mapped_file_pages_" + std::to_string(getpid());
    std::vector<std::uint8_t> contents(size);
    // The i / page term makes pages differ, so a page read back from the wrong offset shows up.
    for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + i / page);
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(contents.data(), 1, size, file), size);
        std::fclose(file);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int writableFd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writableFd, 0);

    const struct {
        const char* what;
        int protection;
        int sharing;
        bool writeThenSeal;  // one page written, then the mapping made read-only, as the loader does
        bool released;
    } cases[] = {
        {"read-only and private, only read: released", PROT_READ, MAP_PRIVATE, false, true},
        {"read and executable, only read: released", PROT_READ | PROT_EXEC, MAP_PRIVATE, false, true},
        {"a page written before it became read-only: kept", PROT_READ, MAP_PRIVATE, true, false},
        {"writable: kept", PROT_READ | PROT_WRITE, MAP_PRIVATE, false, false},
        {"shared: kept", PROT_READ, MAP_SHARED, false, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // A page can be written just while the mapping is writable; mprotect below then gives it
        // the protection of the case.
        const int protection = item.writeThenSeal ? PROT_READ | PROT_WRITE : item.protection;
        auto* mapped = static_cast<std::uint8_t*>(
            mmap(nullptr, size, protection, item.sharing, item.sharing == MAP_SHARED ? writableFd : fd, 0));
        ASSERT_NE(mapped, MAP_FAILED);
        std::vector<std::uint8_t> expected = contents;
        if (item.writeThenSeal) {
            // This changes the private copy and not the file, so a wrongly released page would
            // read back without 0xEE.
            mapped[3 * page + 5] = 0xEE;
            expected[3 * page + 5] = 0xEE;
            ASSERT_EQ(mprotect(mapped, size, item.protection), 0);
        }
        unsigned sum = 0;
        // Reading one byte per page brings all 32 into memory; checking the sum keeps the reads
        // from being dropped as unused.
        for (std::size_t offset = 0; offset < size; offset += page) sum += mapped[offset];
        EXPECT_NE(sum, 0u);
        const std::size_t before = ResidentKiB(mapped);
        // With 4096-byte pages this is 32 * 4 = 128 KiB, so the release starts from a fully
        // resident mapping.
        ASSERT_EQ(before, size / 1024);

        const std::size_t released = MappedFilePages::ReleaseUnwritten();
        if (item.released) {
            EXPECT_EQ(ResidentKiB(mapped), 0u);
            // At least, not exactly: the call names no mapping, so others in the process may add
            // to the byte count.
            EXPECT_GE(released, size);
        } else {
            EXPECT_EQ(ResidentKiB(mapped), before);
        }
        // Whatever was let go reads as before.
        EXPECT_EQ(std::vector<std::uint8_t>(mapped, mapped + size), expected);
        // Unmapped before the next case, so that one starts with a mapping of its own.
        munmap(mapped, size);
    }
    close(fd);
    close(writableFd);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace arena
