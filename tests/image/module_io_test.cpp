/*
 * Covers exporting and importing module data and whole segments, CRC fix-up on save, the
 * picture-settings bytes and the name given to a saved image. Most tests build a fresh `Fixture`,
 * whose image comes from the builder and whose module table is walked from that image. Each test
 * then calls the export, import or save function under test with that table and those bytes.
 * Imports write into the image vector in place, and a refused import must leave every byte as it
 * was. Saving also repairs the image in memory, so the bytes written to disk equal the vector
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_name.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "image/crc32_mpeg2.h"
#include "image/lzma_packing.h"
#include "image/module_crc.h"
#include "image/module_io.h"
#include "image/picture_settings.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;


// bootloader, a plain module, a packed module, a settings module, an inner-CRC module (last).
struct Fixture {
    std::vector<std::uint8_t> image;
    ModuleTable table;
    // Kept so tests can compare exports and untouched bytes against the original content.
    std::vector<std::uint8_t> plainData = PatternBytes(1000, 1);
    std::vector<std::uint8_t> packedData = PatternBytes(6000, 2);

    // Room values set each module's offset: plain starts at 1024, packed at 5120, settings at
    // 13312, and inner at 15360.
    Fixture() {
        std::vector<ModuleSpec> m(5);
        m[0].name = "bootloader";
        m[0].data = PatternBytes(300, 3);
        m[0].room = 1024;
        m[1].name = "plain";
        m[1].data = plainData;
        m[1].room = 4096;
        m[2].name = "packed";
        m[2].data = packedData;
        m[2].pack = true;
        m[2].room = 8192;
        // The settings id is what makes `ModeByte` and `DwellByte` point into this module.
        m[3].id = kSettingsModuleId;
        m[3].name = "settings";
        m[3].data.assign(300, 0);
        m[3].room = 2048;
        m[4].id = kInnerCrcModuleId1;
        m[4].name = "inner";
        m[4].data = PatternBytes(200, 4);
        m[4].room = 1024;
        m[4].last = true;
        image = BuildImage(m);
        // The table describes `image` as built; tests that edit the bytes walk again when they
        // need fresh verdicts.
        WalkModuleChain(image, table);
    }
    // Header offset of module i, as the walk recorded it.
    std::int64_t Start(int i) const { return table.modules[static_cast<std::size_t>(i)].start; }
};

TEST(ModuleExport, DataSegmentAndPackedForms) {
    Fixture f;
    TempDir desktop;
    ASSERT_EQ(f.table.count, 5);
    // Writes only the module's data to a file named after the module and returns that path.
    auto path = ExportModule(f.table, 1, f.image, desktop.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, desktop / "plain");
    EXPECT_EQ(ReadFileBytes(*path), f.plainData);

    // The packed module is exported unpacked, so the file equals the original 6000 bytes.
    ASSERT_TRUE(ExportModule(f.table, 2, f.image, desktop.path()).has_value());
    EXPECT_EQ(ReadFileBytes(desktop / "packed"), f.packedData);

    // The segment goes to the same name and holds nextOffset bytes from the header on.
    ASSERT_TRUE(ExportSegment(f.table, 1, f.image, desktop.path()).has_value());
    const auto segment = ReadFileBytes(desktop / "plain");
    // 4096 is the plain module's room.
    ASSERT_EQ(segment.size(), 4096u);
    EXPECT_TRUE(std::equal(segment.begin(), segment.end(), f.image.begin() + f.Start(1)));

    auto boot = ExportModule(f.table, 0, f.image, desktop.path());
    // The first module has no exportable data; the error text says to export it by segment
    // instead.
    ASSERT_FALSE(boot.has_value());
    EXPECT_EQ(boot.error().message, "请使用按段导出!");
    // Index 5 is past the five modules.
    EXPECT_FALSE(ExportModule(f.table, 5, f.image, desktop.path()).has_value());
    // The last module (nextOffset 0) gives an empty segment.
    ASSERT_TRUE(ExportSegment(f.table, 4, f.image, desktop.path()).has_value());
    EXPECT_TRUE(ReadFileBytes(desktop / "inner").empty());
}

TEST(ModuleExport, NamesFromImageBytesStayInTheFolder) {
    TempDir desktop;
    for (const std::string& hostile : {std::string("../../evil"), std::string("a/b"), std::string(".."), std::string(""),
                                       std::string("x\x01y"), std::string("..\\up")}) {
        std::vector<ModuleSpec> m(2);
        m[0].name = "bootloader";
        m[1].name = hostile;
        m[1].data = {1, 2, 3};
        m[1].last = true;
        // Each name is written into a two-module image, then read back by the walk as it would
        // come from a file.
        const auto image = BuildImage(m, 1024);
        ModuleTable t;
        WalkModuleChain(image, t);
        auto path = ExportModule(t, 1, image, desktop.path());
        ASSERT_TRUE(path.has_value()) << hostile;
        // Whatever the name holds, the file lands directly in the chosen folder and is never "."
        // or "..".
        EXPECT_EQ(path->parent_path(), desktop.path()) << hostile;
        EXPECT_NE(path->filename(), "..");
        EXPECT_NE(path->filename(), ".");
    }
}

// A packed stream cut short: one unpacking gives what decoded, that it is incomplete and
// the decoder's reason, and the message is made from that result without decoding again.
TEST(ModuleExport, ABrokenStreamSaysHowFarItGotAndWhy) {
    Fixture f;
    const std::int64_t data = f.Start(2) + 128;
    // Data begins at start + 128 while the length counts from start + 16, so the stored data is
    // length − 112 bytes.
    const std::int64_t packedBytes = f.table.modules[2].length - 112;
    // The second half of the packed stream becomes 0xFF.
    std::fill(f.image.begin() + data + packedBytes / 2, f.image.begin() + data + packedBytes, std::uint8_t{0xFF});
    const auto read = ReadModuleData(f.table, 2, f.image);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->complete);
    // `wanted` is the declared unpacked size, 6000.
    EXPECT_EQ(read->wanted, f.packedData.size());
    EXPECT_LT(read->bytes.size(), f.packedData.size());
    // What did decode is a prefix of the original content.
    EXPECT_TRUE(std::equal(read->bytes.begin(), read->bytes.end(), f.packedData.begin()));
    const std::string problem = PackedStreamProblem(f.table, 2, read);
    // The message gives the bytes decoded, the 6000 expected and the decoder code's name ("只能解压出 N
    // 字节,应为 6000 字节").
    EXPECT_NE(problem.find("只能解压出 " + std::to_string(read->bytes.size()) + " 字节,应为 6000 字节 (" +
                           DecoderCodeName(read->decoderCode) + ")"),
              std::string::npos)
        << problem;
    EXPECT_NE(DecoderCodeName(read->decoderCode), "LZMA_OK");
    // The overload that reads the image itself yields the same text.
    EXPECT_EQ(PackedStreamProblem(f.image, f.table, 2), problem);
    // A whole stream and a plain module are complete and give no problem.
    Fixture whole;
    // Module 1 is plain and module 2 packed; both read complete and give an empty problem string.
    for (const int i : {1, 2}) {
        const auto ok = ReadModuleData(whole.table, i, whole.image);
        ASSERT_TRUE(ok.has_value());
        EXPECT_TRUE(ok->complete) << i;
        EXPECT_EQ(ok->bytes, i == 1 ? whole.plainData : whole.packedData);
        EXPECT_EQ(PackedStreamProblem(whole.table, i, ok), "") << i;
    }
}

TEST(ModuleImport, PackedImportRepacksFillsAndSetsTheLength) {
    Fixture f;
    const auto incoming = PatternBytes(9000, 9);
    ASSERT_TRUE(ImportModule(f.table, incoming, 2, f.image).has_value());
    const std::int64_t data = f.Start(2) + 128;
    // The new stored stream begins with these five header bytes, followed by the declared size
    // 9000 as LE32 at data + 5.
    EXPECT_EQ(std::vector<std::uint8_t>(f.image.begin() + data, f.image.begin() + data + 5),
              (std::vector<std::uint8_t>{0x6C, 0x00, 0x00, 0x80, 0x00}));
    EXPECT_EQ(ReadLE32(f.image, data + 5), 9000u);
    const std::int64_t length = *ReadBE32(f.image, f.Start(2) + 4);
    // The new header length minus 112 gives the size of the new packed form.
    const std::int64_t packed_size = length - 112;
    EXPECT_EQ(UnpackModuleData(ByteView(f.image).subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(packed_size)), 9000).value().bytes,
              incoming);
    // The old data region after the new packed form reads 0xFF.
    const std::int64_t old_length = f.table.modules[2].length - 112;
    for (std::int64_t k = packed_size; k < old_length; ++k) ASSERT_EQ(f.image[static_cast<std::size_t>(data + k)], 0xFF);
}

TEST(ModuleImport, PlainImportLengthRule) {
    struct Case {
        std::size_t size;
        std::uint32_t length;  // the header's length field afterwards
    };
    // Shorter and equal files keep the length; a longer file extends it to cover the new data.
    for (const Case& c : std::vector<Case>{{10, 1112}, {1000, 1112}, {1500, 1612}, {4096 - 128, 4096 - 16}}) {
        // The plain data is 1000 bytes, so its length is 1112 = 1000 + 112. A 1500-byte file gives
        // 1612, and 3968 bytes fill the room from start + 128 to 4096, giving 4080.
        Fixture f;
        const auto incoming = PatternBytes(c.size, 7);
        ASSERT_TRUE(ImportModule(f.table, incoming, 1, f.image).has_value()) << c.size;
        EXPECT_EQ(ReadBE32(f.image, f.Start(1) + 4), c.length) << c.size;
        EXPECT_TRUE(std::equal(incoming.begin(), incoming.end(), f.image.begin() + f.Start(1) + 128));
        // A shorter file overwrites only its own bytes: the old byte at 999 stays.
        if (c.size < 1000) {
            EXPECT_EQ(f.image[static_cast<std::size_t>(f.Start(1) + 128 + 999)], f.plainData[999]);
        }
    }
}

TEST(ModuleImport, RefusalsLeaveTheImageUnchanged) {
    Fixture f;
    const auto before = f.image;
    std::vector<std::uint8_t> noise(8192);
    std::uint32_t x = 5;
    // Pseudo-random bytes from a linear congruential step, keeping the state's high bits. The test
    // expects their packed form to exceed the 8192-byte room.
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    struct Case {
        const char* what;
        Status result;
    };
    const std::vector<Case> cases{
        {"plain file larger than the room", ImportModule(f.table, PatternBytes(4096 - 127, 1), 1, f.image)},
        {"packed form larger than the room", ImportModule(f.table, noise, 2, f.image)},
        {"segment larger than nextOffset", ImportSegment(f.table, PatternBytes(4097, 1), 1, f.image)},
        {"first module larger than the image", ImportModule(f.table, PatternBytes(f.image.size() + 1, 1), 0, f.image)},
        {"no such module", ImportModule(f.table, PatternBytes(10, 1), 7, f.image)},
        {"last module's segment past the image", ImportSegment(f.table, PatternBytes(2000, 1), 4, f.image)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.has_value()) << c.what;
    }
    // Every refused call has already run while `cases` was built, so the image must still equal
    // the copy.
    EXPECT_EQ(f.image, before);
}

// A segment import writes from the module's header on; importing into module 0 writes from image
// offset 0.
TEST(ModuleImport, SegmentAndFirstModuleReplaceFromTheStart) {
    Fixture f;
    const auto segment = PatternBytes(4096, 3);
    ASSERT_TRUE(ImportSegment(f.table, segment, 1, f.image).has_value());
    EXPECT_TRUE(std::equal(segment.begin(), segment.end(), f.image.begin() + f.Start(1)));
    const auto head = PatternBytes(200, 8);
    ASSERT_TRUE(ImportModule(f.table, head, 0, f.image).has_value());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), f.image.begin()));
}

TEST(Save, FixesEveryCrcAndChangesNothingElse) {
    Fixture f;
    TempDir desktop;
    // Break two CRCs and the inner CRC, then save.
    auto image = f.image;
    // Start + 12 holds the header CRC field, the same place the later test expects "NCRC".
    image[static_cast<std::size_t>(f.Start(1) + 12)] ^= 0xFF;
    image[static_cast<std::size_t>(f.Start(4) + 128 + 200 - 1)] ^= 0xFF;
    ModuleTable t;
    WalkModuleChain(image, t);
    EXPECT_TRUE(t.modules[1].crcBad);
    const auto before = image;
    // `SaveImage` repairs `image` in place and writes it, so the saved file equals the vector
    // afterwards.
    ASSERT_TRUE(SaveImage(t, image, desktop / "out.bin").has_value());
    const auto saved = ReadFileBytes(desktop / "out.bin");
    EXPECT_EQ(saved, image);
    EXPECT_EQ(saved, f.image);  // the fix-up restores exactly the builder's valid CRCs
    ModuleTable again;
    WalkModuleChain(saved, again);
    // "CRC:正确!" is the verdict for a correct CRC, expected for every module of the saved image.
    for (int i = 0; i < again.count; ++i) EXPECT_EQ(CrcVerdictText(again.modules[static_cast<std::size_t>(i)]), "CRC:正确!");
    // The table is read again from the saved bytes: every verdict is right now.
    EXPECT_FALSE(t.modules[1].crcBad);
    // A second save writes the same bytes.
    ASSERT_TRUE(SaveImage(t, image, desktop / "out2.bin").has_value());
    EXPECT_EQ(ReadFileBytes(desktop / "out2.bin"), saved);
    // The fix-up did rewrite bytes: the broken image differs from what was saved.
    EXPECT_NE(before, saved);
}

TEST(Save, NcrcInnerCrcAndPackedLength) {
    std::vector<ModuleSpec> m(3);
    m[0].name = "bootloader";
    m[1].id = kInnerCrcModuleId2;
    m[1].name = "ncrc-inner";
    m[1].noCrc = true;
    m[1].data = PatternBytes(100, 1);
    m[2].id = kInnerCrcModuleId1;
    m[2].name = "exact";
    m[2].data = PatternBytes(16, 1);  // length exactly 128: no inner CRC
    m[2].last = true;
    auto image = BuildImage(m, 2048);
    ModuleTable t;
    WalkModuleChain(image, t);
    image[static_cast<std::size_t>(t.modules[1].start + 128)] ^= 1;  // data changed: inner CRC stale
    // With length 128 there is no inner CRC. The bytes at start + 128 + 12 = start + 140 must stay
    // as they were after the fix-up.
    const auto exact_tail = std::vector<std::uint8_t>(image.begin() + t.modules[2].start + 140, image.begin() + t.modules[2].start + 144);
    EXPECT_EQ(FixModuleCrcs(t, image), 0);
    // A module marked NCRC keeps the marker in its CRC field instead of receiving a computed CRC.
    EXPECT_EQ(std::string(image.begin() + t.modules[1].start + 12, image.begin() + t.modules[1].start + 16), "NCRC");
    // The inner CRC is expected at start + length + 12, taken over 96 bytes from start + 128.
    const std::int64_t inner_at = t.modules[1].start + t.modules[1].length + 12;
    EXPECT_EQ(ReadBE32(image, inner_at),
              CalcCrc32(ByteView(image).subspan(static_cast<std::size_t>(t.modules[1].start + 128), 96)));
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + t.modules[2].start + 140, image.begin() + t.modules[2].start + 144),
              exact_tail);
}

TEST(Save, PictureSettingsBytes) {
    Fixture f;
    // Only the low byte of 0x101 reaches the mode byte; the dwell byte gets 5.
    StorePictureSettings(f.table, f.image, 0x101, 5);
    EXPECT_EQ(f.image[static_cast<std::size_t>(*f.table.ModeByte())], 0x01);
    EXPECT_EQ(f.image[static_cast<std::size_t>(*f.table.DwellByte())], 0x05);
}

TEST(SavedName, InsertsBeforeTheLastFourCodePageBytes) {
    struct Case {
        const char* name;
        const char* saved;
    };
    // "已修改" goes four bytes before the end ("fw.ab" → "f" + insert + "w.ab"). When the name is
    // shorter than that it goes first, and when the cut would split a character it moves earlier.
    for (const Case& c : std::vector<Case>{{"fw.bin", "fw已修改.bin"},
                                           {"image.bin", "image已修改.bin"},
                                           {"固件.bin", "固件已修改.bin"},
                                           {"fw.ab", "f已修改w.ab"},
                                           {"abc", "已修改abc"},
                                           {"a图bin", "a已修改图bin"},  // the cut would split 图
                                           {"图片", "已修改图片"}}) {
        EXPECT_EQ(SavedImageName(c.name), c.saved) << c.name;
    }
    // Both '/' and '\' separate components, and only the last one is kept.
    EXPECT_EQ(FileNamePart("../x.bin"), "x.bin");
    EXPECT_EQ(FileNamePart("C:\\dir\\fw.bin"), "fw.bin");
    // ".." gets a "_" prefix and an empty name becomes "_", so neither can name a parent or the
    // folder itself.
    EXPECT_EQ(FileNamePart(".."), "_..");
    EXPECT_EQ(FileNamePart(""), "_");
    // Long names are cut to 255 bytes.
    EXPECT_EQ(SafeFileName(std::string(300, 'a')).size(), 255u);
}

}  // namespace
}  // namespace zelmor
