// The picture module's figures, the module moves that make its room, and the import
// that fits a picture into it. After every move the chain is walked again from the
// bytes, so the table the moves kept is checked against what the image now says.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/bmp.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "image/module_crc.h"
#include "picture/picture_module.h"
#include "picture/picture_room.h"

namespace zelmor {
namespace {

using testing::BuildPictureImage;
using testing::PictureImageSpec;

// A built image paired with the table one walk of its chain produced. The moves update both, so
// they are kept together.
struct Opened {
    std::vector<std::uint8_t> image;
    ModuleTable table;
};

// Builds the image from the spec and walks its chain once, so the table starts out matching the
// bytes.
Opened Open(const PictureImageSpec& spec) {
    Opened o{BuildPictureImage(spec), {}};
    WalkModuleChain(o.image, o.table);
    return o;
}

// Module i of the table, with the cast the vector index needs.
const ModuleEntry& M(const ModuleTable& t, int i) { return t.modules[static_cast<std::size_t>(i)]; }

// Copies count bytes starting at from; the caller keeps the range inside the image.
std::vector<std::uint8_t> Bytes(const std::vector<std::uint8_t>& image, std::int64_t from, std::int64_t count) {
    return {image.begin() + from, image.begin() + from + count};
}

bool AllZero(const std::vector<std::uint8_t>& image, std::int64_t from, std::int64_t count) {
    return std::all_of(image.begin() + from, image.begin() + from + count, [](std::uint8_t b) { return b == 0; });
}

// The table the moves kept against a fresh walk of the moved image.
void ExpectTableMatchesWalk(const std::vector<std::uint8_t>& image, const ModuleTable& kept, bool settingsKept = true) {
    // Walks the moved bytes afresh and compares each module's start and nextOffset with the kept
    // table, then the picture, room and main code positions.
    ModuleTable walked;
    WalkModuleChain(image, walked);
    ASSERT_EQ(walked.count, kept.count);
    for (int i = 0; i < walked.count; ++i) {
        EXPECT_EQ(M(walked, i).start, M(kept, i).start) << i;
        EXPECT_EQ(M(walked, i).nextOffset, M(kept, i).nextOffset) << i;
    }
    EXPECT_EQ(walked.Picture(), kept.Picture());
    EXPECT_EQ(walked.PictureRoom(), kept.PictureRoom());
    EXPECT_EQ(walked.MainCode(), kept.MainCode());
    // Mode and dwell are skipped when a move has left the settings module too small for a walk to
    // count it.
    if (!settingsKept) return;
    EXPECT_EQ(walked.ModeByte(), kept.ModeByte());
    EXPECT_EQ(walked.DwellByte(), kept.DwellByte());
}

// Gradients in red and green and an 8-pixel checkerboard in blue give the encoder real detail to
// compress.
std::vector<std::uint8_t> PictureFile(std::int32_t width = 96, std::int32_t height = 64) {
    return testing::MakeBmpFile(width, height, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(255 - y * 3),
                            static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 200 : 40)};
    });
}

// The gain is the zero run less 16 kept bytes, rounded down to a multiple of 128. 143 zeros leave
// 127 and give 0, 144 leave 128 and give 128, 272 leave 256 and give 256.
TEST(PictureRoomGains, ZeroRunKeepsSixteenBytesAndTakesWholeSteps) {
    const struct {
        int zeros;
        std::int32_t gain;
    } cases[] = {{0, 0}, {15, 0}, {16, 0}, {143, 0}, {144, 128}, {271, 128}, {272, 256}, {300, 256}};
    for (const auto& c : cases) {
        PictureImageSpec spec;
        spec.bootZeros = c.zeros;
        const Opened o = Open(spec);
        EXPECT_EQ(ZeroRunGain(o.image, o.table), c.gain) << c.zeros;
    }
}

// The same bytes give 256 with the full table and 0 once the table counts a single module.
TEST(PictureRoomGains, ZeroRunNeedsTwoModules) {
    const Opened o = Open({});
    ModuleTable alone = o.table;
    alone.count = 1;
    EXPECT_EQ(ZeroRunGain(o.image, alone), 0);
    EXPECT_EQ(ZeroRunGain(o.image, o.table), 256);
}

