// The PE32 module loader. Checks run on the raw image before anything is
// allocated; after mapping, every address taken from the module (directories,
// relocation targets, import tables, names, the entry point) is checked
// against the mapped size before it is read or written.
#include "decoder/mem_load_dll.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/pe_format.h"

namespace zelmor {

struct PeSection {
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
    std::uint32_t characteristics = 0;
};

// What the checks learn from the raw image.
struct PeLayout {
    std::uint32_t ntHeaders = 0;
    std::uint32_t sectionTable = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint64_t mappedSize = 0;
    std::vector<PeSection> sections;
};

namespace {

unexpected<Error> Refuse(std::string message) {
    return Fail(ErrorCode::CorruptData, "PE module refused: " + std::move(message));
}

// A module's name as message text: printable ASCII kept, other bytes as \xNN,
// so messages stay valid UTF-8 whatever the module holds.
std::string Printable(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
        } else {
            text += "\\x";
            text.push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 0x0F]);
        }
    }
    return text;
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

std::uint32_t OptionalField(std::uint32_t ntHeaders, std::uint32_t field) {
    return ntHeaders + pe::kNtOptionalHeader + field;
}

std::uint32_t DirectoryField(std::uint32_t ntHeaders, std::uint32_t directory) {
    return OptionalField(ntHeaders, pe::kOptDataDirectories + directory * pe::kDirectoryEntrySize);
}

// The raw image's checks, in order; nothing is allocated on failure.
[[nodiscard]] Result<PeLayout> CheckRawImage(ByteView raw) {
    const std::uint64_t size = raw.size();
    if (size < pe::kDosHeaderSize) return Refuse("shorter than a DOS header");
    if (ReadLE16(raw, 0) != pe::kDosMagic) return Refuse("no MZ signature");
    const std::uint32_t ntHeaders = *ReadLE32(raw, pe::kDosNewHeaderOffset);
    // e_lfanew is taken as unsigned, so a negative one cannot point before the image.
    if (size < std::uint64_t{ntHeaders} + pe::kNtHeadersSize) return Refuse("shorter than its NT headers");
    if (ReadLE32(raw, ntHeaders) != pe::kNtSignature) return Refuse("no PE signature");
    const std::uint16_t characteristics = *ReadLE16(raw, ntHeaders + pe::kNtCharacteristics);
    if ((characteristics & pe::kFileDll) == 0 || (characteristics & pe::kFileExecutableImage) == 0) {
        return Refuse("not an executable DLL");
    }
    if (ReadLE16(raw, ntHeaders + pe::kNtSizeOfOptionalHeader) != pe::kOptionalHeaderSize) {
        return Refuse("optional header is not 224 bytes");
    }

    PeLayout layout;
    layout.ntHeaders = ntHeaders;
    layout.sectionTable = ntHeaders + pe::kNtHeadersSize;
    const std::uint16_t sectionCount = *ReadLE16(raw, ntHeaders + pe::kNtNumberOfSections);
    if (sectionCount > pe::kMaxSections) return Refuse("too many sections");
    const std::uint64_t tableEnd = std::uint64_t{layout.sectionTable} + sectionCount * pe::kSectionHeaderSize;
    if (tableEnd > size) return Refuse("section table runs past the image");
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::uint32_t at = layout.sectionTable + i * pe::kSectionHeaderSize;
        PeSection section;
        section.virtualSize = *ReadLE32(raw, at + pe::kSectionVirtualSize);
        section.virtualAddress = *ReadLE32(raw, at + pe::kSectionVirtualAddress);
        section.rawSize = *ReadLE32(raw, at + pe::kSectionSizeOfRawData);
        section.rawPointer = *ReadLE32(raw, at + pe::kSectionPointerToRawData);
        section.characteristics = *ReadLE32(raw, at + pe::kSectionCharacteristics);
        if (std::uint64_t{section.rawPointer} + section.rawSize > size) return Refuse("section data runs past the image");
        layout.sections.push_back(section);
    }

    // The size in memory, in 64-bit arithmetic so that no sum can wrap.
    const std::uint32_t alignment = *ReadLE32(raw, OptionalField(ntHeaders, pe::kOptSectionAlignment));
    if (alignment == 0) return Refuse("section alignment is 0");
    layout.sectionAlignment = alignment;
    layout.sizeOfHeaders = *ReadLE32(raw, OptionalField(ntHeaders, pe::kOptSizeOfHeaders));
    std::uint64_t mapped = RoundUp(layout.sizeOfHeaders, alignment);
    for (const auto& section : layout.sections) {
        const std::uint64_t end = std::uint64_t{section.virtualAddress} + std::max(section.virtualSize, section.rawSize);
        mapped = std::max(mapped, RoundUp(end, alignment));
    }
    if (mapped == 0) return Refuse("maps to 0 bytes");
    if (mapped > pe::kMaxMappedImageSize) {
        return Fail(ErrorCode::TooLarge, "PE module refused: maps to more than the loader's limit");
    }
    // The headers are copied whole and read from the copy afterwards.
    if (layout.sizeOfHeaders > size || layout.sizeOfHeaders < tableEnd) {
        return Refuse("SizeOfHeaders does not cover the section table within the image");
    }
    layout.mappedSize = mapped;
    return layout;
}

