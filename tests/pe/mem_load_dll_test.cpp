/*
 * Tests CMemLoadDll, which maps a PE DLL held in a byte vector through a platform object. Each
 * test builds the sample DLL in memory and often damages single fields of it first.
 * RecordingPlatform plays the operating system: it counts reserves and releases, records each
 * entry routine call, and serves libraries and procedures from its options. Tests read those
 * records after LoadFromMemory and again after the loader is destroyed. Parameterized suites split
 * refusals into those raised before any memory is reserved and those raised after mapping. Other
 * tests cover the relocation and import walks, export lookup and the page protections of the
 * mapped image.
 */
#include "decoder/mem_load_dll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "decoder/pe_format.h"
#include "fixtures/pe_image_builder.h"
#include "pe/test_platform.h"

namespace zelmor::testing {
namespace {

using namespace sample_dll;

// Reads four bytes at an offset from the mapped image's start, so expected values are given as
// module-relative addresses and not host pointers.
std::uint32_t MappedWord(const CMemLoadDll& loader, std::uint32_t address) {
    std::uint32_t value = 0;
    std::memcpy(&value, loader.ImageBase() + address, 4);  // the host is little-endian like the module
    return value;
}

// Follows a clean load from start to finish: the mapping, the relocation, the import binding, one
// attach call, export lookup, and then detach and release when the loader goes out of scope.
TEST(MemLoadDll, MapsRelocatesResolvesAndRunsTheSample) {
    const auto raw = BuildSampleDll();
    ASSERT_EQ(raw.size(), kFileSize);
    // The platform reports the module at kModuleAddress. Relocations and the rewritten ImageBase
    // field use that address, while ImageBase() gives the host pointer to the block.
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    {
        CMemLoadDll loader(platform);
        ASSERT_TRUE(loader.LoadFromMemory(raw)) ;
        ASSERT_TRUE(loader.IsLoaded());
        ASSERT_EQ(loader.MappedSize(), kMappedSize);
        const std::uint8_t* base = loader.ImageBase();

        // Headers are copied whole; only ImageBase now holds the module's address.
        EXPECT_EQ(MappedWord(loader, kOptionalHeader + pe::kOptImageBase), kModuleAddress);
        // Copies the mapped headers, puts the file's ImageBase value back, and compares them with
        // the file's first 0x400 bytes. This proves that ImageBase is the only header field the
        // load changed.
        auto headers = std::vector<std::uint8_t>(base, base + 0x400);
        PutLE32(headers, kOptionalHeader + pe::kOptImageBase, kImageBase);
        EXPECT_EQ(headers, std::vector<std::uint8_t>(raw.begin(), raw.begin() + 0x400));
        // Section data lands at its address in memory; what lies beyond stays zero.
        EXPECT_EQ(std::memcmp(base + kRdataAddress + 0x10, raw.data() + kRdataFileOffset + 0x10, 0x100), 0);
        EXPECT_EQ(MappedWord(loader, kDataPlain), 0xCAFEBABEu);
        // Checks .data from offset 0x200 to 0x800 and .bss for its first 0x1000 bytes. These bytes
        // have no file data behind them, so the reserved block must already be zero there.
        for (std::uint32_t at = kDataAddress + 0x200; at < kDataAddress + 0x800; ++at) ASSERT_EQ(base[at], 0) << at;
        for (std::uint32_t at = kBssAddress; at < kBssAddress + 0x1000; ++at) ASSERT_EQ(base[at], 0) << at;

        // Type 3 entries gain 0x20000000 - 0x10000000; the type 1 entry and unnamed words do not.
        EXPECT_EQ(MappedWord(loader, kTextAbsolute), 0x20003000u);
        // kDataPointer holds 0x10001020 in the file, as the relocation walk test shows. Adding the
        // difference between the two bases gives 0x20001020.
        EXPECT_EQ(MappedWord(loader, kDataPointer), 0x20001020u);
        EXPECT_EQ(MappedWord(loader, kDataSelf), 0x20003000u);
        EXPECT_EQ(MappedWord(loader, kDataHighOnly), 0x12345678u);

        // The import address table holds the procedures: by name, by ordinal, by name.
        EXPECT_EQ(MappedWord(loader, kImportAddressTable), kGetTickCountAddress);
        EXPECT_EQ(MappedWord(loader, kImportAddressTable + 4), kOrdinal5Address);
        EXPECT_EQ(MappedWord(loader, kImportAddressTable + 8), kSleepAddress);
        // The fourth slot is the table's closing zero and must stay zero after binding.
        EXPECT_EQ(MappedWord(loader, kImportAddressTable + 12), 0u);
        EXPECT_TRUE(platform.LoadedLibraries().contains("KERNEL32.DLL"));

        // Exactly one entry call happens while the loader is alive: the process attach, given the
        // entry offset and the module address the platform reported.
        ASSERT_EQ(platform.entryCalls.size(), 1u);
        EXPECT_EQ(platform.entryCalls[0].entryOffset, kEntry);
        EXPECT_EQ(platform.entryCalls[0].instance, kModuleAddress);
        EXPECT_EQ(platform.entryCalls[0].reason, pe::kProcessAttach);
        EXPECT_EQ(loader.EntryPoint(), base + kEntry);

        EXPECT_EQ(loader.FindExport("DecodeMpeg"), base + kDecodeMpeg);
        EXPECT_EQ(loader.FindExport("ResetState"), base + kResetState);
        // One block is reserved for the whole image, and nothing is released while the module is
        // loaded.
        EXPECT_EQ(platform.reserves, 1);
        EXPECT_EQ(platform.releases, 0);
    }
    // Destruction detaches and releases.
    ASSERT_EQ(platform.entryCalls.size(), 2u);
    EXPECT_EQ(platform.entryCalls[1].reason, pe::kProcessDetach);
    EXPECT_EQ(platform.releases, 1);
}

// Export names must match byte for byte: case, prefixes, longer names and the empty name all miss.
// Before any load, FindExport gives null.
TEST(MemLoadDll, FindExportComparesExactNames) {
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    EXPECT_EQ(loader.FindExport("DecodeMpeg"), nullptr);  // nothing loaded yet
    ASSERT_TRUE(loader.LoadFromMemory(BuildSampleDll()));
    for (const char* name : {"decodempeg", "DECODEMPEG", "DecodeMpe", "DecodeMpegX", "", "sample.dll"}) {
        EXPECT_EQ(loader.FindExport(name), nullptr) << name;
    }
    // An export whose address points into the export directory is a forwarder, and FindExport
    // gives null for it instead of following it.
    EXPECT_EQ(loader.FindExport("ForwardedTick"), nullptr);  // forwarded to KERNEL32.GetTickCount
    // A name ends at its first zero byte, as a C string does.
    EXPECT_EQ(loader.FindExport(std::string_view("DecodeMpeg\0tail", 15)), loader.ImageBase() + kDecodeMpeg);
}

// A second LoadFromMemory on a loaded object is refused with InvalidArgument. It reserves nothing
// more, calls no entry routine, and leaves the first mapping, its exports and its relocated words
// as they were.
TEST(MemLoadDll, SecondLoadIsRefusedAndKeepsTheFirstMapping) {
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(BuildSampleDll()));
    std::uint8_t* first = loader.ImageBase();
    const auto status = loader.LoadFromMemory(BuildSampleDll());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::InvalidArgument);
    EXPECT_EQ(platform.reserves, 1);
    EXPECT_EQ(platform.entryCalls.size(), 1u);
    EXPECT_EQ(loader.ImageBase(), first);
    EXPECT_EQ(loader.FindExport("DecodeMpeg"), first + kDecodeMpeg);
    // The word still holds the once-relocated value, so the refused load did not relocate the
    // image a second time.
    EXPECT_EQ(MappedWord(loader, kDataPointer), 0x20001020u);
}

