#pragma once
// The small platform layer under the PE32 module loader: memory for the mapped
// image, libraries and their procedures, and the call of the module's entry
// routine. On Windows the system provides all of it (SystemPePlatform); on
// other hosts HostPePlatform maps into ordinary memory, resolves imports
// through a table the caller fills, and hands entry calls to a caller's
// stand-in, since a host of another architecture cannot run the module's code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace zelmor {

// Opaque library handle; 0 means none.
using PeLibraryHandle = std::uintptr_t;

class PePlatform {
public:
    virtual ~PePlatform() = default;

    // A zero-filled, readable and writable block of `size` bytes, or null.
    [[nodiscard]] virtual std::uint8_t* ReserveImage(std::size_t size) = 0;
    virtual void ReleaseImage(std::uint8_t* block, std::size_t size) = 0;

    // The 32-bit address at which the module sees `block` (its instance handle).
    [[nodiscard]] virtual std::uint32_t ModuleAddress(const std::uint8_t* block) const = 0;

    // The page size for section protections, or 0 when the host cannot apply them.
    [[nodiscard]] virtual std::size_t ProtectionPageSize() const = 0;
    // Applies the access of section characteristics (read, write, execute bits)
    // to a page-aligned range inside a reserved block; false on failure.
    [[nodiscard]] virtual bool ProtectRange(std::uint8_t* start, std::size_t length,
                                            std::uint32_t characteristics) = 0;

    // A library already loaded in the process, or 0.
    [[nodiscard]] virtual PeLibraryHandle FindLoadedLibrary(const char* name) = 0;
    // Loads a library, or 0 when it cannot.
    [[nodiscard]] virtual PeLibraryHandle OpenLibrary(const char* name) = 0;
    // A procedure's 32-bit address by name or by ordinal; nothing when absent.
    [[nodiscard]] virtual std::optional<std::uint32_t> FindProcedure(PeLibraryHandle library,
                                                                     const char* name) = 0;
    [[nodiscard]] virtual std::optional<std::uint32_t> FindProcedureByOrdinal(PeLibraryHandle library,
                                                                              std::uint16_t ordinal) = 0;

    // Calls the entry routine at `entry` (inside `block`) with (instance, reason, null).
    [[nodiscard]] virtual std::int32_t CallEntry(const std::uint8_t* entry, const std::uint8_t* block,
                                                 std::uint32_t reason) = 0;
};

// One entry call as the host layer hands it to its stand-in.
struct PeEntryCall {
    const std::uint8_t* entry;   // the routine's first byte inside the mapped image
    std::uint32_t entryOffset;   // its offset from the image's start
    std::uint32_t instance;      // the module's address (its instance handle)
    std::uint32_t reason;        // 1 attach, 0 detach
};

// Exports of one library the host offers to modules: by name and by ordinal.
struct HostLibrary {
    std::map<std::string, std::uint32_t, std::less<>> byName;
    std::map<std::uint16_t, std::uint32_t> byOrdinal;
};

class HostPePlatform : public PePlatform {
public:
    // Library names compare without regard to ASCII case, as the system does.
    struct Options {
        std::map<std::string, HostLibrary, std::less<>> libraries;
        // Names of libraries counted as already loaded before any module asks.
        std::set<std::string, std::less<>> preloaded;
        // Address the module sees for its block.
        std::uint32_t moduleAddress = 0x10000000;
        // Stand-in for the entry routine; without one every attach is refused,
        // since this host cannot run the module's code.
        std::function<std::int32_t(const PeEntryCall&)> entry;
        // Section protections through mprotect.
        bool protectSections = true;
    };

    explicit HostPePlatform(Options options);
    ~HostPePlatform() override;

    [[nodiscard]] std::uint8_t* ReserveImage(std::size_t size) override;
    void ReleaseImage(std::uint8_t* block, std::size_t size) override;
    std::uint32_t ModuleAddress(const std::uint8_t* block) const override;
    std::size_t ProtectionPageSize() const override;
    [[nodiscard]] bool ProtectRange(std::uint8_t* start, std::size_t length, std::uint32_t characteristics) override;
    [[nodiscard]] PeLibraryHandle FindLoadedLibrary(const char* name) override;
    [[nodiscard]] PeLibraryHandle OpenLibrary(const char* name) override;
    [[nodiscard]] std::optional<std::uint32_t> FindProcedure(PeLibraryHandle library, const char* name) override;
    [[nodiscard]] std::optional<std::uint32_t> FindProcedureByOrdinal(PeLibraryHandle library,
                                                                      std::uint16_t ordinal) override;
    [[nodiscard]] std::int32_t CallEntry(const std::uint8_t* entry, const std::uint8_t* block,
                                         std::uint32_t reason) override;

    // Libraries loaded so far (upper-case names).
    [[nodiscard]] const std::set<std::string, std::less<>>& LoadedLibraries() const { return loaded_; }

private:
    const HostLibrary* LibraryOf(PeLibraryHandle handle) const;

    Options options_;
    std::map<std::string, HostLibrary, std::less<>> libraries_;  // keys upper-case
    std::set<std::string, std::less<>> loaded_;
};

#ifdef _WIN32
// The system's own virtual memory, libraries and procedures; the entry routine
// is called directly (32-bit builds only; 64-bit builds refuse every module).
class SystemPePlatform : public PePlatform {
public:
    [[nodiscard]] std::uint8_t* ReserveImage(std::size_t size) override;
    void ReleaseImage(std::uint8_t* block, std::size_t size) override;
    std::uint32_t ModuleAddress(const std::uint8_t* block) const override;
    std::size_t ProtectionPageSize() const override;
    [[nodiscard]] bool ProtectRange(std::uint8_t* start, std::size_t length, std::uint32_t characteristics) override;
    [[nodiscard]] PeLibraryHandle FindLoadedLibrary(const char* name) override;
    [[nodiscard]] PeLibraryHandle OpenLibrary(const char* name) override;
    [[nodiscard]] std::optional<std::uint32_t> FindProcedure(PeLibraryHandle library, const char* name) override;
    [[nodiscard]] std::optional<std::uint32_t> FindProcedureByOrdinal(PeLibraryHandle library,
                                                                      std::uint16_t ordinal) override;
    [[nodiscard]] std::int32_t CallEntry(const std::uint8_t* entry, const std::uint8_t* block,
                                         std::uint32_t reason) override;
};
#endif

}  // namespace zelmor