// A zero-terminated name at `offset` inside `image`, at most `maxLength`
// characters; nothing when it runs past the image or the limit.
[[nodiscard]] std::optional<std::string> ReadName(ByteView image, std::uint64_t offset, std::uint32_t maxLength) {
    std::string name;
    for (std::uint64_t at = offset;; ++at) {
        if (at >= image.size()) return std::nullopt;
        const auto c = static_cast<char>(image[at]);
        if (c == '\0') return name;
        if (name.size() == maxLength) return std::nullopt;
        name.push_back(c);
    }
}

[[nodiscard]] Status Relocate(MutableByteView image, std::uint32_t ntHeaders, std::uint32_t moduleAddress) {
    const std::uint32_t address = *ReadLE32(image, DirectoryField(ntHeaders, pe::kDirectoryBaseRelocation));
    const std::uint32_t size = *ReadLE32(image, DirectoryField(ntHeaders, pe::kDirectoryBaseRelocation) + 4);
    if (address == 0 || size == 0) return {};
    if (!RangeFits(image.size(), address, size)) return Refuse("relocation directory lies outside the image");
    const std::uint32_t delta = moduleAddress - *ReadLE32(image, OptionalField(ntHeaders, pe::kOptImageBase));

    const std::uint64_t end = std::uint64_t{address} + size;
    std::uint64_t at = address;
    // The walk ends at a block whose page address plus size is 0, or at the directory's end.
    while (end - at >= pe::kRelocationBlockHeaderSize) {
        const std::uint32_t page = *ReadLE32(image, at);
        const std::uint32_t blockSize = *ReadLE32(image, at + 4);
        if (static_cast<std::uint32_t>(page + blockSize) == 0) break;
        if (blockSize < pe::kRelocationBlockHeaderSize || blockSize > end - at) {
            return Refuse("relocation block runs past its directory");
        }
        const std::uint32_t count = (blockSize - pe::kRelocationBlockHeaderSize) / 2;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t entry = *ReadLE16(image, at + pe::kRelocationBlockHeaderSize + 2 * i);
            if ((entry >> 12) != pe::kRelocationHighLow) continue;
            const std::uint64_t target = std::uint64_t{page} + (entry & 0x0FFF);
            const auto value = RangeFits(image.size(), target, 4) ? ReadLE32(image, target) : std::nullopt;
            if (!value || !WriteLE32(image, target, *value + delta)) {
                return Refuse("relocation target lies outside the image");
            }
        }
        at += blockSize;
    }
    return {};
}