// When the entry routine returns 0 for the attach, the loader still sends a detach to the same
// entry, releases the block and clears its state. The object can then load again.
TEST(MemLoadDll, RefusedAttachIsFollowedByDetachAndRelease) {
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    // attachResult is the value the recording platform's entry routine returns for a process
    // attach.
    platform.attachResult = 0;
    {
        CMemLoadDll loader(platform);
        const auto status = loader.LoadFromMemory(BuildSampleDll());
        ASSERT_FALSE(status);
        ASSERT_EQ(platform.entryCalls.size(), 2u);
        EXPECT_EQ(platform.entryCalls[0].reason, pe::kProcessAttach);
        EXPECT_EQ(platform.entryCalls[1].reason, pe::kProcessDetach);
        EXPECT_EQ(platform.entryCalls[1].entryOffset, kEntry);
        EXPECT_EQ(platform.entryCalls[1].instance, kModuleAddress);
        EXPECT_EQ(platform.releases, 1);
        EXPECT_FALSE(loader.IsLoaded());
        EXPECT_EQ(loader.ImageBase(), nullptr);
        EXPECT_EQ(loader.EntryPoint(), nullptr);
        EXPECT_EQ(loader.FindExport("DecodeMpeg"), nullptr);

        // The object can be loaded again.
        platform.attachResult = 1;
        ASSERT_TRUE(loader.LoadFromMemory(BuildSampleDll()));
        EXPECT_NE(loader.FindExport("DecodeMpeg"), nullptr);
    }
    // Two loads mean two reserves. The failed load released its block at once, and the destructor
    // released the second one after a final detach.
    EXPECT_EQ(platform.reserves, 2);
    EXPECT_EQ(platform.releases, 2);
    EXPECT_EQ(platform.entryCalls.back().reason, pe::kProcessDetach);
}

