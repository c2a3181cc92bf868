#pragma once

#include <cstddef>

namespace arena {

// The pages of the program's and its libraries' read-only file mappings that a process has
// touched stay in its resident set while they are mapped, though most of them only ran or were
// read while it started. Letting go of them loses nothing: their contents stay with the file and
// in the page cache, and a page touched again is mapped again on that touch.
class MappedFilePages {
public:
    // Unmaps the resident pages of every private, read-only file mapping of this process that
    // holds no page of its own (a page written once, as the loader does to relocated tables
    // before it makes them read-only, would fall back to the file's contents). Returns the
    // bytes that were resident in them.
    static std::size_t ReleaseUnwritten();
};

}  // namespace arena