// One free byte stays and the rest rounds down to whole 128s. 129 free gives 128; 801 leaves 800,
// which rounds to 768; 929 leaves 928, which rounds to 896.
TEST(PictureRoomGains, NextModuleKeepsOneFreeByte) {
    const struct {
        int free;
        std::int32_t gain;
    } cases[] = {{0, 0}, {128, 0}, {129, 128}, {801, 768}, {929, 896}};
    for (const auto& c : cases) {
        PictureImageSpec spec;
        spec.nextFree = c.free;
        const Opened o = Open(spec);
        EXPECT_EQ(NextModuleGain(o.table), c.gain) << c.free;
    }
}

TEST(PictureRoomGains, LastModuleAfterThePictureGivesANegativeGain) {
    // The module after the picture ends the chain: its nextOffset 0 is less than its content.
    PictureImageSpec spec;
    const Opened o = Open(spec);
    ModuleTable table = o.table;
    table.modules[3].nextOffset = 0;  // as the last module of a chain holds it
    // The expected value is -(1129 / 128) * 128, which is -1024.
    EXPECT_EQ(NextModuleGain(table), -(1000 + 112 + 16 + 1) / 128 * 128);
    // The negative gain is counted, so the maximum space falls below the room plus the zero-run
    // gain.
    EXPECT_LT(MaxPictureSpace(o.image, table), o.table.PictureRoom() + ZeroRunGain(o.image, o.table));
}

// With the picture at index 3 the next module never counts, however much free room it has. 300
// zeros still give 256.
TEST(PictureRoomGains, IndexThreeOrLaterGetsOnlyTheZeroRunAnnounced) {
    PictureImageSpec spec;
    spec.pictureIndex = 3;
    spec.bootZeros = 300;
    spec.nextFree = 5000;
    const Opened o = Open(spec);
    ASSERT_EQ(o.table.PictureIndex(), 3);
    EXPECT_EQ(NextModuleGain(o.table), 0);
    EXPECT_EQ(MaxPictureSpace(o.image, o.table), o.table.PictureRoom() + 256);
}

TEST(PictureRoomGains, MaxSpaceAddsBothGains) {
    PictureImageSpec spec;
    spec.bootZeros = 300;
    spec.nextFree = 929;
    const Opened o = Open(spec);
    // This is the default room less the 128 bytes before the stream, plus 256 from 300 zeros and
    // 896 from 929 free bytes.
    EXPECT_EQ(MaxPictureSpace(o.image, o.table), 0x2000 - 128 + 256 + 896);
}

// Up to 20000, negative space included, proposes 352 x 288. From 20001 to 25999 it proposes 640 x
// 480, and from 26000 it proposes 720 x 576.
TEST(ProposedSize, FollowsTheTwoThresholds) {
    const struct {
        std::int32_t space, width, height;
    } cases[] = {{-5, 352, 288},    {20000, 352, 288}, {20001, 640, 480},
                 {25999, 640, 480}, {26000, 720, 576}, {900000, 720, 576}};
    for (const auto& c : cases) {
        const PictureDimensions size = ProposedPictureSize(c.space);
        EXPECT_EQ(size.width, c.width) << c.space;
        EXPECT_EQ(size.height, c.height) << c.space;
    }
}

TEST(PictureInfo, SizeComesFromTheSequenceHeader) {
    // After the 00 00 01 B3 start code, the next three bytes hold two 12-bit fields: 0x2D0 is 720
    // wide and 0x240 is 576 high.
    std::vector<std::uint8_t> stream = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x13};
    // Padding to 400 bytes shows that pictureSize reports the whole stream's length, not just the
    // header's.
    stream.resize(400, 0x00);
    PictureImageSpec spec;
    spec.stream = stream;
    const Opened o = Open(spec);
    const auto size = PictureHeaderSize(o.image, o.table);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 720);
    EXPECT_EQ(size->height, 576);
    // No picture follows the header: the page says so instead of showing anything.
    const auto info = ReadPictureInfo(o.image, o.table, true);
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->decoded);
    EXPECT_TRUE(info->picture.pixels.empty());
    EXPECT_EQ(info->module.pictureWidth, 720);
    EXPECT_EQ(info->module.pictureSize, 400);
}

