// Every size that outside bytes can drive is capped by a named limit and refused with a
// clear error past it, before the memory is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/temp_dir.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "font/font_generator.h"
#include "font/text_import.h"
#include "image/lzma_packing.h"
#include "image/module_io.h"
#include "picture/jpeg_reader.h"
#include "picture/picture_fit.h"
#include "picture/resample.h"

namespace zelmor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture pixel callback that ignores its position and gives every pixel the same grey.
Rgb Grey(std::int32_t, std::int32_t) { return Rgb{128, 128, 128}; }

// Writes v as four little-endian bytes starting at offset at. The caller must make sure at + 4 is
// within the buffer.
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A small JPEG whose frame header announces width x height.
Bytes JpegAnnouncing(std::uint16_t width, std::uint16_t height) {
    Bytes jpeg = MakeJpegFile(16, 16, Grey);
    // Looks for the first SOF0 or SOF2 marker. Its big-endian height sits at k+5 and width at k+7,
    // and the bound k + 8 < size keeps those indices in range. The pixel data stays 16 x 16, so
    // any refusal has to come from the patched header.
    for (std::size_t k = 0; k + 8 < jpeg.size(); ++k) {
        if (jpeg[k] == 0xFF && (jpeg[k + 1] == 0xC0 || jpeg[k + 1] == 0xC2)) {
            jpeg[k + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[k + 6] = static_cast<std::uint8_t>(height);
            jpeg[k + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[k + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

// One named case: a callable that returns its outcome as a Status, and the error code it must fail
// with.
struct Bound {
    const char* name;
    std::function<Status()> run;
    ErrorCode expected;
};

// Keeps only the error of any Result<T>, so cases with different result types fit in one table of
// Status-returning callables.
template <typename T>
Status Drop(const Result<T>& r) {
    if (r) return {};
    return std::unexpected(r.error());
}

std::vector<Bound> Bounds() {
    return {
        {"unpacked size above kMaxUnpackedBytes",
         [] {
             Bytes packed = *PackModuleData(Bytes(100, 0x41), 4096);
             // Sets the 32-bit field at byte 5 of the packed data to one past the limit. The size
             // handed to the unpacker is then read from that patched data.
             PutLe32(packed, 5, kMaxUnpackedBytes + 1);
             return Drop(UnpackModuleData(packed, *PackedUnpackedSize(packed)));
         },
         ErrorCode::TooLarge},
        {"JPEG above kMaxSourcePixels", [] { return Drop(DecodeJpegFile(JpegAnnouncing(12000, 12000))); },
         ErrorCode::TooLarge},
        {"BMP wider than kMaxSourceSide",
         [] {
             Bytes bmp = MakeBmpFile(4, 4, Grey);
             // Byte 18 of a BMP is the 32-bit width field of its info header.
             PutLe32(bmp, 18, kMaxSourceSide + 1);
             return Drop(DecodePictureFile(bmp));
         },
         ErrorCode::TooLarge},
        {"encoded picture wider than 4095",
         [] {
             // This case expects InvalidArgument, unlike the TooLarge of the other cases, because
             // the oversized value is the requested dimensions, not the input.
             return Drop(PicturePlanes(MakeBmpFile(8, 8, Grey), PictureDimensions{kMaxPictureSide + 1, 64}));
         },
         ErrorCode::InvalidArgument},
        {"character text above kMaxCharacterTextBytes",
         [] {
             Bytes text(kMaxCharacterTextBytes + 2, 0x4E);
             // The bytes FF FE mark UTF-16 little-endian, and the 0x4E filler makes the whole text
             // two bytes past the limit.
             text[0] = 0xFF;
             text[1] = 0xFE;
             return Drop(DeduplicateText(text));
         },
         ErrorCode::TooLarge},
        {"imported list above kMaxImportCharacters",
         [] {
             FontLibrary library;
             // The character count is set directly, with no font data behind it.
             library.charCount = 6000;
             Bytes list{0xFF, 0xFE};
             // The inclusive bound gives kMaxImportCharacters + 1 copies of the same little-endian
             // unit, one past the limit.
             for (std::size_t k = 0; k <= kMaxImportCharacters; ++k) {
                 list.push_back(0x00);
                 list.push_back(0x4E);
             }
             Bytes mainCode(1024, 0);
             return Drop(ImportTextToFontLibrary(mainCode, library, list, RasterSettings{}));
         },
         ErrorCode::TooLarge},
        {"file above kMaxFileBytes",
         [] {
             TempDir dir;
             const auto path = dir / "sparse.bin";
             // The file must exist before resize_file can grow it.
             WriteFileBytes(path, {});
             std::filesystem::resize_file(path, kMaxFileBytes + 1);  // sparse: takes no disk
             return Drop(ReadWholeFile(path));
         },
         ErrorCode::TooLarge},
    };
}

TEST(Bounds, RefusedWithClearErrorPastTheirLimit) {
    for (const Bound& b : Bounds()) {
        const Status status = b.run();
        // ASSERT stops at the first case that is accepted, since its status has no error to
        // inspect.
        ASSERT_FALSE(status) << b.name << " was accepted";
        EXPECT_EQ(status.error().code, b.expected) << b.name << ": " << status.error().message;
        EXPECT_FALSE(status.error().message.empty()) << b.name;
    }
}

// A sparse file of `size` bytes (it takes no disk) that starts with `head`.
std::filesystem::path SparseFile(const TempDir& dir, const std::string& name, std::uint64_t size, const Bytes& head = {}) {
    const auto path = dir / name;
    WriteFileBytes(path, head);
    // Resizing past the written head leaves the rest of the file as zeros without taking disk.
    std::filesystem::resize_file(path, size);
    return path;
}

// Outside inputs: a 2 GiB file or a device where a small regular file belongs is refused
// from its size or kind before a byte is read, with the message of the limit it passes.
TEST(Bounds, OutsideInputsAreRefusedBeforeTheyAreRead) {
    TempDir dir;
    // 2 << 30 is 2147483648 bytes.
    constexpr std::uint64_t k2GiB = std::uint64_t{2} << 30;
    Bytes image_head(32, 0);
    // The name "bootloader" is written at byte 16 of the head, so the refusal under test comes
    // from the size rather than from a missing name.
    std::copy_n("bootloader", 10, image_head.begin() + 16);
    const auto image = SparseFile(dir, "image.bin", k2GiB, image_head);
    const auto text = SparseFile(dir, "text.txt", k2GiB);
    const auto list = SparseFile(dir, "list.txt", k2GiB, {0xFF, 0xFE, 0x00, 0x4E});
    // One byte past the limit is the smallest size that must be refused.
    const auto just_too_long = SparseFile(dir, "long.txt", kMaxTextFileBytes + 1, {0xFF, 0xFE});
    FontLibrary library;
    library.charCount = 6000;
    ModuleTable table;
    table.count = 2;
    // Module 1 runs from 4096 to nextOffset 8192, and the import cases below read this table.
    table.modules[1].start = 4096;
    table.modules[1].nextOffset = 8192;
    table.modules[1].packed = true;
    struct Refusal {
        const char* name;
        std::function<Status()> run;
        ErrorCode expected;
        // An empty part matches any message, because find("") returns 0.
        std::string message;  // a part of the message
    };
    const std::vector<Refusal> refusals{
        {"2 GiB image", [&] { return Drop(LoadFirmwareImage(image)); }, ErrorCode::TooLarge, std::to_string(kMaxImageBytes)},
        {"/dev/zero as an image", [] { return Drop(LoadFirmwareImage("/dev/zero")); }, ErrorCode::NotRegularFile, ""},
        {"2 GiB text for the small library", [&] { return Drop(ReadMemoTextFile(text)); }, ErrorCode::TooLarge,
         kTextTooLongMessage},
        {"text one byte past kMaxTextFileBytes", [&] { return Drop(ReadMemoTextFile(just_too_long)); },
         ErrorCode::TooLarge, kTextTooLongMessage},
        {"/dev/zero as a text", [] { return Drop(ReadMemoTextFile("/dev/zero")); }, ErrorCode::NotRegularFile, ""},
        {"2 GiB list", [&] { return Drop(ReadCharacterListFile(list, library)); }, ErrorCode::TooLarge,
         kTooManyCharactersPrefix},
        {"/dev/zero as a list", [&] { return Drop(ReadCharacterListFile("/dev/zero", library)); },
         ErrorCode::NotRegularFile, ""},
        {"2 GiB file into a packed module",
         [&] {
             // A packed module's limit is kMaxUnpackedBytes, whatever room its offsets leave.
             EXPECT_EQ(ImportFileLimit(table, 1, 1 << 20, false).bytes, std::int64_t{kMaxUnpackedBytes});
             return Drop(ReadImportFile(text, table, 1, 1 << 20, false));
         },
         ErrorCode::TooLarge, std::to_string(kMaxUnpackedBytes)},
        {"2 GiB file into a plain module",
         [&] {
             // This changes the shared table captured by reference, so every later case sees an
             // unpacked module 1. The cases must therefore run in list order.
             table.modules[1].packed = false;
             // With nextOffset 8192, the plain module takes at most 8192 - 128 = 8064 bytes.
             EXPECT_EQ(ImportFileLimit(table, 1, 1 << 20, false).bytes, 8192 - 128);
             return Drop(ReadImportFile(text, table, 1, 1 << 20, false));
         },
         ErrorCode::DoesNotFit, "文件超出模块空间,无法导入"},
        {"/dev/zero into a module", [&] { return Drop(ReadImportFile("/dev/zero", table, 1, 1 << 20, false)); },
         ErrorCode::NotRegularFile, "/dev/zero"},
        {"2 GiB segment", [&] { return Drop(ReadImportFile(text, table, 1, 1 << 20, true)); }, ErrorCode::DoesNotFit,
         "文件超出模块段空间,无法导入"},
        {"2 GiB picture", [&] { return Drop(ReadInputFile(text, kMaxPictureFileBytes, kPictureLimitName)); },
         ErrorCode::TooLarge, kPictureLimitName},
    };
    // Cases run in vector order, which the table change above depends on.
    for (const Refusal& r : refusals) {
        const Status status = r.run();
        ASSERT_FALSE(status) << r.name << " was accepted";
        EXPECT_EQ(status.error().code, r.expected) << r.name << ": " << status.error().message;
        EXPECT_NE(status.error().message.find(r.message), std::string::npos) << r.name << ": " << status.error().message;
    }
}

// A packed module's import takes at most kMaxUnpackedBytes, however well they pack.
TEST(Bounds, PackedImportTakesAtMostTheUnpackedLimit) {
    std::vector<ModuleSpec> modules(2);
    modules[0].name = "bootloader";
    modules[0].data.assign(100, 1);
    modules[1].name = "packed";
    modules[1].data.assign(1000, 2);
    modules[1].pack = true;
    // The packed module gets 64 KiB of room and is flagged as the last in the chain.
    modules[1].room = 64 * 1024;
    modules[1].last = true;
    Bytes image = BuildImage(modules);
    const Bytes before = image;
    ModuleTable table;
    WalkModuleChain(image, table);
    ASSERT_TRUE(table.modules[1].packed);
    // One byte past kMaxUnpackedBytes of zeros would pack small, yet it must still be refused.
    const Status imported = ImportModule(table, Bytes(kMaxUnpackedBytes + 1, 0), 1, image);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().code, ErrorCode::TooLarge);
    // The image being unchanged shows the refusal comes before anything is written.
    EXPECT_EQ(image, before);
}

// A library that claims more characters than a picture shows is drawn up to kMaxShownGlyphs.
TEST(Bounds, WholeLibraryPictureShowsAtMostTheNamedNumber) {
    fixtures::FontLibrarySpec spec;
    spec.standard = true;
    // The spec asks for 3000 more hanzi than kMaxShownGlyphs, so the library's count is above what
    // a picture shows.
    spec.hanziBeforePair = static_cast<int>(kMaxShownGlyphs) + 3000;
    const auto built = fixtures::BuildFontLibrary(spec);
    FontLibrary library;
    ASSERT_TRUE(LocateFontLibrary(library, built.data));
    ASSERT_GT(library.charCount, kMaxShownGlyphs);
    const auto picture = ShowWholeFontLibrary(library, built.data);
    ASSERT_TRUE(picture);
    // The picture's height must be that of exactly kMaxShownGlyphs characters.
    EXPECT_EQ(picture->height, FontLibraryPictureHeight(kMaxShownGlyphs));
}

TEST(Bounds, WalkReadsAtMostTheModuleLimit) {
    std::vector<ModuleSpec> modules;
    // The chain has six more modules than kMaxModules: the first is named bootloader and only the
    // last is flagged last.
    for (int i = 0; i < kMaxModules + 6; ++i) {
        ModuleSpec m;
        m.name = i == 0 ? "bootloader" : "m" + std::to_string(i);
        m.data.assign(64, static_cast<std::uint8_t>(i));
        modules.push_back(m);
    }
    modules.back().last = true;
    const Bytes image = BuildImage(modules, 8192);
    ModuleTable table;
    WalkModuleChain(image, table);
    // The walk stops after kMaxModules entries, even though the chain goes on.
    EXPECT_EQ(table.count, kMaxModules);
}

}  // namespace
}  // namespace zelmor::testing
