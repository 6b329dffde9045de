// Every output file name the program derives from image bytes or typed text stays a
// single entry of its folder, whatever the name: separators, "..", control characters,
// an empty name, a name of 255 bytes. Each name is also written, so a name that the file
// system would refuse (too long, temporary name included) fails the test too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "common/file_io.h"
#include "common/file_name.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "font/character_list.h"
#include "font/font_generator.h"
#include "image/module_io.h"

namespace zelmor::testing {
namespace {

namespace fs = std::filesystem;

struct HostileName {
    const char* label;
    std::string text;
};

std::vector<HostileName> HostileNames() {
    std::string hanzi255;
    while (hanzi255.size() < 255) hanzi255 += "字";  // 85 three-byte characters
    return {
        {"slash", "a/b"},
        {"leading slash", "/etc/passwd"},
        {"backslash", "a\\b"},
        {"dot dot", ".."},
        {"dot", "."},
        {"dots", "..."},
        {"climb", "../../escape"},
        {"windows climb", "..\\..\\escape"},
        {"control characters", std::string("a\x01" "b\n\tc\x7F", 7)},
        {"zero byte", std::string("ab\0cd", 5)},
        {"empty", ""},
        {"255 ascii bytes", std::string(255, 'n')},
        {"255 bytes of hanzi", hanzi255},
        {"256 bytes", std::string(256, 'm')},
    };
}

// The derived path names exactly one new entry directly inside `folder`.
void ExpectInside(const fs::path& folder, const fs::path& path, const std::string& label) {
    EXPECT_EQ(path.parent_path(), folder) << label;
    const std::string name = path.filename().string();
    EXPECT_FALSE(name.empty()) << label;
    EXPECT_NE(name, ".") << label;
    EXPECT_NE(name, "..") << label;
    EXPECT_EQ(name.find('/'), std::string::npos) << label;
    EXPECT_LE(name.size(), kMaxFileNameBytes) << label;
    EXPECT_TRUE(fs::is_regular_file(path)) << label << ": " << path;
}

// The folder holds exactly what was written into it, and its parent nothing but it.
void ExpectOnlyEntries(const fs::path& root, const fs::path& folder, std::size_t count, const std::string& label) {
    std::size_t inside = 0, beside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++inside;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) beside += entry.path().parent_path() != folder;
    EXPECT_EQ(inside, count) << label;
    EXPECT_EQ(beside, 1u) << label << ": only the folder itself lies outside it";
}

// A module carrying `name` (its 15 stored bytes, code page 936 as the image holds them).
std::vector<std::uint8_t> ImageWithModuleName(const std::string& name) {
    ModuleSpec boot;
    boot.name = "bootloader";
    boot.data.assign(200, 0x11);
    ModuleSpec named;
    named.id = {0x01, 0x01, 0x00, 0x00};
    const auto bytes = Utf8ToCp936(name);
    named.name.assign(bytes.begin(), bytes.end());
    named.data.assign(300, 0x22);
    named.last = true;
    return BuildImage({boot, named});
}

TEST(HostileNames, ModuleFilesFromImageBytes) {
    for (const HostileName& h : HostileNames()) {
        TempDir root;
        const fs::path folder = root / "out";
        fs::create_directory(folder);
        const auto image = ImageWithModuleName(h.text);
        ModuleTable table;
        WalkModuleChain(image, table);
        ASSERT_EQ(table.count, 2) << h.label;
        auto data = ExportModule(table, 1, image, folder);
        ASSERT_TRUE(data) << h.label << ": " << data.error().message;
        ExpectInside(folder, *data, h.label);
        auto segment = ExportSegment(table, 1, image, folder);
        ASSERT_TRUE(segment) << h.label;
        ExpectInside(folder, *segment, h.label);
        ExpectOnlyEntries(root.path(), folder, 1, h.label);
    }
}

TEST(HostileNames, SavedImageNameFromTypedText) {
    for (const HostileName& h : HostileNames()) {
        TempDir root;
        const fs::path folder = root / "out";
        fs::create_directory(folder);
        // The window names the copy from the file-name part of its typed name box.
        const fs::path path = folder / fs::u8path(SavedImageName(FileNamePart(h.text)));
        ASSERT_TRUE(WriteFileAtomic(path, std::vector<std::uint8_t>(64, 0x33))) << h.label << ": " << path;
        ExpectInside(folder, path, h.label);
        EXPECT_NE(path.filename().string().find("已修改"), std::string::npos) << h.label;
        ExpectOnlyEntries(root.path(), folder, 1, h.label);
    }
}

TEST(HostileNames, FontLibraryFilesFromFaceNames) {
    for (const HostileName& h : HostileNames()) {
        for (const char* suffix : {kStandardLibrarySuffix, kSmallLibrarySuffix}) {
            TempDir root;
            const fs::path folder = root / "out";
            fs::create_directory(folder);
            const fs::path path = LibraryFilePath(folder, h.text, suffix);
            ASSERT_TRUE(WriteFileAtomic(path, std::vector<std::uint8_t>(72, 0x44))) << h.label << ": " << path;
            ExpectInside(folder, path, h.label);
            ExpectOnlyEntries(root.path(), folder, 1, h.label);
        }
    }
}

TEST(HostileNames, CharacterListFiles) {
    TempDir root;
    const fs::path folder = root / "out";
    fs::create_directory(folder);
    const std::vector<std::uint8_t> text{0xFF, 0xFE, 0x2D, 0x4E, 0x87, 0x65};  // FF FE 中文
    WriteFileBytes(root / "text.txt", text);
    auto list = DeduplicateCharacterList(root / "text.txt", folder);
    ASSERT_TRUE(list);
    ExpectInside(folder, list->path, "de-duplicated list");
    EXPECT_EQ(list->count, 2u);
    fs::remove(root / "text.txt");
    ExpectOnlyEntries(root.path(), folder, 1, "de-duplicated list");
}

}  // namespace
}  // namespace zelmor::testing
