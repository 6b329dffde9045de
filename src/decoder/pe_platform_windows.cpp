// The loader's platform layer on Windows: the system's virtual memory,
// libraries and procedures, and a direct call of the module's entry routine.
#include "decoder/pe_platform.h"

#ifdef _WIN32

#define NOMINMAX
#include <windows.h>

#include "decoder/pe_format.h"

namespace zelmor {
namespace {

// The module is a 32-bit image; only a 32-bit process can run it.
constexpr bool kCanRunModules = sizeof(void*) == 4;

using EntryRoutine = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// Windows takes one PAGE_ constant rather than flags, so the bits choose one. Write outranks read,
// so a write bit without read still gives PAGE_READWRITE. Execute with write gives
// PAGE_EXECUTE_READWRITE, and no bits give PAGE_NOACCESS.
DWORD AccessOf(std::uint32_t characteristics) {
    const bool execute = characteristics & pe::kSectionMemExecute;
    const bool write = characteristics & pe::kSectionMemWrite;
    const bool read = characteristics & pe::kSectionMemRead;
    if (execute) return write ? PAGE_EXECUTE_READWRITE : (read ? PAGE_EXECUTE_READ : PAGE_EXECUTE);
    if (write) return PAGE_READWRITE;
    return read ? PAGE_READONLY : PAGE_NOACCESS;
}

}  // namespace

std::uint8_t* SystemPePlatform::ReserveImage(std::size_t size) {
    // In a 64-bit build no block is handed out, so every module fails before any of its code is
    // reached. Committed VirtualAlloc pages start zeroed.
    if (!kCanRunModules || size == 0) return nullptr;
    return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void SystemPePlatform::ReleaseImage(std::uint8_t* block, std::size_t) {
    // MEM_RELEASE needs a size of 0 and the base VirtualAlloc returned, which is why the size
    // argument is unused.
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

std::uint32_t SystemPePlatform::ModuleAddress(const std::uint8_t* block) const {
    // The block's own address cut to 32 bits. It is exact only in 32-bit processes, the only ones
    // where ReserveImage succeeds.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
}

std::size_t SystemPePlatform::ProtectionPageSize() const {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The system page size is returned whole, with no switch to turn protections off.
    return info.dwPageSize;
}

bool SystemPePlatform::ProtectRange(std::uint8_t* start, std::size_t length, std::uint32_t characteristics) {
    // VirtualProtect requires a place to store the old protection, so `previous` is filled and
    // then discarded.
    DWORD previous = 0;
    return VirtualProtect(start, length, AccessOf(characteristics), &previous) != 0;
}

PeLibraryHandle SystemPePlatform::FindLoadedLibrary(const char* name) {
    // GetModuleHandleA adds no reference to the library. LoadLibraryA below does, and no call here
    // frees it.
    return reinterpret_cast<PeLibraryHandle>(GetModuleHandleA(name));
}

PeLibraryHandle SystemPePlatform::OpenLibrary(const char* name) {
    return reinterpret_cast<PeLibraryHandle>(LoadLibraryA(name));
}

std::optional<std::uint32_t> SystemPePlatform::FindProcedure(PeLibraryHandle library, const char* name) {
    FARPROC procedure = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (procedure == nullptr) return std::nullopt;
    // The address is cut to 32 bits, exact in the 32-bit processes that can run modules.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(procedure));
}

std::optional<std::uint32_t> SystemPePlatform::FindProcedureByOrdinal(PeLibraryHandle library, std::uint16_t ordinal) {
    // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, which GetProcAddress
    // takes as a lookup by ordinal.
    FARPROC procedure = GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
    if (procedure == nullptr) return std::nullopt;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(procedure));
}

std::int32_t SystemPePlatform::CallEntry(const std::uint8_t* entry, const std::uint8_t* block, std::uint32_t reason) {
    // A 64-bit build returns 0 without calling anything.
    if (!kCanRunModules) return 0;
    auto routine = reinterpret_cast<EntryRoutine>(const_cast<std::uint8_t*>(entry));
    // The image byte at `entry` is called as a WINAPI entry routine. The block's base is its
    // instance handle, and the reserved argument is null.
    return routine(reinterpret_cast<HINSTANCE>(const_cast<std::uint8_t*>(block)), reason, nullptr);
}

}  // namespace zelmor

#endif