[[nodiscard]] Status ResolveImports(MutableByteView image, std::uint32_t ntHeaders, PePlatform& platform) {
    const std::uint32_t address = *ReadLE32(image, DirectoryField(ntHeaders, pe::kDirectoryImport));
    const std::uint32_t size = *ReadLE32(image, DirectoryField(ntHeaders, pe::kDirectoryImport) + 4);
    if (address == 0) return {};
    if (!RangeFits(image.size(), address, size)) return Refuse("import directory lies outside the image");
    // A directory with a size ends there even without a closing descriptor; one
    // without a size is bounded by the image.
    const std::uint64_t end = size != 0 ? std::uint64_t{address} + size : image.size();
    for (std::uint64_t at = address; end - at >= pe::kImportDescriptorSize; at += pe::kImportDescriptorSize) {
        const std::uint32_t lookup = *ReadLE32(image, at + pe::kImportLookupTable);
        if (lookup == 0) return {};
        const std::uint32_t nameAddress = *ReadLE32(image, at + pe::kImportName);
        const std::uint32_t addressTable = *ReadLE32(image, at + pe::kImportAddressTable);

        std::array<char, pe::kLibraryNameBufferSize> libraryName{};
        const auto name = ReadName(image, nameAddress, pe::kLibraryNameBufferSize - 1);
        if (!name) return Refuse("library name is unterminated or longer than 255 characters");
        std::memcpy(libraryName.data(), name->data(), name->size());

        PeLibraryHandle library = platform.FindLoadedLibrary(libraryName.data());
        if (library == 0) library = platform.OpenLibrary(libraryName.data());
        if (library == 0) {
            return Fail(ErrorCode::NotFound, "PE module refused: library not found: " + Printable(libraryName.data()));
        }

        for (std::uint64_t entryAt = lookup, slot = addressTable;; entryAt += 4, slot += 4) {
            const auto entry = ReadLE32(image, entryAt);
            if (!entry) return Refuse("import lookup table runs past the image");
            if (*entry == 0) break;
            std::optional<std::uint32_t> procedure;
            std::string what;
            if (*entry & pe::kImportByOrdinalFlag) {
                const auto ordinal = static_cast<std::uint16_t>(*entry & 0xFFFF);
                procedure = platform.FindProcedureByOrdinal(library, ordinal);
                what = "#" + std::to_string(ordinal);
            } else {
                auto procedureName = ReadName(image, std::uint64_t{*entry} + pe::kImportHintSize,
                                              pe::kMaxProcedureNameLength);
                if (!procedureName) return Refuse("imported name is unterminated or lies outside the image");
                procedure = platform.FindProcedure(library, procedureName->c_str());
                what = Printable(*procedureName);
            }
            if (!procedure) {
                return Fail(ErrorCode::NotFound, "PE module refused: procedure not found: " +
                                                     Printable(libraryName.data()) + " " + what);
            }
            if (!RangeFits(image.size(), slot, 4) || !WriteLE32(image, slot, *procedure)) {
                return Refuse("import address table runs past the image");
            }
        }
    }
    if (size == 0) return Refuse("import descriptors run past the image");
    return {};
}

// Gives each section its own access; every page stays readable because the
// loader and FindExport read the headers and directories in place. Hosts whose
// pages are larger than the alignment keep the whole image readable, writable
// and executable.
[[nodiscard]] bool ProtectSections(PePlatform& platform, std::uint8_t* block, const PeLayout& layout, bool& applied) {
    applied = false;
    const std::size_t page = platform.ProtectionPageSize();
    if (page == 0) return true;
    const auto mapped = static_cast<std::size_t>(layout.mappedSize);
    const std::uint32_t everything = pe::kSectionMemRead | pe::kSectionMemWrite | pe::kSectionMemExecute;
    bool aligned = layout.sectionAlignment % page == 0 && reinterpret_cast<std::uintptr_t>(block) % page == 0;
    for (const auto& section : layout.sections) aligned = aligned && section.virtualAddress % page == 0;
    if (!aligned) return platform.ProtectRange(block, mapped, everything);

    if (!platform.ProtectRange(block, mapped, pe::kSectionMemRead)) return false;
    for (const auto& section : layout.sections) {
        const std::uint64_t extent = RoundUp(std::max(section.virtualSize, section.rawSize), layout.sectionAlignment);
        if (extent == 0) continue;
        const std::uint64_t end = std::min<std::uint64_t>(section.virtualAddress + extent, mapped);
        if (section.virtualAddress >= end) continue;
        if (!platform.ProtectRange(block + section.virtualAddress, static_cast<std::size_t>(end - section.virtualAddress),
                                   section.characteristics | pe::kSectionMemRead)) {
            return false;
        }
    }
    applied = true;
    return true;
}

}  // namespace

CMemLoadDll::CMemLoadDll(PePlatform& platform) : platform_(platform) {}

CMemLoadDll::~CMemLoadDll() {
    if (loaded_ != 0 && imageBase_ != nullptr && entryPoint_ != nullptr) {
        (void)platform_.CallEntry(entryPoint_, imageBase_, pe::kProcessDetach);
    }
    // A module without an entry routine still holds its block.
    if (imageBase_ != nullptr) platform_.ReleaseImage(imageBase_, mappedSize_);
}

Status CMemLoadDll::LoadFromMemory(ByteView image) {
    if (imageBase_ != nullptr) return Fail(ErrorCode::InvalidArgument, "PE module refused: a module is already loaded");
    auto layout = CheckRawImage(image);
    if (!layout) return unexpected(layout.error());
    return MapAndRun(image, *layout);
}

