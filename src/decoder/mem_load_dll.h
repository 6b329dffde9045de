#pragma once
// Maps a 32-bit Windows DLL (PE32, i386) from a byte buffer without writing it
// to disk: checks it, maps its headers and sections, relocates it, resolves
// its imports, runs its entry routine and finds its exports. All platform work
// goes through a PePlatform.
//
// Every address the module supplies is checked against the mapped image and
// the directory sizes before it is used; a module that fails a check is refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/error.h"
#include "decoder/pe_platform.h"

namespace zelmor {

struct PeLayout;

class CMemLoadDll {
public:
    // `platform` must outlive the object.
    explicit CMemLoadDll(PePlatform& platform);
    // Calls the entry routine with process detach and releases the image when loaded.
    virtual ~CMemLoadDll();

    CMemLoadDll(const CMemLoadDll&) = delete;
    CMemLoadDll& operator=(const CMemLoadDll&) = delete;

    // Maps the module in `image` (needed during the call only). Refused, with
    // nothing held afterwards, on a failed check, a failed allocation, an
    // unresolved import or an entry routine that refuses the attach; a second
    // load on a loaded object is refused and leaves the first mapping as it was.
    [[nodiscard]] Status LoadFromMemory(ByteView image);

    // The address of the export named exactly `name` (case matters; `name`
    // ends at its first zero byte), or null for an unloaded object, a module
    // without exports, an unknown name, an index outside the function table or
    // an export forwarded to another library.
    [[nodiscard]] void* FindExport(std::string_view name) const;

    [[nodiscard]] bool IsLoaded() const { return loaded_ != 0; }
    // The mapped image's first byte (the module's instance) and its size; null and 0 when unloaded.
    [[nodiscard]] std::uint8_t* ImageBase() const { return imageBase_; }
    [[nodiscard]] std::size_t MappedSize() const { return mappedSize_; }
    // The entry routine inside the image, or null when the module has none.
    [[nodiscard]] const std::uint8_t* EntryPoint() const { return entryPoint_; }
    // True when the sections' own protections were applied to the mapping.
    [[nodiscard]] bool SectionsProtected() const { return sectionsProtected_; }

private:
    [[nodiscard]] Status MapAndRun(ByteView raw, const PeLayout& layout);

    PePlatform& platform_;
    std::int32_t loaded_ = 0;
    const std::uint8_t* entryPoint_ = nullptr;
    std::uint8_t* imageBase_ = nullptr;
    // Header positions inside the mapped image (the DOS header is at its start).
    std::uint32_t ntHeaders_ = 0;
    std::uint32_t sectionTable_ = 0;
    std::size_t mappedSize_ = 0;
    bool sectionsProtected_ = false;
};

}  // namespace zelmor
