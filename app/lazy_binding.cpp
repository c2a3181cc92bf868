// The binder behind the stand-ins that cmake/lazy_library.py writes: a library is opened on the
// first call into it, and each function is looked up on its own first call.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// As the generated assembly lays it out.
struct LazyLibrary {
    const char* soname;
    const char* const* names;
    void** slots;
    void* handle;
};

std::mutex g_Binding;

[[noreturn]] void CannotBind(const char* what, const char* name) {
    std::fprintf(stderr, "Cannot %s %s: %s\n", what, name, dlerror());
    std::abort();
}

}  // namespace

extern "C" void* arena_lazy_bind(LazyLibrary* library, std::size_t index) {
    const std::lock_guard<std::mutex> lock(g_Binding);
    if (library->handle == nullptr) {
        library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (library->handle == nullptr) CannotBind("load", library->soname);
    }
    void* function = dlsym(library->handle, library->names[index]);
    if (function == nullptr) CannotBind("find", library->names[index]);
    std::atomic_ref<void*>(library->slots[index]).store(function, std::memory_order_release);
    return function;
}