// HostPePlatform has no way to run a module's entry routine, so a module that names one is
// refused.
TEST(MemLoadDll, HostWithoutEntryStandInRefusesModulesWithEntryRoutines) {
    HostPePlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    EXPECT_FALSE(loader.LoadFromMemory(BuildSampleDll()));
    EXPECT_FALSE(loader.IsLoaded());
}

// An entry point of 0 means there is no entry routine. The module loads, EntryPoint() gives null,
// no attach or detach is ever sent, and the block is still released.
TEST(MemLoadDll, ModuleWithoutEntryRoutineLoadsAndIsReleased) {
    auto raw = BuildSampleDll();
    PutLE32(raw, kOptionalHeader + pe::kOptAddressOfEntryPoint, 0);
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    {
        CMemLoadDll loader(platform);
        ASSERT_TRUE(loader.LoadFromMemory(raw));
        EXPECT_EQ(loader.EntryPoint(), nullptr);
        EXPECT_NE(loader.FindExport("DecodeMpeg"), nullptr);
    }
    EXPECT_TRUE(platform.entryCalls.empty());
    EXPECT_EQ(platform.releases, 1);
}

// One damage case: a label for test output, a change applied to the built DLL, and the text the
// refusal must contain.
struct RawCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;  // part of the refusal's message: the check that fired
};

// Lets gtest print a case by its label when a parameterized test fails.
std::ostream& operator<<(std::ostream& out, const RawCase& c) { return out << c.what; }

class RefusedBeforeAllocation : public ::testing::TestWithParam<RawCase> {};

// Every check in this suite must fire before the platform reserves memory, so reserves stays 0 and
// no entry routine runs.
TEST_P(RefusedBeforeAllocation, RefusesWithoutReservingMemory) {
    auto raw = BuildSampleDll();
    GetParam().damage(raw);
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    const auto status = loader.LoadFromMemory(raw);
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find(GetParam().message), std::string::npos) << status.error().message;
    EXPECT_EQ(platform.reserves, 0);
    EXPECT_TRUE(platform.entryCalls.empty());
    EXPECT_FALSE(loader.IsLoaded());
}

void SetField16(std::vector<std::uint8_t>& raw, std::uint32_t at, std::uint16_t value) { PutLE16(raw, at, value); }

