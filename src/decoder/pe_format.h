#pragma once
// Field positions of the PE32 format as the module loader reads them, and the
// loader's named limits. Offsets are from the start of the structure named in
// the constant's prefix.
#include <cstdint>

namespace zelmor::pe {

// DOS header.
inline constexpr std::uint32_t kDosHeaderSize = 64;
inline constexpr std::uint16_t kDosMagic = 0x5A4D;  // "MZ"
inline constexpr std::uint32_t kDosNewHeaderOffset = 0x3C;  // e_lfanew

// NT headers: signature, file header (20 bytes), optional header.
inline constexpr std::uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
inline constexpr std::uint32_t kNtNumberOfSections = 6;
inline constexpr std::uint32_t kNtSizeOfOptionalHeader = 20;
inline constexpr std::uint32_t kNtCharacteristics = 22;
inline constexpr std::uint32_t kNtOptionalHeader = 24;
inline constexpr std::uint32_t kOptionalHeaderSize = 224;  // the only size a PE32 module may have here
inline constexpr std::uint32_t kNtHeadersSize = kNtOptionalHeader + kOptionalHeaderSize;  // 248

inline constexpr std::uint16_t kFileExecutableImage = 0x0002;
inline constexpr std::uint16_t kFileDll = 0x2000;

// Optional header (PE32), from its own start.
inline constexpr std::uint32_t kOptMagic = 0;
inline constexpr std::uint32_t kOptAddressOfEntryPoint = 16;
inline constexpr std::uint32_t kOptImageBase = 28;
inline constexpr std::uint32_t kOptSectionAlignment = 32;
inline constexpr std::uint32_t kOptFileAlignment = 36;
inline constexpr std::uint32_t kOptSizeOfImage = 56;
inline constexpr std::uint32_t kOptSizeOfHeaders = 60;
inline constexpr std::uint32_t kOptNumberOfRvaAndSizes = 92;
inline constexpr std::uint32_t kOptDataDirectories = 96;
inline constexpr std::uint16_t kOptMagicPe32 = 0x10B;

// Data directories: eight bytes each (address, size).
inline constexpr std::uint32_t kDirectoryEntrySize = 8;
inline constexpr std::uint32_t kDirectoryExport = 0;
inline constexpr std::uint32_t kDirectoryImport = 1;
inline constexpr std::uint32_t kDirectoryBaseRelocation = 5;
inline constexpr std::uint32_t kNumberOfDirectories = 16;

// Section header.
inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kSectionVirtualSize = 8;
inline constexpr std::uint32_t kSectionVirtualAddress = 12;
inline constexpr std::uint32_t kSectionSizeOfRawData = 16;
inline constexpr std::uint32_t kSectionPointerToRawData = 20;
inline constexpr std::uint32_t kSectionCharacteristics = 36;

inline constexpr std::uint32_t kSectionMemExecute = 0x20000000;
inline constexpr std::uint32_t kSectionMemRead = 0x40000000;
inline constexpr std::uint32_t kSectionMemWrite = 0x80000000;

// Base relocations: blocks of (page address, block size) then 16-bit entries.
inline constexpr std::uint32_t kRelocationBlockHeaderSize = 8;
inline constexpr std::uint16_t kRelocationHighLow = 3;  // a 32-bit absolute address

// Import descriptor (20 bytes).
inline constexpr std::uint32_t kImportDescriptorSize = 20;
inline constexpr std::uint32_t kImportLookupTable = 0;  // OriginalFirstThunk
inline constexpr std::uint32_t kImportName = 12;
inline constexpr std::uint32_t kImportAddressTable = 16;  // FirstThunk
inline constexpr std::uint32_t kImportByOrdinalFlag = 0x80000000;
inline constexpr std::uint32_t kImportHintSize = 2;
// Library names are copied into a buffer of this size, terminator included.
inline constexpr std::uint32_t kLibraryNameBufferSize = 256;

// Export directory (40 bytes).
inline constexpr std::uint32_t kExportDirectorySize = 40;
inline constexpr std::uint32_t kExportNumberOfFunctions = 20;
inline constexpr std::uint32_t kExportNumberOfNames = 24;
inline constexpr std::uint32_t kExportAddressOfFunctions = 28;
inline constexpr std::uint32_t kExportAddressOfNames = 32;
inline constexpr std::uint32_t kExportAddressOfNameOrdinals = 36;

// Entry routine reasons.
inline constexpr std::uint32_t kProcessDetach = 0;
inline constexpr std::uint32_t kProcessAttach = 1;

// Limits that keep a damaged module from asking for unbounded work or memory.
// The decoder module maps to 0x1A000 bytes with five sections.
inline constexpr std::uint64_t kMaxMappedImageSize = 16u << 20;
inline constexpr std::uint32_t kMaxSections = 96;
// Longest import or export name the loader compares or passes on.
inline constexpr std::uint32_t kMaxProcedureNameLength = 4096;

}  // namespace zelmor::pe