TEST(PictureInfo, DecodesOverTheWholeRoomAtTheDecodersWidth) {
    PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(72, 40);  // 72 is not a multiple of 16
    const Opened o = Open(spec);
    const auto info = ReadPictureInfo(o.image, o.table, true);
    ASSERT_TRUE(info.has_value());
    ASSERT_TRUE(info->decoded);
    // The module figures give the width rounded up to a multiple of 16, so 72 becomes 80.
    EXPECT_EQ(info->module.pictureWidth, 80);
    EXPECT_EQ(info->module.pictureHeight, 40);
    // The figures and the shown picture give the decoder's width; the TV view's has its own,
    // the same pixels without the decoder's columns.
    EXPECT_EQ(info->decodedPicture.width, 80);
    EXPECT_EQ(info->picture.width, 72);
    EXPECT_EQ(info->picture.height, 40);
    for (std::int32_t y = 0; y < 40; ++y)
        EXPECT_TRUE(std::equal(info->picture.Row(y), info->picture.Row(y) + 3 * 72, info->decodedPicture.Row(y))) << y;
    EXPECT_EQ(info->mode, 1);
    EXPECT_EQ(info->dwell, 9);
    // The JSON reports the header's width, 72, not the decoder's 80. With the default spec the
    // zero-run gain is 256 and the next-module gain 128, and both are added to the room less 128.
    EXPECT_EQ(PictureModuleJson(o.image, o.table),
              Json::parse("{\"pictureSize\": " + std::to_string(spec.stream.size()) +
                  ", \"pictureWidth\": 72, \"pictureHeight\": 40, \"zeroRunGain\": 256, \"nextModuleGain\": 128, "
                  "\"maxPictureSpace\": " + std::to_string(0x2000 - 128 + 256 + 128) + ", \"mode\": 1, \"dwell\": 9}"));
}

// Without a picture holder there is no info and the JSON is null. A picture module that ends the
// chain has a room of -128 and no room bytes, yet info is still returned, undecoded.
TEST(PictureInfo, NoPictureModuleAndALastPictureModule) {
    std::vector<std::uint8_t> image = BuildPictureImage({});
    ModuleTable table;
    WalkModuleChain(image, table);
    table.holders[static_cast<std::size_t>(TablePosition::Picture)] = -1;
    EXPECT_FALSE(ReadPictureInfo(image, table, true).has_value());
    EXPECT_EQ(PictureModuleJson(image, table), nullptr);

    PictureImageSpec spec;
    spec.pictureLast = true;
    const Opened o = Open(spec);
    EXPECT_EQ(o.table.PictureRoom(), -128);
    EXPECT_TRUE(PictureRoomBytes(o.image, o.table).empty());
    const auto info = ReadPictureInfo(o.image, o.table, true);
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->decoded);
}

TEST(MakePictureRoom, ZeroRunMovesModulesOneAndTwoTowardsTheStart) {
    PictureImageSpec spec;
    spec.bootZeros = 300;
    spec.pictureIndex = 2;
    spec.nextFree = 200;  // gain 128: not taken
    Opened o = Open(spec);
    const ModuleTable before = o.table;
    const auto module1 = Bytes(o.image, M(before, 1).start, M(before, 1).nextOffset);
    const auto picture = Bytes(o.image, M(before, 2).start + 16, M(before, 2).length);

    // 300 zeros give 256, so modules 1 and 2 move 256 bytes towards the start. Module 0's
    // nextOffset shrinks and the picture's grows by that amount, module 3 stays put, and the 256
    // bytes before it become zeros.
    const PictureRoomMoves moves = MakePictureRoom(o.image, o.table);
    EXPECT_EQ(moves.zeroRunMoved, 256);
    EXPECT_EQ(moves.nextModuleMoved, 0);
    EXPECT_EQ(M(o.table, 0).nextOffset, M(before, 0).nextOffset - 256);
    EXPECT_EQ(M(o.table, 1).start, M(before, 1).start - 256);
    EXPECT_EQ(M(o.table, 1).nextOffset, M(before, 1).nextOffset);
    EXPECT_EQ(M(o.table, 2).start, M(before, 2).start - 256);
    EXPECT_EQ(M(o.table, 2).nextOffset, M(before, 2).nextOffset + 256);
    EXPECT_EQ(M(o.table, 3).start, M(before, 3).start);
    EXPECT_EQ(*o.table.MainCode(), *before.MainCode() - 256);
    EXPECT_EQ(*o.table.Picture(), *before.Picture() - 256);
    EXPECT_EQ(o.table.PictureRoom(), before.PictureRoom() + 256);
    EXPECT_EQ(Bytes(o.image, M(o.table, 1).start, M(o.table, 1).nextOffset), module1);
    EXPECT_EQ(Bytes(o.image, M(o.table, 2).start + 16, M(before, 2).length), picture);
    EXPECT_TRUE(AllZero(o.image, M(o.table, 3).start - 256, 256));
    // The boot loader keeps 44 of its 300 zero bytes.
    EXPECT_TRUE(AllZero(o.image, M(o.table, 1).start - 44, 44));
    // The byte before the kept zeros is not zero, so exactly 300 - 256 = 44 remain.
    EXPECT_NE(o.image[static_cast<std::size_t>(M(o.table, 1).start - 45)], 0);
    ExpectTableMatchesWalk(o.image, o.table);
    // 44 zeros leave 28 after the kept 16, under 128, so a second pass would gain nothing.
    EXPECT_EQ(ZeroRunGain(o.image, o.table), 0);
}