// Each case breaks one header field. The NT headers take 4 + 20 + 224 = 248 bytes, so an e_lfanew
// of kFileSize - 247 leaves them one byte short. An e_lfanew of 0xFFFFFF00 must not wrap around to
// pass the bound. With 97 sections the count check fires even though that table would also run
// past the image, so the count check comes first.
INSTANTIATE_TEST_SUITE_P(
    CheckList, RefusedBeforeAllocation,
    ::testing::Values(
        RawCase{"shorter than 64 bytes", [](auto& raw) { raw.resize(63); }, "shorter than a DOS header"},
        RawCase{"no MZ", [](auto& raw) { raw[1] = 'Y'; }, "no MZ signature"},
        RawCase{"NT headers past the end", [](auto& raw) { PutLE32(raw, 0x3C, kFileSize - 247); },
                "shorter than its NT headers"},
        RawCase{"negative e_lfanew", [](auto& raw) { PutLE32(raw, 0x3C, 0xFFFFFF00); },
                "shorter than its NT headers"},
        RawCase{"no PE signature", [](auto& raw) { raw[kNtHeaders + 3] = 1; }, "no PE signature"},
        RawCase{"not a DLL", [](auto& raw) { SetField16(raw, kNtHeaders + 22, 0x0102); }, "not an executable DLL"},
        RawCase{"not executable", [](auto& raw) { SetField16(raw, kNtHeaders + 22, 0x2100); },
                "not an executable DLL"},
        // The DLL test comes before the optional header's size.
        RawCase{"not a DLL and a short optional header",
                [](auto& raw) {
                    // Characteristics 0x0102 fails the DLL test and an optional header of 0xF0
                    // (240) bytes fails the size test. The expected message is the DLL one.
                    SetField16(raw, kNtHeaders + 22, 0x0102);
                    SetField16(raw, kNtHeaders + 20, 0xF0);
                },
                "not an executable DLL"},
        RawCase{"optional header of 240 bytes", [](auto& raw) { SetField16(raw, kNtHeaders + 20, 0xF0); },
                "optional header is not 224 bytes"},
        RawCase{"section data past the end", [](auto& raw) { PutLE32(raw, SectionField(kReloc, 16), 0x400); },
                "section data runs past the image"},
        RawCase{"section data whose end wraps 32 bits",
                [](auto& raw) { PutLE32(raw, SectionField(kReloc, 20), 0xFFFFFF00); },
                "section data runs past the image"},
        RawCase{"section table past the end", [](auto& raw) { SetField16(raw, kNtHeaders + 6, 90); },
                "section table runs past the image"},
        RawCase{"too many sections", [](auto& raw) { SetField16(raw, kNtHeaders + 6, 97); }, "too many sections"},
        RawCase{"section alignment 0", [](auto& raw) { PutLE32(raw, kOptionalHeader + 32, 0); },
                "section alignment is 0"},
        RawCase{"nothing to map",
                [](auto& raw) {
                    // With no sections and SizeOfHeaders set to 0, nothing adds size to the
                    // mapping, so the size in memory comes out as 0.
                    SetField16(raw, kNtHeaders + 6, 0);
                    PutLE32(raw, kOptionalHeader + 60, 0);
                },
                "maps to 0 bytes"},
        RawCase{"mapped size past the limit", [](auto& raw) { PutLE32(raw, SectionField(kBss, 12), 0x7FFFF000); },
                "limit"},
        RawCase{"section size whose rounding would wrap signed 32 bits",
                [](auto& raw) { PutLE32(raw, SectionField(kBss, 8), 0xFFFFF001); }, "limit"},
        RawCase{"headers larger than the file", [](auto& raw) { PutLE32(raw, kOptionalHeader + 60, 0x1000); },
                "SizeOfHeaders"},
        RawCase{"headers not covering the section table",
                [](auto& raw) { PutLE32(raw, kOptionalHeader + 60, 0x100); }, "SizeOfHeaders"}));

// Like RawCase, but for a damaged image that maps successfully and is then refused, so the error
// code is checked as well.
struct MappedCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    ErrorCode code;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const MappedCase& c) { return out << c.what; }

class RefusedAfterMapping : public ::testing::TestWithParam<MappedCase> {};

// These refusals come after the block is reserved. Each case must show one reserve matched by one
// release, no entry calls, and a null ImageBase().
TEST_P(RefusedAfterMapping, ReleasesTheBlockAndRunsNothing) {
    auto raw = BuildSampleDll();
    GetParam().damage(raw);
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    const auto status = loader.LoadFromMemory(raw);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, GetParam().code) << status.error().message;
    EXPECT_NE(status.error().message.find(GetParam().message), std::string::npos) << status.error().message;
    EXPECT_EQ(platform.reserves, 1);
    EXPECT_EQ(platform.releases, 1);
    EXPECT_TRUE(platform.entryCalls.empty());
    EXPECT_EQ(loader.ImageBase(), nullptr);
}

// The relocation directory starts at the first byte of .reloc's file data, so the first block's
// page address is at +0, its size at +4 and its first entry at +8.
constexpr std::uint32_t kRelocFirstBlock = kRelocFileOffset;

