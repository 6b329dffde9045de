#pragma once
// Shared libraries opened on first use by their soname, and their functions bound by name
// into tables of function pointers. The programs start without the libraries that only a
// few commands need (fonts, pictures, video); the first call that needs one loads it, and
// a library that cannot be loaded fails that call with a message naming it.
//
// Two forms, one file each: shared_library_native.cpp opens the library with the system's
// loader; shared_library_web.cpp (the WebAssembly build, which links every library) finds
// each function among those the program registered with RegisterLinkedFunctions.
#include <span>
#include <string>

#include "common/error.h"

namespace zelmor {

class SharedLibrary {
public:
    // Opens the library by its soname; it stays loaded for the life of the process.
    // Fails naming the library and the loader's reason.
    [[nodiscard]] static Result<SharedLibrary> Open(const char* soname);

    // Looks `name` up into `slot`. A name the library lacks leaves the slot empty and is
    // kept for Bound().
    template <class Function>
    SharedLibrary& Bind(const char* name, Function*& slot) {
        slot = reinterpret_cast<Function*>(Find(name));
        return *this;
    }

    // Ok when every Bind found its function; else fails naming the library and the first
    // function it lacks.
    [[nodiscard]] Status Bound() const;

private:
    SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    void* Find(const char* name);

    void* handle_;
    std::string soname_;
    std::string missing_;
};

// A function linked into the program, by the name a table binds it by.
struct LinkedFunction {
    const char* name;
    void* address;
};
// The linked form's functions (the WebAssembly build registers them once at start); the
// native form ignores them.
void RegisterLinkedFunctions(std::span<const LinkedFunction> functions);

// A table's slot for the C function `function`, typed from its declaration in the
// library's header. A table lists its functions once, in a macro that takes a macro,
// ZELMOR_PNG_FUNCTIONS(F) F(png_write_row) ..., and is declared as
// struct PngLibrary { ZELMOR_PNG_FUNCTIONS(ZELMOR_SLOT) }; its loader binds the same list,
// so that no slot is left unbound.
#define ZELMOR_SLOT(function) decltype(&::function) function = nullptr;

// The table that `load` fills, loaded once for the life of the process (the first caller
// loads it, the others wait); later calls return the same table or the same failure.
template <class Table>
[[nodiscard]] const Result<const Table*>& LoadTableOnce(Status (*load)(Table&)) {
    static const Result<const Table*> loaded = [load]() -> Result<const Table*> {
        static Table table{};
        if (auto status = load(table); !status) return unexpected(status.error());
        return &table;
    }();
    return loaded;
}

}  // namespace zelmor