// 801 free bytes give 768, not above 800, so nothing moves. 929 give 896, and module 3 shifts 896
// bytes towards the end: the picture's nextOffset grows and module 3's shrinks by that amount, and
// the bytes it left become zeros.
TEST(MakePictureRoom, NextModuleMovesOnlyAbove800) {
    for (const int free : {801, 929}) {
        PictureImageSpec spec;
        spec.bootZeros = 100;  // no zero-run gain
        spec.nextFree = free;
        Opened o = Open(spec);
        const ModuleTable before = o.table;
        // The header from its crc field on, and the data (nextOffset changes).
        const auto next = Bytes(o.image, M(before, 3).start + 12, M(before, 3).length + 4);
        const std::vector<std::uint8_t> original = o.image;

        const PictureRoomMoves moves = MakePictureRoom(o.image, o.table);
        EXPECT_EQ(moves.zeroRunMoved, 0);
        if (free == 801) {
            EXPECT_EQ(moves.nextModuleMoved, 0);
            EXPECT_EQ(o.image, original);
            continue;
        }
        EXPECT_EQ(moves.nextModuleMoved, 896);
        EXPECT_EQ(M(o.table, 2).nextOffset, M(before, 2).nextOffset + 896);
        EXPECT_EQ(M(o.table, 3).start, M(before, 3).start + 896);
        EXPECT_EQ(M(o.table, 3).nextOffset, M(before, 3).nextOffset - 896);
        EXPECT_EQ(Bytes(o.image, M(o.table, 3).start + 12, M(before, 3).length + 4), next);
        EXPECT_TRUE(AllZero(o.image, M(before, 3).start, 896));
        EXPECT_EQ(o.table.PictureRoom(), before.PictureRoom() + 896);
        ExpectTableMatchesWalk(o.image, o.table);
        // What follows the moved module is untouched, and one free byte is left in its room.
        EXPECT_EQ(NextModuleGain(o.table), 0);
        // Everything from module 4 on keeps its offset and its content.
        const std::int64_t rest = static_cast<std::int64_t>(original.size()) - M(before, 4).start;
        EXPECT_EQ(Bytes(o.image, M(o.table, 4).start, rest), Bytes(original, M(before, 4).start, rest));
    }
}

// 272 zeros give 256 at the boot loader. 3000 free bytes give 2999 rounded down to 2944 at the
// settings module, whose mode and dwell bytes move with it and keep the values 1 and 9.
TEST(MakePictureRoom, BothStagesMoveTheSettingsBytesAlong) {
    PictureImageSpec spec;
    spec.bootZeros = 272;
    spec.pictureIndex = 1;
    spec.nextIsSettings = true;
    spec.nextFree = 3000;
    Opened o = Open(spec);
    const ModuleTable before = o.table;
    ASSERT_TRUE(before.ModeByte().has_value());
    ASSERT_EQ(*before.ModeByte(), M(before, 2).start + 172);
    const PictureRoomMoves moves = MakePictureRoom(o.image, o.table);
    EXPECT_EQ(moves.zeroRunMoved, 256);
    EXPECT_EQ(moves.nextModuleMoved, (3000 - 1) / 128 * 128);
    EXPECT_EQ(*o.table.ModeByte(), *before.ModeByte() + moves.nextModuleMoved);
    EXPECT_EQ(o.image[static_cast<std::size_t>(*o.table.ModeByte())], 1);
    EXPECT_EQ(o.image[static_cast<std::size_t>(*o.table.DwellByte())], 9);
    // The moved settings module's room is now 1536 bytes or less: the table keeps its
    // bytes for this image, but a walk of the moved image no longer counts them.
    ExpectTableMatchesWalk(o.image, o.table, false);
    ModuleTable walked;
    WalkModuleChain(o.image, walked);
    EXPECT_LE(M(walked, 2).nextOffset, 1536);
    EXPECT_FALSE(walked.ModeByte().has_value());
}