// Moves .reloc to the last 0x200 bytes of the image (its relocations are then
// never met: the directory points at zeros), so test data can run up to the
// image's very end. Gives the file offset of `address` inside it.
constexpr std::uint32_t kLastBytes = kMappedSize - 0x200;
// Sets .reloc's virtual address to kLastBytes, which puts its file data over the image's last
// 0x200 bytes. For an address of kMappedSize - 16 it returns kRelocFileOffset + 0x1F0.
std::uint32_t MoveRelocToImageEnd(std::vector<std::uint8_t>& raw, std::uint32_t address) {
    PutLE32(raw, SectionField(kReloc, 12), kLastBytes);
    return kRelocFileOffset + (address - kLastBytes);
}
constexpr std::uint32_t kFreeRdata = 0x2200;  // unused room in .rdata for long names

// Each case passes every header check, so the loader maps the image before it finds the damage in
// a directory, a name or the entry point.
INSTANTIATE_TEST_SUITE_P(
    Damage, RefusedAfterMapping,
    ::testing::Values(
        MappedCase{"relocation directory past the image",
                   [](auto& raw) { PutLE32(raw, DirectoryField(5), 0x5F00), PutLE32(raw, DirectoryField(5) + 4, 0x200); },
                   ErrorCode::CorruptData, "relocation directory lies outside"},
        MappedCase{"relocation block larger than its directory",
                   [](auto& raw) { PutLE32(raw, kRelocFirstBlock + 4, 0x100); }, ErrorCode::CorruptData, "relocation block runs past its directory"},
        MappedCase{"relocation block shorter than its header",
                   [](auto& raw) { PutLE32(raw, kRelocFirstBlock + 4, 4); }, ErrorCode::CorruptData, "relocation block runs past its directory"},
        MappedCase{"relocation target past the image",
                   [](auto& raw) {
                       // A page of 0x5000 and an entry of 0x3FFE (type 3, offset 0xFFE) name a
                       // four-byte word at 0x5FFE that lies outside the mapped image.
                       PutLE32(raw, kRelocFirstBlock, 0x5000);
                       PutLE16(raw, kRelocFirstBlock + 8, 0x3FFE);
                   },
                   ErrorCode::CorruptData, "relocation target lies outside"},
        MappedCase{"relocation page far outside the image",
                   [](auto& raw) { PutLE32(raw, kRelocFirstBlock, 0xFFFFF000); }, ErrorCode::CorruptData, "relocation target lies outside"},
        MappedCase{"import directory past the image",
                   [](auto& raw) { PutLE32(raw, DirectoryField(1), 0x7000); }, ErrorCode::CorruptData, "import directory lies outside"},
        MappedCase{"library name of 256 characters",
                   [](auto& raw) {
                       // Points the import descriptor's Name field at a 256-character name. The
                       // next test accepts 255 characters, so 256 is one past what the loader
                       // takes.
                       PutText(raw, RdataFileOffset(kFreeRdata), std::string(256, 'A'));
                       PutLE32(raw, RdataFileOffset(kImportDirectory) + 12, kFreeRdata);
                   },
                   ErrorCode::CorruptData, "library name"},
        MappedCase{"library name running to the image's end",
                   [](auto& raw) {
                       // Fills the image's last 16 bytes with 'K' and no zero byte, and points the
                       // library name there. The name then runs to the end of the image with no
                       // terminator.
                       const auto at = MoveRelocToImageEnd(raw, kMappedSize - 16);
                       for (std::uint32_t i = 0; i < 16; ++i) raw[at + i] = 'K';
                       PutLE32(raw, RdataFileOffset(kImportDirectory) + 12, kMappedSize - 16);
                   },
                   ErrorCode::CorruptData, "library name"},
        // The message shows the name's bytes that are not printable ASCII as \xNN.
        MappedCase{"unknown library", [](auto& raw) { raw[RdataFileOffset(kLibraryName)] = 0xC4; },
                   ErrorCode::NotFound, "library not found: \\xC4ERNEL32.dll"},
        MappedCase{"unknown procedure by name",
                   [](auto& raw) { raw[RdataFileOffset(kGetTickCountHintName) + 2] = 'X'; }, ErrorCode::NotFound, "procedure not found"},
        MappedCase{"unknown procedure by ordinal",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kImportLookupTable) + 4, 0x80000006); },
                   ErrorCode::NotFound, "procedure not found"},
        MappedCase{"hint-and-name record past the image",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kImportLookupTable), 0x7FFFFFF0); },
                   ErrorCode::CorruptData, "imported name"},
        MappedCase{"lookup table past the image",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kImportDirectory), 0x5FFE); }, ErrorCode::CorruptData, "import lookup table runs past"},
        MappedCase{"import address table past the image",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kImportDirectory) + 16, 0x5FFC); },
                   ErrorCode::CorruptData, "import address table runs past"},
        MappedCase{"import directory without size and without a closing descriptor",
                   [](auto& raw) {
                       // A good descriptor in the image's last 20 bytes, and no room for another.
                       const std::uint32_t last = kMappedSize - pe::kImportDescriptorSize;
                       // The descriptor's lookup table, name and address table fields copy the
                       // sample's good values. Only its place is changed: the image's last 20
                       // bytes.
                       const auto at = MoveRelocToImageEnd(raw, last);
                       PutLE32(raw, at, kImportLookupTable);
                       PutLE32(raw, at + 12, kLibraryName);
                       PutLE32(raw, at + 16, kImportAddressTable);
                       // With the directory size at 0, the loader looks for a closing all-zero
                       // descriptor, and the next one would start at the image's end.
                       PutLE32(raw, DirectoryField(1), last);
                       PutLE32(raw, DirectoryField(1) + 4, 0);
                   },
                   ErrorCode::CorruptData, "import descriptors run past"},
        MappedCase{"entry point past the image",
                   [](auto& raw) { PutLE32(raw, kOptionalHeader + pe::kOptAddressOfEntryPoint, kMappedSize); },
                   ErrorCode::CorruptData, "entry point lies outside"}));

