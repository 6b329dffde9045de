// Edits that cannot brick an image: every edit is checked on a copy before it lands, the
// state is walked again from the bytes after it, and every save is verified.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "edit/image_state.h"
#include "fixtures/temp_dir.h"
#include "image/crc32_mpeg2.h"
#include "fixtures/image_builder.h"
#include "image/image_check.h"
#include "image/lzma_packing.h"
#include "image/module_crc.h"
#include "image/module_io.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;


// A linear congruential sequence; each byte takes bits 23 to 30 of the state. Here 8192 such bytes
// do not fit the packed slot, while 200000 pattern bytes do.
std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
    return out;
}

// bootloader, a plain module, a packed module, an inner-CRC module, a plain last module.
struct Opened {
    // The image bytes and the state walked from them; every edit below takes both, and the state
    // must describe these bytes.
    std::vector<std::uint8_t> image;
    ImageState state;

    // RewalkImage with WalkReason::Open fills the state from the bytes; the default constructor
    // builds the image from Specs.
    explicit Opened(std::vector<std::uint8_t> bytes) : image(std::move(bytes)) { RewalkImage(image, state, WalkReason::Open); }
    Opened() : Opened(Build()) {}

    // Room sets each slot's size: plain 4096, packed 8192, inner and tail 1024, the bootloader
    // 1024; only module 3 carries an inner-CRC id.
    static std::vector<ModuleSpec> Specs() {
        std::vector<ModuleSpec> m(5);
        m[0].name = "bootloader";
        m[0].data = PatternBytes(300, 3);
        m[0].room = 1024;
        m[1].name = "plain";
        m[1].data = PatternBytes(1000, 1);
        m[1].room = 4096;
        m[2].name = "packed";
        m[2].data = PatternBytes(6000, 2);
        m[2].pack = true;
        m[2].room = 8192;
        m[3].id = kInnerCrcModuleId1;
        m[3].name = "inner";
        m[3].data = PatternBytes(200, 4);
        m[3].room = 1024;
        m[4].name = "tail";
        m[4].data = PatternBytes(500, 5);
        m[4].room = 1024;
        m[4].last = true;
        return m;
    }
    static std::vector<std::uint8_t> Build() { return BuildImage(Specs()); }
    // Entry i of the walked table, indexed without a range check.
    const ModuleEntry& M(int i) const { return state.table.modules[static_cast<std::size_t>(i)]; }
    // Copies the whole slot, nextOffset bytes from the module start with the header included, in
    // the form an exported segment takes.
    std::vector<std::uint8_t> Segment(int i) const {
        return std::vector<std::uint8_t>(image.begin() + M(i).start, image.begin() + M(i).start + M(i).nextOffset);
    }
};

// A module's data region [start + 128, start + 16 + length) equals before and after.
bool SameModule(const std::vector<std::uint8_t>& a, const ModuleEntry& ma, const std::vector<std::uint8_t>& b,
                const ModuleEntry& mb) {
    // Bytes are compared from start + 16, so the id, length, nextOffset and stored CRC fields in
    // the first 16 header bytes are left out and a rewritten CRC still counts as the same module.
    return ma.start == mb.start && ma.length == mb.length && ma.nextOffset == mb.nextOffset &&
           std::equal(a.begin() + ma.start + 16, a.begin() + ma.start + 16 + ma.length, b.begin() + mb.start + 16);
}