// At index 3, even 1000 zeros and 5000 free bytes move nothing. At index 2 the first call takes
// both gains, and a second call finds none left and changes no byte.
TEST(MakePictureRoom, NothingMovesAtIndexThreeOrLaterNorTheSecondTime) {
    PictureImageSpec spec;
    spec.pictureIndex = 3;
    spec.bootZeros = 1000;
    spec.nextFree = 5000;
    Opened late = Open(spec);
    const std::vector<std::uint8_t> original = late.image;
    const PictureRoomMoves none = MakePictureRoom(late.image, late.table);
    EXPECT_EQ(none.zeroRunMoved + none.nextModuleMoved, 0);
    EXPECT_EQ(late.image, original);

    spec.pictureIndex = 2;
    Opened o = Open(spec);
    const PictureRoomMoves first = MakePictureRoom(o.image, o.table);
    EXPECT_GT(first.zeroRunMoved, 0);
    EXPECT_GT(first.nextModuleMoved, 800);
    const std::vector<std::uint8_t> moved = o.image;
    const PictureRoomMoves second = MakePictureRoom(o.image, o.table);
    EXPECT_EQ(second.zeroRunMoved + second.nextModuleMoved, 0);
    EXPECT_EQ(o.image, moved);
}

// The move goes by the length field in the image, not by the table. The extra 1500 data bytes come
// out of the 3000 free, 1499 rounds down to 1408 moved, and all 2500 bytes arrive intact.
TEST(MakePictureRoom, DataImportedIntoTheNextModuleSinceTheOpenMovesWhole) {
    PictureImageSpec spec;
    spec.bootZeros = 0;
    spec.nextData = 1000;
    spec.nextFree = 3000;
    Opened o = Open(spec);
    // An import has grown the next module's data to 2500 bytes; the table still says 1000.
    const std::int64_t start = M(o.table, 3).start;
    const auto grown = testing::NonZeroPattern(2500, 42);
    // The module's data begins 128 bytes after its start.
    std::copy(grown.begin(), grown.end(), o.image.begin() + start + 128);
    // The length field holds the data length plus 112, the same rule the import test checks for
    // the picture.
    ASSERT_TRUE(WriteBE32(o.image, start + 4, 2500 + 112));
    const PictureRoomMoves moves = MakePictureRoom(o.image, o.table);
    EXPECT_EQ(moves.nextModuleMoved, (3000 - 1500 - 1) / 128 * 128);
    EXPECT_EQ(Bytes(o.image, M(o.table, 3).start + 128, 2500), grown);
    ExpectTableMatchesWalk(o.image, o.table);
}

// The budget is the 0x8000 room plus both gains, less the 128 bytes before the stream. The length
// field becomes the stream length plus 112, and zeros overwrite the old 0x77 bytes from the
// stream's end up to the budget.
TEST(ImportPicture, SuccessWritesTheStreamLengthFieldAndZeroFill) {
    PictureImageSpec spec;
    spec.bootZeros = 300;
    spec.nextFree = 929;
    spec.pictureRoom = 0x8000;
    spec.stream.assign(3000, 0x77);  // old content that the zero fill must clear
    Opened o = Open(spec);
    const auto outcome = ImportPicture(o.image, o.table, PictureFile(), {96, 64});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    ASSERT_TRUE(outcome->replaced);
    EXPECT_EQ(outcome->moves.zeroRunMoved, 256);
    EXPECT_EQ(outcome->moves.nextModuleMoved, 896);
    EXPECT_EQ(outcome->budget, 0x8000 + 256 + 896 - 128);
    EXPECT_EQ(outcome->fit.attempts, 1);  // a small picture fits at the first rate
    EXPECT_EQ(outcome->fit.rate, 100000000);
    const ModuleEntry& p = M(o.table, 2);
    // The table's length tracks the new room, 16 less than nextOffset.
    EXPECT_EQ(p.length, p.nextOffset - 16);
    const std::int32_t r = outcome->fit.bytes;
    EXPECT_EQ(*ReadBE32(o.image, p.start + 4), static_cast<std::uint32_t>(r + 112));
    EXPECT_TRUE(AllZero(o.image, p.start + 128 + r, outcome->budget - r));

    // The stream decodes, independently, at the requested size; the save's CRC fix
    // then leaves every module verified.
    const auto decoded = testing::DecodeWithLibavcodec(Bytes(o.image, p.start + 128, r));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 96);
    EXPECT_EQ(decoded.height, 64);
    EXPECT_EQ(FixModuleCrcs(o.table, o.image), 0);
    ModuleTable reopened;
    WalkModuleChain(o.image, reopened);
    // After the CRC fix, a fresh walk finds every module's CRC good and the picture decodable.
    for (int i = 0; i < reopened.count; ++i) EXPECT_FALSE(M(reopened, i).crcBad) << i;
    const auto info = ReadPictureInfo(o.image, reopened, true);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->decoded);
    EXPECT_EQ(info->module.pictureSize, r);
}