// A 255-character library name is accepted. The platform's library map gets the same procedures
// under that name, so the first import slot still binds to GetTickCount.
TEST(MemLoadDll, LibraryNameOf255CharactersIsAccepted) {
    auto raw = BuildSampleDll();
    const std::string name(255, 'L');
    PutText(raw, RdataFileOffset(kFreeRdata), name);
    PutLE32(raw, RdataFileOffset(kImportDirectory) + 12, kFreeRdata);
    auto options = RecordingPlatform::DefaultOptions();
    options.libraries[name] = options.libraries["KERNEL32.dll"];
    RecordingPlatform platform(std::move(options));
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(raw));
    EXPECT_EQ(MappedWord(loader, kImportAddressTable), kGetTickCountAddress);
}

// The file names kernel32.DLL and the platform has KERNEL32.dll already loaded. The loader must
// take that library despite the different case, and the ordinal import still resolves.
TEST(MemLoadDll, AlreadyLoadedLibraryIsTakenAndNamesIgnoreCase) {
    auto raw = BuildSampleDll();
    PutText(raw, RdataFileOffset(kLibraryName), "kernel32.DLL");
    auto options = RecordingPlatform::DefaultOptions();
    options.preloaded = {"KERNEL32.dll"};
    RecordingPlatform platform(std::move(options));
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(raw));
    EXPECT_EQ(MappedWord(loader, kImportAddressTable + 4), kOrdinal5Address);
}