TEST(SegmentImport, AForeignSegmentThatWouldMoveTheChainIsRefused) {
    // Segments exported from a slot of another size: the chain behind would move or be lost.
    Opened source;
    // Each segment would break slot 1 (4096 bytes): module 3's 1024-byte slot, nextOffset 2048, a
    // length of 4096 that fills the whole slot, and nextOffset 0, which would end the chain at
    // module 1.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> foreign = {
        {"smaller slot (inner, 1024 into plain's 4096)", source.Segment(3)},
        {"shorter nextOffset written into the same slot", [&] {
             auto s = source.Segment(1);
             (void)WriteBE32(s, kHeaderNextOffset, 2048);
             return s;
         }()},
        {"length running into the next module", [&] {
             auto s = source.Segment(1);
             (void)WriteBE32(s, kHeaderLengthOffset, 4096);
             return s;
         }()},
        {"a chain end (nextOffset 0) in the middle", [&] {
             auto s = source.Segment(1);
             (void)WriteBE32(s, kHeaderNextOffset, 0);
             return s;
         }()},
    };
    for (const auto& [what, segment] : foreign) {
        Opened f;
        const auto before = f.image;
        const auto table = f.state.table;
        // Each must be refused with DoesNotFit, and the image, the table's module count and the
        // edited ranges must be left as they were.
        const Status done = ImportSegmentChecked(f.image, f.state, 1, segment);
        ASSERT_FALSE(done) << what;
        EXPECT_EQ(done.error().code, ErrorCode::DoesNotFit) << what;
        // A next offset of another slot is named as such.
        if (*ReadBE32(segment, kHeaderNextOffset) != static_cast<std::uint32_t>(f.M(1).nextOffset)) {
            EXPECT_NE(done.error().message.find("下一模块偏移是 0x"), std::string::npos) << what << ": " << done.error().message;
        }
        EXPECT_EQ(f.image, before) << what;
        EXPECT_EQ(f.state.table.count, table.count) << what;
        EXPECT_TRUE(f.state.editedRanges.empty()) << what;
    }
    // A segment of the same slot size lands, and every other module stays where it was, intact.
    Opened f;
    const auto before = f.image;
    const auto table = f.state.table;
    auto segment = source.Segment(1);
    // Only the middle is changed; the first 200 bytes, header included, and the last 200 stay as
    // exported.
    std::fill(segment.begin() + 200, segment.end() - 200, 0x5A);
    ASSERT_TRUE(ImportSegmentChecked(f.image, f.state, 1, segment));
    // The segment lands byte for byte at module 1's start, and the other four modules keep their
    // positions and data.
    EXPECT_TRUE(std::equal(segment.begin(), segment.end(), f.image.begin() + f.M(1).start));
    for (int i : {0, 2, 3, 4}) EXPECT_TRUE(SameModule(before, table.modules[i], f.image, f.M(i))) << i;
    EXPECT_FALSE(f.state.editedRanges.empty());
}

TEST(SegmentImport, InnerCrcFollowsTheSavedBytesNotTheOpen) {
    TempDir dir;
    // The inner-CRC id brought by a segment into a plain slot: its inner CRC is written.
    {
        Opened f;
        auto segment = f.Segment(1);
        // The copied id turns slot 1 into an inner-CRC module once the table is walked again from
        // the imported bytes.
        std::copy(kInnerCrcModuleId2.begin(), kInnerCrcModuleId2.end(), segment.begin());
        ASSERT_TRUE(ImportSegmentChecked(f.image, f.state, 1, segment));
        EXPECT_EQ(f.M(1).id, kInnerCrcModuleId2);  // the table was walked again
        ASSERT_TRUE(SaveImageChecked(f.image, f.state, dir / "a.bin", {}, false));
        const auto saved = ReadFileBytes(dir / "a.bin");
        const std::int64_t start = f.M(1).start;
        const std::int64_t length = f.M(1).length;
        // The inner CRC covers length - 116 bytes from start + 128 and is stored right after them,
        // at start + length + 12.
        EXPECT_EQ(*ReadBE32(saved, start + length + 12),
                  CalcCrc32(ByteView(saved).subspan(static_cast<std::size_t>(start + 128), static_cast<std::size_t>(length - 116))));
    }
    // A plain segment in the inner-CRC slot keeps its last bytes; "NCRC" brought in stays.
    {
        Opened f;
        auto segment = f.Segment(3);
        // Id 01 00 00 00 makes the module plain, and "NCRC" is written into the stored CRC field
        // at offset 12.
        segment[0] = 0x01;
        segment[1] = segment[2] = segment[3] = 0x00;
        std::copy_n("NCRC", 4, segment.begin() + 12);
        ASSERT_TRUE(ImportSegmentChecked(f.image, f.state, 3, segment));
        EXPECT_TRUE(f.M(3).HasNoCrc());
        ASSERT_TRUE(SaveImageChecked(f.image, f.state, dir / "b.bin", {}, false));
        const auto saved = ReadFileBytes(dir / "b.bin");
        const std::int64_t start = f.M(3).start;
        // The saved slot equals the segment byte for byte: the save wrote no inner CRC and kept
        // "NCRC".
        EXPECT_TRUE(std::equal(segment.begin(), segment.end(), saved.begin() + start));
    }
}