// At index 3 nothing moves, so a room of budget + 128 gives exactly that budget. Below 25000, a
// 720-wide request is replaced by 352 x 288; from 25000, the requested 720 x 32 is kept.
TEST(ImportPicture, Width720FollowsTheBudgetOf25000) {
    for (const std::int32_t budget : {24999, 25000}) {
        PictureImageSpec spec;
        spec.pictureIndex = 3;  // nothing moves: the budget is the room less 128
        spec.pictureRoom = budget + 128;
        Opened o = Open(spec);
        const auto outcome = ImportPicture(o.image, o.table, PictureFile(), {720, 32});
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
        EXPECT_EQ(outcome->budget, budget);
        EXPECT_EQ(outcome->fit.size.width, budget < 25000 ? 352 : 720) << budget;
        EXPECT_EQ(outcome->fit.size.height, budget < 25000 ? 288 : 32) << budget;
        ASSERT_TRUE(outcome->replaced);
        const auto decoded = testing::DecodeWithLibavcodec(Bytes(o.image, *o.table.Picture(), outcome->fit.bytes));
        EXPECT_EQ(decoded.width, outcome->fit.size.width);
    }
}

// A 160-byte stream room plus 256 from the zero run gives a budget of 416, where nothing fits
// after 11 attempts. The moves stay done, but the length field still reads 212, and the stored CRC
// and the 100 old bytes are left as they were.
TEST(ImportPicture, ABudgetNothingFitsKeepsTheOldPictureButTheMoves) {
    PictureImageSpec spec;
    spec.bootZeros = 300;
    spec.pictureRoom = 128 + 160;
    spec.stream.assign(100, 0x55);
    Opened o = Open(spec);
    const auto outcome = ImportPicture(o.image, o.table, PictureFile(), {352, 288});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->budget, 160 + 256);
    EXPECT_FALSE(outcome->replaced);
    EXPECT_EQ(outcome->fit.bytes, 0);
    EXPECT_EQ(outcome->fit.attempts, 11);
    EXPECT_EQ(outcome->moves.zeroRunMoved, 256);
    const ModuleEntry& p = M(o.table, 2);
    EXPECT_EQ(*ReadBE32(o.image, p.start + 4), 100u + 112);
    EXPECT_EQ(*ReadBE32(o.image, p.start + 12), p.storedCrc);
    EXPECT_EQ(Bytes(o.image, p.start + 128, 100), std::vector<std::uint8_t>(100, 0x55));
    EXPECT_EQ(p.length, p.nextOffset - 16);
    ExpectTableMatchesWalk(o.image, o.table);
}

// Each case is refused before any module moves, even with 3000 free bytes available, so the image
// stays byte for byte. A table without a picture holder is refused as NotFound.
TEST(ImportPicture, RefusalsBeforeAnyMoveLeaveTheImageAsItWas) {
    const std::vector<std::uint8_t> bmp = PictureFile();
    const struct {
        const char* what;
        PictureDimensions size;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"empty size", {0, 0}, PictureFile()},
        {"odd width", {97, 64}, PictureFile()},
        {"wider than 4095", {4096, 64}, PictureFile()},
        {"neither BMP nor JPEG", {96, 64}, std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"truncated BMP", {96, 64}, std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 200)},
    };
    for (const auto& c : cases) {
        PictureImageSpec spec;
        spec.nextFree = 3000;
        Opened o = Open(spec);
        const std::vector<std::uint8_t> original = o.image;
        const auto outcome = ImportPicture(o.image, o.table, c.file, c.size);
        EXPECT_FALSE(outcome.has_value()) << c.what;
        EXPECT_EQ(o.image, original) << c.what;
    }
    Opened o = Open({});
    o.table.holders[static_cast<std::size_t>(TablePosition::Picture)] = -1;
    EXPECT_EQ(ImportPicture(o.image, o.table, PictureFile(), {96, 64}).error().code, ErrorCode::NotFound);
}

