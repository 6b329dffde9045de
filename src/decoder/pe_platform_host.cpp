// The loader's platform layer for hosts that cannot run the module's code:
// ordinary anonymous memory, imports from the caller's table, entry calls to a
// caller's stand-in.
#include "decoder/pe_platform.h"

#ifndef _WIN32

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <utility>

#include "decoder/pe_format.h"

namespace zelmor {
namespace {

// Upper-cases ASCII letters for case-blind library names. The cast to unsigned char keeps negative
// char values, such as bytes of non-ASCII names, away from toupper, where they would be undefined.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

HostPePlatform::HostPePlatform(Options options) : options_(std::move(options)) {
    // Re-keys the caller's libraries by upper-cased name so every lookup below, which upper-cases
    // too, matches any spelling. Names that differ only in case collapse into one entry, and the
    // one later in the options map's order wins.
    for (auto& [name, library] : options_.libraries) libraries_[UpperAscii(name)] = library;
    // A preloaded name with no library in the table is dropped, so FindLoadedLibrary never reports
    // a library whose procedures it could not look up.
    for (const auto& name : options_.preloaded) {
        auto upper = UpperAscii(name);
        if (libraries_.contains(upper)) loaded_.insert(upper);
    }
}

HostPePlatform::~HostPePlatform() = default;

std::uint8_t* HostPePlatform::ReserveImage(std::size_t size) {
    // A zero size is refused. Anonymous mmap pages come zero-filled, which is what the interface
    // promises.
    if (size == 0) return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

void HostPePlatform::ReleaseImage(std::uint8_t* block, std::size_t size) {
    // munmap needs the length that was mapped, which the interface passes back as `size`.
    if (block != nullptr) munmap(block, size);
}

// The block is ignored, so every image on this host reports options_.moduleAddress.
std::uint32_t HostPePlatform::ModuleAddress(const std::uint8_t*) const { return options_.moduleAddress; }

std::size_t HostPePlatform::ProtectionPageSize() const {
    // A result of 0 tells the caller not to apply protections: either they were switched off or
    // sysconf failed.
    if (!options_.protectSections) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 0;
}

bool HostPePlatform::ProtectRange(std::uint8_t* start, std::size_t length, std::uint32_t characteristics) {
    // Write and execute each bring read along. Characteristics without any of the three bits give
    // PROT_NONE, and the execute bit alone gives PROT_READ | PROT_EXEC.
    int access = PROT_NONE;
    if (characteristics & pe::kSectionMemRead) access |= PROT_READ;
    if (characteristics & pe::kSectionMemWrite) access |= PROT_READ | PROT_WRITE;
    if (characteristics & pe::kSectionMemExecute) access |= PROT_READ | PROT_EXEC;
    return mprotect(start, length, access) == 0;
}

PeLibraryHandle HostPePlatform::FindLoadedLibrary(const char* name) {
    auto upper = UpperAscii(name);
    // Only libraries preloaded or opened through OpenLibrary count, so a known but unopened
    // library yields 0.
    if (!loaded_.contains(upper)) return 0;
    auto found = libraries_.find(upper);
    // A handle is the address of the library's node in libraries_. That address stays fixed
    // because the map is filled only in the constructor.
    return found == libraries_.end() ? 0 : reinterpret_cast<PeLibraryHandle>(&found->second);
}

PeLibraryHandle HostPePlatform::OpenLibrary(const char* name) {
    auto upper = UpperAscii(name);
    auto found = libraries_.find(upper);
    if (found == libraries_.end()) return 0;
    // Marking the name lets later FindLoadedLibrary calls return the same handle. An unknown name
    // is not marked.
    loaded_.insert(upper);
    return reinterpret_cast<PeLibraryHandle>(&found->second);
}

const HostLibrary* HostPePlatform::LibraryOf(PeLibraryHandle handle) const {
    // Comparing node addresses instead of casting the handle back means 0 or a foreign handle
    // yields null rather than a bad dereference.
    for (const auto& [name, library] : libraries_) {
        if (reinterpret_cast<PeLibraryHandle>(&library) == handle) return &library;
    }
    return nullptr;
}

std::optional<std::uint32_t> HostPePlatform::FindProcedure(PeLibraryHandle handle, const char* name) {
    const auto* library = LibraryOf(handle);
    if (library == nullptr) return std::nullopt;
    // Procedure names compare as given, case-sensitively, unlike library names. std::less<> lets a
    // string_view search without building a string.
    auto found = library->byName.find(std::string_view(name));
    if (found == library->byName.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> HostPePlatform::FindProcedureByOrdinal(PeLibraryHandle handle, std::uint16_t ordinal) {
    const auto* library = LibraryOf(handle);
    if (library == nullptr) return std::nullopt;
    auto found = library->byOrdinal.find(ordinal);
    if (found == library->byOrdinal.end()) return std::nullopt;
    return found->second;
}

std::int32_t HostPePlatform::CallEntry(const std::uint8_t* entry, const std::uint8_t* block, std::uint32_t reason) {
    if (!options_.entry) return 0;
    // The offset is the entry's distance from the block's start: an entry 0x1234 bytes in gives
    // entryOffset 0x1234. The instance is the same address ModuleAddress reports.
    return options_.entry(PeEntryCall{entry, static_cast<std::uint32_t>(entry - block), ModuleAddress(block), reason});
}

}  // namespace zelmor

#endif