Status CMemLoadDll::MapAndRun(ByteView raw, const PeLayout& layout) {
    const auto mapped = static_cast<std::size_t>(layout.mappedSize);
    std::uint8_t* block = platform_.ReserveImage(mapped);
    if (block == nullptr) return Fail(ErrorCode::TooLarge, "PE module refused: no memory for the image");
    const MutableByteView image(block, mapped);
    const auto refuse = [&](Error error) -> Status {
        platform_.ReleaseImage(block, mapped);
        entryPoint_ = nullptr;
        return unexpected(std::move(error));
    };

    std::memcpy(block, raw.data(), layout.sizeOfHeaders);
    for (const auto& section : layout.sections) {
        if (section.virtualAddress == 0 || section.rawSize == 0) continue;
        // Both ranges were checked against the raw size and the mapped size.
        std::memcpy(block + section.virtualAddress, raw.data() + section.rawPointer, section.rawSize);
    }
    ntHeaders_ = layout.ntHeaders;
    sectionTable_ = layout.sectionTable;

    const std::uint32_t moduleAddress = platform_.ModuleAddress(block);
    if (auto status = Relocate(image, ntHeaders_, moduleAddress); !status) return refuse(status.error());
    if (auto status = ResolveImports(image, ntHeaders_, platform_); !status) return refuse(status.error());
    (void)WriteLE32(image, OptionalField(ntHeaders_, pe::kOptImageBase), moduleAddress);

    const std::uint32_t entryOffset = *ReadLE32(image, OptionalField(ntHeaders_, pe::kOptAddressOfEntryPoint));
    if (entryOffset >= mapped) return refuse(Refuse("entry point lies outside the image").error());
    if (!ProtectSections(platform_, block, layout, sectionsProtected_)) {
        return refuse(Error{ErrorCode::Unsupported, "PE module refused: section protections could not be applied"});
    }

    mappedSize_ = mapped;
    if (entryOffset == 0) {
        // No entry routine, as the system treats such a module.
        entryPoint_ = nullptr;
    } else {
        entryPoint_ = block + entryOffset;
        if (platform_.CallEntry(entryPoint_, block, pe::kProcessAttach) == 0) {
            (void)platform_.CallEntry(entryPoint_, block, pe::kProcessDetach);
            mappedSize_ = 0;
            sectionsProtected_ = false;
            return refuse(Error{ErrorCode::Unsupported, "PE module refused: its entry routine refused the attach"});
        }
    }
    loaded_ = 1;
    imageBase_ = block;
    return {};
}

void* CMemLoadDll::FindExport(std::string_view name) const {
    if (loaded_ == 0 || imageBase_ == nullptr) return nullptr;
    name = name.substr(0, name.find('\0'));
    const ByteView image(imageBase_, mappedSize_);
    const std::uint32_t address = *ReadLE32(image, DirectoryField(ntHeaders_, pe::kDirectoryExport));
    const std::uint32_t size = *ReadLE32(image, DirectoryField(ntHeaders_, pe::kDirectoryExport) + 4);
    if (address == 0 || size == 0) return nullptr;
    if (!RangeFits(image.size(), address, std::max(size, pe::kExportDirectorySize))) return nullptr;
    const std::uint32_t functionCount = *ReadLE32(image, address + pe::kExportNumberOfFunctions);
    const std::uint32_t nameCount = *ReadLE32(image, address + pe::kExportNumberOfNames);
    const std::uint32_t functions = *ReadLE32(image, address + pe::kExportAddressOfFunctions);
    const std::uint32_t names = *ReadLE32(image, address + pe::kExportAddressOfNames);
    const std::uint32_t ordinals = *ReadLE32(image, address + pe::kExportAddressOfNameOrdinals);

    for (std::uint64_t i = 0; i < nameCount; ++i) {
        const auto nameAddress = ReadLE32(image, names + 4 * i);
        if (!nameAddress) return nullptr;
        // Byte for byte, terminator included; a name running past the image matches nothing.
        if (!RangeFits(image.size(), *nameAddress, name.size() + 1)) continue;
        if (std::memcmp(image.data() + *nameAddress, name.data(), name.size()) != 0 ||
            image[*nameAddress + name.size()] != 0) {
            continue;
        }
        const auto index = ReadLE16(image, ordinals + 2 * i);
        if (!index || *index >= functionCount) return nullptr;
        const auto function = ReadLE32(image, functions + 4 * std::uint64_t{*index});
        if (!function) return nullptr;
        if (*function > address && *function < std::uint64_t{address} + size) return nullptr;  // forwarded
        if (*function >= image.size()) return nullptr;
        return imageBase_ + *function;
    }
    return nullptr;
}

}  // namespace zelmor