TEST(MemLoadDll, RelocationWalkStopsAtClosingBlockOrDirectoryEnd) {
    {
        // A closing block in place of the second block: .data keeps its words.
        auto raw = BuildSampleDll();
        // The first block takes 12 bytes. Zeroing the second block's page and size turns it into a
        // closing block, so only the first block's word in .text is relocated.
        PutLE32(raw, kRelocFileOffset + 12, 0);
        PutLE32(raw, kRelocFileOffset + 16, 0);
        RecordingPlatform platform(RecordingPlatform::DefaultOptions());
        CMemLoadDll loader(platform);
        ASSERT_TRUE(loader.LoadFromMemory(raw));
        EXPECT_EQ(MappedWord(loader, kTextAbsolute), 0x20003000u);
        EXPECT_EQ(MappedWord(loader, kDataPointer), 0x10001020u);
    }
    {
        // No closing block: the directory's end ends the walk, and what follows is never read.
        auto raw = BuildSampleDll();
        // The directory now covers 28 bytes. The block header written at +28 has a size of
        // 0xFFFFFF00, which would be refused if it were read; the load succeeding shows the walk
        // stopped at 28.
        PutLE32(raw, DirectoryField(5) + 4, 28);
        PutLE32(raw, kRelocFileOffset + 28, 0x1000);
        PutLE32(raw, kRelocFileOffset + 32, 0xFFFFFF00);
        RecordingPlatform platform(RecordingPlatform::DefaultOptions());
        CMemLoadDll loader(platform);
        ASSERT_TRUE(loader.LoadFromMemory(raw));
        EXPECT_EQ(MappedWord(loader, kDataSelf), 0x20003000u);
    }
    {
        // No relocation directory: nothing moves, and the header still names the new base.
        auto raw = BuildSampleDll();
        // A relocation directory of size 0 means no relocations are applied. The ImageBase field
        // is still rewritten to the module address.
        PutLE32(raw, DirectoryField(5) + 4, 0);
        RecordingPlatform platform(RecordingPlatform::DefaultOptions());
        CMemLoadDll loader(platform);
        ASSERT_TRUE(loader.LoadFromMemory(raw));
        EXPECT_EQ(MappedWord(loader, kDataPointer), 0x10001020u);
        EXPECT_EQ(MappedWord(loader, kOptionalHeader + pe::kOptImageBase), kModuleAddress);
    }
}

// A directory size of 20 holds exactly one descriptor. The bytes after it are made into a bad
// lookup table address, and the load still succeeds with all three slots bound.
TEST(MemLoadDll, ImportWalkEndsAtTheDirectoryEnd) {
    auto raw = BuildSampleDll();
    PutLE32(raw, DirectoryField(1) + 4, 20);
    // What follows the directory is not a closing descriptor.
    PutLE32(raw, RdataFileOffset(kImportDirectory) + 20, 0x7FFFFFF0);
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(raw));
    EXPECT_EQ(MappedWord(loader, kImportAddressTable + 8), kSleepAddress);
}

struct ExportCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* name;
    // -1 marks an expected null; any other value is an offset that is added to ImageBase().
    std::int64_t expected;  // offset from the image base, or -1 for null
};

std::ostream& operator<<(std::ostream& out, const ExportCase& c) { return out << c.what; }

class FindExportCases : public ::testing::TestWithParam<ExportCase> {};

// Applies the case's change, loads the image (each change must still load), and compares
// FindExport's result with the expected offset or null.
TEST_P(FindExportCases, GivesTheExpectedAddress) {
    auto raw = BuildSampleDll();
    GetParam().change(raw);
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(raw));
    void* found = loader.FindExport(GetParam().name);
    if (GetParam().expected < 0) {
        EXPECT_EQ(found, nullptr);
    } else {
        EXPECT_EQ(found, loader.ImageBase() + GetParam().expected);
    }
}

// File offset of the export directory, where NumberOfFunctions is at +20, NumberOfNames at +24 and
// AddressOfNames at +32.
constexpr std::uint32_t kExportDirectoryFile = RdataFileOffset(kExportDirectory);