// The module ends the chain, so there is no room to gain or fill: the budget is 0, nothing is
// replaced and no byte changes.
TEST(ImportPicture, APictureModuleThatEndsTheChainHasNoRoom) {
    PictureImageSpec spec;
    spec.pictureLast = true;
    Opened o = Open(spec);
    const std::vector<std::uint8_t> original = o.image;
    const auto outcome = ImportPicture(o.image, o.table, PictureFile(), {96, 64});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->replaced);
    EXPECT_EQ(outcome->budget, 0);
    // Only the table's length changed; no byte of the image did.
    EXPECT_EQ(o.image, original);
}

}  // namespace
}  // namespace zelmor

namespace zelmor {
namespace {

// Damaged header fields (as a file may bring them) never make the moves or the import
// touch memory outside the image, and a run that moves nothing changes no byte but the
// picture module's own room.
TEST(MakePictureRoom, DamagedHeadersStayInsideTheImage) {
    // The values sit around zero, 128, the sign bit and all ones, plus two moderate sizes.
    const std::uint32_t values[] = {0, 1, 127, 128, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x1000, 0x3000};
    const std::vector<std::uint8_t> file = PictureFile(16, 16);
    // Each of modules 0 to 3 gets each value in its length field, then in its next-offset field,
    // one at a time on a fresh image.
    for (int module = 0; module < 4; ++module) {
        for (const std::int64_t field : {kHeaderLengthOffset, kHeaderNextOffset}) {
            for (const std::uint32_t value : values) {
                // Labels any failure with the module, the field and the value.
                SCOPED_TRACE(std::to_string(module) + " " + std::to_string(field) + " " + std::to_string(value));
                PictureImageSpec spec;
                spec.nextFree = 3000;
                std::vector<std::uint8_t> image = BuildPictureImage(spec);
                ModuleTable clean;
                WalkModuleChain(image, clean);
                ASSERT_TRUE(WriteBE32(image, std::int64_t{M(clean, module).start} + field, value));
                const std::size_t size = image.size();
                ModuleTable table;
                // The table is walked from the damaged bytes, as opening such a file would produce
                // it.
                WalkModuleChain(image, table);
                // The moves run on copies, so the import below starts from the same damaged image.
                ModuleTable copy = table;
                std::vector<std::uint8_t> moved = image;
                const PictureRoomMoves moves = MakePictureRoom(moved, copy);
                // A chain that runs through other modules' bytes can read differently after
                // a move; the headers the moves wrote still agree with the table.
                if (moves.zeroRunMoved == 0 && moves.nextModuleMoved == 0) {
                    EXPECT_EQ(moved, image);
                }
                // Wherever the picture lies, its next-offset field, like module 0's, must equal
                // the table after the moves.
                if (copy.PictureIndex() >= 0) {
                    const ModuleEntry& p = M(copy, copy.PictureIndex());
                    EXPECT_EQ(*ReadBE32(moved, std::int64_t{p.start} + kHeaderNextOffset), static_cast<std::uint32_t>(p.nextOffset));
                }
                EXPECT_EQ(*ReadBE32(moved, std::int64_t{M(copy, 0).start} + kHeaderNextOffset),
                          static_cast<std::uint32_t>(M(copy, 0).nextOffset));
                // The import runs on the unmoved image. Its size never changes, and a replaced
                // picture's stream must end inside it.
                const auto outcome = ImportPicture(image, table, file, {16, 16});
                EXPECT_EQ(image.size(), size);
                if (outcome && outcome->replaced) {
                    EXPECT_LE(std::int64_t{*table.Picture()} + outcome->fit.bytes, static_cast<std::int64_t>(size));
                }
            }
        }
    }
}

}  // namespace
}  // namespace zelmor
