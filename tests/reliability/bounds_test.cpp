// Every size that outside bytes can drive is capped by a named limit and refused with a
// clear error past it, before the memory is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/temp_dir.h"
#include "font/character_list.h"
#include "font/text_import.h"
#include "image/lzma_packing.h"
#include "picture/jpeg_reader.h"
#include "picture/picture_fit.h"
#include "picture/resample.h"

namespace zelmor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Rgb Grey(std::int32_t, std::int32_t) { return Rgb{128, 128, 128}; }

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A small JPEG whose frame header announces width x height.
Bytes JpegAnnouncing(std::uint16_t width, std::uint16_t height) {
    Bytes jpeg = MakeJpegFile(16, 16, Grey);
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

struct Bound {
    const char* name;
    std::function<Status()> run;
    ErrorCode expected;
};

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
             PutLe32(packed, 5, kMaxUnpackedBytes + 1);
             return Drop(UnpackModuleData(packed, *PackedUnpackedSize(packed)));
         },
         ErrorCode::TooLarge},
        {"JPEG above kMaxSourcePixels", [] { return Drop(DecodeJpegToBmp(JpegAnnouncing(12000, 12000))); },
         ErrorCode::TooLarge},
        {"BMP wider than kMaxSourceSide",
         [] {
             Bytes bmp = MakeBmpFile(4, 4, Grey);
             PutLe32(bmp, 18, kMaxSourceSide + 1);
             return Drop(PictureFileToBmp(bmp));
         },
         ErrorCode::TooLarge},
        {"encoded picture wider than 4095",
         [] {
             return Drop(PicturePlanes(MakeBmpFile(8, 8, Grey), PictureDimensions{kMaxPictureSide + 1, 64}));
         },
         ErrorCode::InvalidArgument},
        {"character text above kMaxCharacterTextBytes",
         [] {
             Bytes text(kMaxCharacterTextBytes + 2, 0x4E);
             text[0] = 0xFF;
             text[1] = 0xFE;
             return Drop(DeduplicateText(text));
         },
         ErrorCode::TooLarge},
        {"imported list above kMaxImportCharacters",
         [] {
             FontLibrary library;
             library.charCount = 6000;
             Bytes list{0xFF, 0xFE};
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
        ASSERT_FALSE(status) << b.name << " was accepted";
        EXPECT_EQ(status.error().code, b.expected) << b.name << ": " << status.error().message;
        EXPECT_FALSE(status.error().message.empty()) << b.name;
    }
}

TEST(Bounds, WalkReadsAtMostTheModuleLimit) {
    std::vector<ModuleSpec> modules;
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
    EXPECT_EQ(table.count, kMaxModules);
}

}  // namespace
}  // namespace zelmor::testing