// Setting NumberOfFunctions to 2 makes ForwardedTick's index invalid while ResetState's index
// stays valid. An address exactly at the directory's start or end is returned as an address, not
// treated as a forwarder. A NumberOfNames of 0xFFFFFFFF must end the name walk at the image's end
// and not read beyond it.
INSTANTIATE_TEST_SUITE_P(
    Rules, FindExportCases,
    ::testing::Values(
        ExportCase{"no export directory", [](auto& raw) { PutLE32(raw, DirectoryField(0), 0); }, "DecodeMpeg", -1},
        ExportCase{"export directory of size 0", [](auto& raw) { PutLE32(raw, DirectoryField(0) + 4, 0); },
                   "DecodeMpeg", -1},
        ExportCase{"index at NumberOfFunctions", [](auto& raw) { PutLE32(raw, kExportDirectoryFile + 20, 2); },
                   "ForwardedTick", -1},
        ExportCase{"index below NumberOfFunctions", [](auto& raw) { PutLE32(raw, kExportDirectoryFile + 20, 2); },
                   "ResetState", kResetState},
        ExportCase{"address at the directory's start is not forwarded",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kExportFunctions), kExportDirectory); }, "DecodeMpeg",
                   kExportDirectory},
        ExportCase{"address at the directory's end is not forwarded",
                   [](auto& raw) {
                       // Sets DecodeMpeg's function address equal to the directory's end. The
                       // expected result is that same offset, not null.
                       PutLE32(raw, RdataFileOffset(kExportFunctions), kExportDirectory + kExportDirectorySize);
                   },
                   "DecodeMpeg", kExportDirectory + kExportDirectorySize},
        ExportCase{"first equal name wins",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kExportNames) + 8, 0x2070); }, "DecodeMpeg",
                   kDecodeMpeg},
        ExportCase{"function address past the image",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kExportFunctions), kMappedSize); }, "DecodeMpeg", -1},
        ExportCase{"export directory past the image", [](auto& raw) { PutLE32(raw, DirectoryField(0), 0x5FF0); },
                   "DecodeMpeg", -1},
        ExportCase{"name table past the image",
                   [](auto& raw) { PutLE32(raw, kExportDirectoryFile + 32, 0x5FFC); }, "ResetState", -1},
        ExportCase{"a name running off the image matches nothing",
                   [](auto& raw) { PutLE32(raw, RdataFileOffset(kExportNames), 0x5FFE); }, "DecodeMpeg", -1},
        ExportCase{"huge NumberOfNames stops at the image's end",
                   [](auto& raw) { PutLE32(raw, kExportDirectoryFile + 24, 0xFFFFFFFF); }, "Missing", -1}));

// Reads the access of the mapping that holds `address` from /proc/self/maps.
std::string AccessAt(const void* address) {
    // Only runs where /proc/self/maps exists, as on Linux. Each line starts with a hexadecimal
    // start-end range, followed by the access flags.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, access;
        fields >> range >> access;
        const auto dash = range.find('-');
        const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // The range's end is exclusive. Only the r, w and x characters are returned, and the
        // private or shared flag is dropped.
        if (at >= start && at < end) return access.substr(0, 3);
    }
    // An empty string means no mapping covers the address.
    return "";
}

// With the sample's page-sized alignment, each section gets the access its flags call for, and the
// headers become read-only.
TEST(MemLoadDll, SectionsGetTheirOwnProtections) {
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(BuildSampleDll()));
    ASSERT_TRUE(loader.SectionsProtected());
    const std::uint8_t* base = loader.ImageBase();
    EXPECT_EQ(AccessAt(base), "r--");
    EXPECT_EQ(AccessAt(base + kTextAddress), "r-x");
    EXPECT_EQ(AccessAt(base + kRdataAddress), "r--");
    EXPECT_EQ(AccessAt(base + kDataAddress), "rw-");
    EXPECT_EQ(AccessAt(base + kBssAddress), "rw-");
    EXPECT_EQ(AccessAt(base + kRelocAddress), "r--");
    // Exports stay readable in read-only pages.
    EXPECT_EQ(loader.FindExport("ResetState"), base + kResetState);
}

// With a section alignment of 0x200, sections can share a page, so the loader leaves the whole
// block readable, writable and executable. SectionsProtected() then reports false, and relocations
// are still applied.
TEST(MemLoadDll, AlignmentBelowThePageSizeKeepsTheImageWholeAccess) {
    auto builder = SampleDllBuilder();
    builder.sectionAlignment = 0x200;
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(builder.Build()));
    EXPECT_FALSE(loader.SectionsProtected());
    EXPECT_EQ(loader.MappedSize(), 0x5200u);
    EXPECT_EQ(AccessAt(loader.ImageBase() + kTextAddress), "rwx");
    EXPECT_EQ(MappedWord(loader, kDataSelf), 0x20003000u);
}

TEST(MemLoadDll, SizeInMemoryRoundsHeadersAndSections) {
    auto raw = BuildSampleDll();
    // .bss grows to end one byte into a new page; the rounding takes the whole page.
    PutLE32(raw, SectionField(kBss, 8), 0x2001);
    RecordingPlatform platform(RecordingPlatform::DefaultOptions());
    CMemLoadDll loader(platform);
    ASSERT_TRUE(loader.LoadFromMemory(raw));
    // The size in memory is the sum of the headers and each section, each rounded up to whole
    // pages, so the one extra byte of .bss costs a full page.
    EXPECT_EQ(loader.MappedSize(), 0x7000u);
}

}  // namespace
}  // namespace zelmor::testing