TEST(PackedImport, TheRoomIsTheSlotAndWhatFitsExportsBack) {
    const std::string text = "20 bytes of text....";
    // Each of these, the empty file included, must fit packed slot 2 (room 8192) and unpack back
    // unchanged.
    const std::vector<std::vector<std::uint8_t>> fitting = {
        std::vector<std::uint8_t>(text.begin(), text.end()), Noise(4096, 7), PatternBytes(200000, 9), {}};
    TempDir dir;
    for (const auto& file : fitting) {
        Opened f;
        const auto table = f.state.table;
        const Status done = ImportModuleChecked(f.image, f.state, 2, file);
        ASSERT_TRUE(done) << file.size() << ": " << done.error().message;
        const auto back = ModuleData(f.state.table, 2, f.image);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, file) << file.size();
        // A newly built image stands for the original; Specs and BuildImage give the same bytes
        // each time.
        for (int i : {0, 1, 3, 4}) EXPECT_TRUE(SameModule(Opened().image, table.modules[i], f.image, f.M(i))) << i;
        ASSERT_TRUE(SaveImageChecked(f.image, f.state, dir / "p.bin", {}, false));
        ModuleTable saved;
        const auto bytes = ReadFileBytes(dir / "p.bin");
        // Walked again from the file on disk, so the packed data is read back from what the save
        // wrote.
        WalkModuleChain(bytes, saved);
        EXPECT_EQ(*ModuleData(saved, 2, bytes), file);
    }
    // More than the slot takes is refused, the image unchanged.
    Opened f;
    const auto before = f.image;
    // 8192 noise bytes exceed the slot once packed; the refusal leaves every byte as it was.
    ASSERT_FALSE(ImportModuleChecked(f.image, f.state, 2, Noise(8192, 3)));
    EXPECT_EQ(f.image, before);
}

TEST(PackedImport, AnInnerCrcModuleKeepsItsStreamWhole) {
    // Module 3 keeps its inner-CRC id but is packed here, in a 4096-byte slot.
    auto specs = Opened::Specs();
    specs[3].data = PatternBytes(3000, 4);
    specs[3].pack = true;
    specs[3].room = 4096;
    Opened f(BuildImage(specs));
    ASSERT_TRUE(f.M(3).packed);
    TempDir dir;
    const auto file = Noise(1000, 11);
    ASSERT_TRUE(ImportModuleChecked(f.image, f.state, 3, file));
    ASSERT_TRUE(SaveImageChecked(f.image, f.state, dir / "i.bin", {}, false));
    const auto bytes = ReadFileBytes(dir / "i.bin");
    ModuleTable saved;
    WalkModuleChain(bytes, saved);
    EXPECT_EQ(*ModuleData(saved, 3, bytes), file);
    // An empty problem list means the packed stream read from the saved file is intact after the
    // inner CRC was written.
    EXPECT_TRUE(PackedStreamProblem(bytes, saved, 3).empty());
}

TEST(Damage, ChainAndStreamDamageIsNamedAndRefusedBySave) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, const ModuleTable&)> damage;
        std::string expected;  // part of the message
    };
    const std::vector<Case> cases = {
        {"truncated image", [](auto& b, const ModuleTable& t) { b.resize(static_cast<std::size_t>(t.modules[4].start + 300)); },
         "\"tail\""},
        {"next offset past the end", [](auto& b, const ModuleTable& t) { (void)WriteBE32(b, t.modules[2].start + 8, 0x7FFFFF00); },
         "\"packed\""},
        {"length past the end", [](auto& b, const ModuleTable& t) { (void)WriteBE32(b, t.modules[1].start + 4, 0x00FFFFFF); },
         "\"plain\""},
        {"broken packed stream", [](auto& b, const ModuleTable& t) {
             // Zeroes 200 bytes starting 20 bytes into the packed data, breaking the stream but
             // leaving the chain.
             std::fill_n(b.begin() + t.modules[2].start + 128 + 20, 200, 0x00);
         }, "\"packed\""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Opened clean;
        auto bytes = clean.image;
        c.damage(bytes, clean.state.table);
        // Opened from the damaged bytes, so the state describes the damage rather than the clean
        // image.
        Opened f(bytes);
        const auto problems = FindDamage(f.image, f.state.table, true);
        ASSERT_FALSE(problems.empty()) << c.what;
        EXPECT_NE(problems.front().find(c.expected), std::string::npos) << c.what << ": " << problems.front();
        // With the last argument false a damaged image is refused and no file is written; with
        // true the save goes ahead and its result still lists the damage.
        const auto refused = SaveImageChecked(f.image, f.state, dir / "out.bin", {}, false);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_NE(refused.error().message.find(c.expected), std::string::npos) << refused.error().message;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin")) << c.what;
        const auto saved = SaveImageChecked(f.image, f.state, dir / "out.bin", {}, true);
        ASSERT_TRUE(saved) << c.what << ": " << saved.error().message;
        EXPECT_FALSE(saved->damage.empty());
        std::filesystem::remove(dir / "out.bin");
    }
    // A wrong CRC is no damage: the save repairs it.
    Opened f;
    // Flips one bit of module 1's stored CRC field at offset 12; Restore walks the state again
    // from the changed bytes.
    f.image[static_cast<std::size_t>(f.M(1).start + 12)] ^= 1;
    RewalkImage(f.image, f.state, WalkReason::Restore);
    EXPECT_TRUE(FindDamage(f.image, f.state.table, true).empty());
    EXPECT_TRUE(SaveImageChecked(f.image, f.state, dir / "crc.bin", {}, false));
}

TEST(Edits, TheStateIsWalkedAgainAndEditedModulesAreMarked) {
    Opened f;
    EXPECT_TRUE(f.state.editedRanges.empty());
    auto segment = f.Segment(1);
    // "NCRC" in the stored CRC field and one flipped data byte at 200.
    std::copy_n("NCRC", 4, segment.begin() + 12);
    segment[200] ^= 0xFF;
    ASSERT_TRUE(ImportSegmentChecked(f.image, f.state, 1, segment));
    EXPECT_TRUE(f.M(1).HasNoCrc());  // the stored crc field of the bytes, not of the open
    // A fresh import leaves module 4 with a bad CRC until the save, and marks only module 4 as
    // edited.
    ASSERT_TRUE(ImportModuleChecked(f.image, f.state, 4, PatternBytes(300, 9)));
    EXPECT_TRUE(f.M(4).crcBad);
    EXPECT_TRUE(f.state.ModuleEdited(4));
    EXPECT_FALSE(f.state.ModuleEdited(3));
    EXPECT_FALSE(f.state.editedRanges.empty());
    TempDir dir;
    // The save clears the edited ranges and the table then shows module 4's CRC as correct.
    ASSERT_TRUE(SaveImageChecked(f.image, f.state, dir / "s.bin", {}, false));
    EXPECT_TRUE(f.state.editedRanges.empty());
    EXPECT_FALSE(f.M(4).crcBad);
}

// The writer's own check (the temporary file removed when the read-back fails) is tested
// with the writer; here the save's check: an import the written image no longer holds.
TEST(Save, AWrittenFileThatFailsItsCheckIsRemoved) {
    TempDir dir;
    Opened f;
    ASSERT_TRUE(ImportModuleChecked(f.image, f.state, 1, PatternBytes(800, 6)));
    // The recorded import bytes are replaced with a copy that differs in one bit, so the written
    // image no longer holds what the state says was imported and the save's check fails.
    auto changed = *f.state.imports.front().bytes;
    changed[10] ^= 1;
    f.state.imports.front().bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(changed));
    const auto saved = SaveImageChecked(f.image, f.state, dir / "x.bin", {}, false);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
    // The directory must be empty: neither the target nor any temporary file remains.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PictureImport, ADamagedChainOrAnAmbiguousPictureModuleIsRefused) {
    auto specs = Opened::Specs();
    // Module 1 carries the picture id; the image is built once and changed per case.
    specs[1].id = kPictureModuleId;
    specs[1].name = "picture";
    specs[2].name = "after-the-picture";
    const auto sound = BuildImage(specs);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, const ModuleTable&)> change;
    };
    const std::vector<Case> cases = {
        {"picture nextOffset past the image", [](auto& b, const ModuleTable& t) { (void)WriteBE32(b, t.modules[1].start + 8, 0x01000000); }},
        {"picture nextOffset one bit off", [](auto& b, const ModuleTable& t) {
             (void)WriteBE32(b, t.modules[1].start + 8, static_cast<std::uint32_t>(t.modules[1].nextOffset) ^ 0x10);
         }},
        {"picture id also on a packed module", [](auto& b, const ModuleTable& t) {
             std::copy(kPictureModuleId.begin(), kPictureModuleId.end(), b.begin() + t.modules[2].start);
         }},
    };
    for (const Case& c : cases) {
        ModuleTable t;
        // Walked from the clean bytes, so each change can find module offsets before the bytes are
        // altered.
        WalkModuleChain(sound, t);
        auto bytes = sound;
        c.change(bytes, t);
        Opened f(bytes);
        const auto before = f.image;
        // 3000 pattern bytes at size 352 × 288 must be refused for each change, and the image left
        // unchanged.
        const auto outcome = ImportPictureChecked(f.image, f.state, PatternBytes(3000, 1), {352, 288});
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_EQ(f.image, before) << c.what;
    }
}

}  // namespace
}  // namespace zelmor
