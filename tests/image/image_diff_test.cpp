// The module comparison of two images: matching by name, statuses, counts and offsets
// over unpacked data, the settings bytes and the bytes outside the modules.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/compared_images.h"
#include "fixtures/image_builder.h"
#include "image/image_diff.h"
#include "image/lzma_packing.h"

namespace zelmor {
namespace {

using testing::ComparedImageModules;
using testing::EditedComparedModules;

// Holds an image and the table walked from it. The table is filled in the constructor body, after
// `bytes` has been moved in. The spec constructor builds the image first and then delegates, so
// both constructors walk the same way.
struct Walked {
    std::vector<std::uint8_t> bytes;
    ModuleTable table;
    explicit Walked(std::vector<std::uint8_t> b) : bytes(std::move(b)) { WalkModuleChain(bytes, table); }
    explicit Walked(const std::vector<ModuleSpec>& modules) : Walked(BuildImage(modules)) {}
};

// Passes both buffers and both tables to `CompareImages`, so each test compares two `Walked`
// values in one call.
ImageDiff Compare(const Walked& a, const Walked& b) { return CompareImages(a.bytes, a.table, b.bytes, b.table); }

// Counts only the entries whose name matches, because `nth--` runs only after the name test
// succeeds, so nth 1 returns the second "channels" in diff order. If there are too few matches it
// throws, which fails the test instead of returning nothing.
const ModuleDiff& Named(const ImageDiff& diff, const std::string& name, int nth = 0) {
    for (const ModuleDiff& m : diff.modules)
        if (m.name == name && nth-- == 0) return m;
    throw std::runtime_error("no module " + name);
}

// The length the walk recorded for module i. The packed test uses it to see whether repacking
// moved the length field.
std::int32_t LengthField(const Walked& w, int i) { return w.table.modules[static_cast<std::size_t>(i)].length; }

// Comparing an image with itself gives one diff per module, in table order, with a and b both
// equal to that module's own index.
TEST(ImageDiff, AnImageWithItselfIsTheSameInEveryModule) {
    const Walked a(ComparedImageModules());
    const ImageDiff diff = Compare(a, a);
    ASSERT_EQ(diff.modules.size(), static_cast<std::size_t>(a.table.count));
    for (int i = 0; i < a.table.count; ++i) {
        const ModuleDiff& m = diff.modules[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.status, ModuleDiffStatus::Same) << m.name;
        EXPECT_EQ(m.a, i);
        EXPECT_EQ(m.b, i);
        EXPECT_TRUE(m.fields.empty());
        EXPECT_EQ(m.dataBytesChanged, 0);
        EXPECT_FALSE(m.firstChange);
    }
    ASSERT_TRUE(diff.settings);
    // The settings are decoded even when both sides are the same: the fixture holds mode 0 and
    // dwell 5.
    EXPECT_EQ(diff.settings->modeA, 0);
    EXPECT_EQ(diff.settings->dwellB, 5);
    EXPECT_EQ(diff.outside.bytesChanged, 0);
    EXPECT_TRUE(diff.Same());
}

TEST(ImageDiff, ThreeEditsGiveExactlyTheirStatusesCountsAndOffsets) {
    const Walked a(ComparedImageModules());
    const Walked b(EditedComparedModules({.plainOffset = 700, .packedOffset = 3000, .mode = 1}));
    const ImageDiff diff = Compare(a, b);
    EXPECT_FALSE(diff.Same());
    for (const ModuleDiff& m : diff.modules) {
        // These three are checked one by one below; every other module must stay Same.
        if (m.name == "channels" || m.name == "resource" || m.name == "setting") continue;
        EXPECT_EQ(m.status, ModuleDiffStatus::Same) << m.name;
    }
    const ModuleDiff& plain = Named(diff, "channels");
    EXPECT_EQ(plain.status, ModuleDiffStatus::Changed);
    // No header field differs in the plain module, only the data byte at offset 700.
    EXPECT_TRUE(plain.fields.empty());
    EXPECT_EQ(plain.dataBytesChanged, 1);
    EXPECT_EQ(plain.firstChange, 700);

    // Compared unpacked: one byte of content, whatever the packed forms' lengths.
    const ModuleDiff& packed = Named(diff, "resource");
    EXPECT_EQ(packed.status, ModuleDiffStatus::Changed);
    EXPECT_TRUE(packed.unpacked);
    EXPECT_EQ(packed.dataBytesChanged, 1);
    EXPECT_EQ(packed.firstChange, 3000);
    // Packing the edited content again may change the compressed length. The expected fields
    // therefore follow the walked length fields, and the test holds either way.
    const bool lengthMoved = LengthField(a, testing::kComparedPacked) != LengthField(b, testing::kComparedPacked);
    EXPECT_EQ(packed.fields, lengthMoved ? std::vector<std::string>{"length"} : std::vector<std::string>{});

    const ModuleDiff& settings = Named(diff, "setting");
    EXPECT_EQ(settings.status, ModuleDiffStatus::Changed);
    EXPECT_EQ(settings.dataBytesChanged, 1);
    // The one changed byte of the settings module is its mode byte. `diff.settings` reports 0
    // against 1, while the dwell stays 5 on both sides.
    EXPECT_EQ(settings.firstChange, testing::kComparedModeData);
    ASSERT_TRUE(diff.settings);
    EXPECT_EQ(diff.settings->modeA, 0);
    EXPECT_EQ(diff.settings->modeB, 1);
    EXPECT_EQ(diff.settings->dwellA, 5);
    EXPECT_EQ(diff.settings->dwellB, 5);

    // An excerpt of 4 bytes taken from the first change: A gives the original content at
    // 3000..3003, and B's first byte is that content byte with all bits flipped.
    const auto excerpt = FirstDifferingBytes(a.bytes, a.table, b.bytes, b.table, packed, 4);
    ASSERT_TRUE(excerpt) << excerpt.error().message;
    const auto content = ComparedImageModules()[testing::kComparedPacked].data;
    EXPECT_EQ(excerpt->offset, 3000);
    EXPECT_EQ(excerpt->a, std::vector<std::uint8_t>(content.begin() + 3000, content.begin() + 3004));
    EXPECT_EQ(excerpt->b[0], content[3000] ^ 0xFF);
    // Uppercase two-digit hex, one space between bytes.
    EXPECT_EQ(HexBytes(std::vector<std::uint8_t>{0x00, 0x1F, 0xA0}), "00 1F A0");
}

TEST(ImageDiff, OnlyACrcDiffering) {
    // The header CRC broken in A; in B the inner CRC of the config module broken as well
    // (with a header CRC that matches it).
    auto modules = ComparedImageModules();
    // A keeps the channels data unchanged; only its header CRC is broken by the builder.
    modules[testing::kComparedPlain].breakCrc = true;
    const Walked a(modules);
    std::vector<std::uint8_t> b = BuildImage(ComparedImageModules());
    // Walks an unedited copy only to learn the config module's start and length before b is
    // edited.
    Walked probe(b);
    const ModuleEntry& config = probe.table.modules[testing::kComparedInnerCrc];
    // The inner CRC sits at start + length + 12, so start + 16 + length − 1 is its last byte. XOR
    // 0x5A changes that byte only.
    b[static_cast<std::size_t>(config.start + 16 + config.length - 1)] ^= 0x5A;
    const Walked bw(b);
    const ImageDiff diff = Compare(a, bw);
    // Data equal but a checksum different gives the status Crc, with no data bytes counted.
    EXPECT_EQ(Named(diff, "channels").status, ModuleDiffStatus::Crc);
    EXPECT_EQ(Named(diff, "channels").dataBytesChanged, 0);
    EXPECT_EQ(Named(diff, "config").status, ModuleDiffStatus::Crc);
    // No data byte differs, so there is no first change to report.
    EXPECT_FALSE(Named(diff, "config").firstChange);
    EXPECT_FALSE(diff.Same());
}

TEST(ImageDiff, RepackedToAnotherLengthIsChangedInLengthOnly) {
    // B stores the same packed form followed by 64 more bytes: another length, the same
    // unpacked data.
    auto modules = ComparedImageModules();
    const auto& content = modules[testing::kComparedPacked].data;
    // The packed form of the unchanged content; the appended bytes below change its stored length
    // but not what it unpacks to.
    const auto packed = PackModuleData(content, content.size() + 1024);
    ASSERT_TRUE(packed);
    auto longer = *packed;
    // 64 bytes of 0xFF after the stream: the length field grows by 64 while unpacking still yields
    // `content`.
    longer.insert(longer.end(), 64, 0xFF);
    modules[testing::kComparedPacked].data = longer;
    // pack = false makes the builder store `longer` as given instead of packing it again.
    modules[testing::kComparedPacked].pack = false;
    const Walked a(ComparedImageModules()), b(modules);
    const ImageDiff diff = Compare(a, b);
    const ModuleDiff& m = Named(diff, "resource");
    EXPECT_EQ(m.status, ModuleDiffStatus::Changed);
    // Only the length differs: the unpacked comparison finds zero changed bytes, so there is no
    // first change.
    EXPECT_EQ(m.fields, std::vector<std::string>{"length"});
    EXPECT_EQ(m.dataBytesChanged, 0);
    EXPECT_FALSE(m.firstChange);
    EXPECT_TRUE(m.unpacked);
}

TEST(ImageDiff, ModulesMatchByTheKthOfTheirName) {
    auto twice = ComparedImageModules();
    // A copy of channels is inserted at index 4 and its data byte 10 flipped, so A holds two
    // modules named "channels" and B holds one.
    twice.insert(twice.begin() + 4, twice[testing::kComparedPlain]);  // a second "channels"
    twice[4].data[10] ^= 1;
    auto renamed = ComparedImageModules();
    renamed[testing::kComparedNoCrc].name = "userdb2";
    const Walked a(twice), b(renamed);
    const ImageDiff diff = Compare(a, b);
    // The first "channels" in A pairs with B's only one. The second has no partner, so it is
    // Removed with a = 4 and no b.
    const ModuleDiff& first = Named(diff, "channels", 0);
    EXPECT_EQ(first.status, ModuleDiffStatus::Same);
    const ModuleDiff& second = Named(diff, "channels", 1);
    EXPECT_EQ(second.status, ModuleDiffStatus::Removed);
    EXPECT_EQ(second.a, 4);
    EXPECT_FALSE(second.b);
    // Every module behind the inserted one sits 0x1000 further on in A.
    EXPECT_EQ(Named(diff, "resource").fields, std::vector<std::string>{"start"});
    // Renaming changes the matching key: userdb is Removed and userdb2 is Added. The Added module
    // has only a b index, no counted bytes and no first change.
    EXPECT_EQ(Named(diff, "userdb").status, ModuleDiffStatus::Removed);
    const ModuleDiff& added = Named(diff, "userdb2");
    EXPECT_EQ(added.status, ModuleDiffStatus::Added);
    EXPECT_FALSE(added.a);
    EXPECT_EQ(added.b, testing::kComparedNoCrc);
    EXPECT_EQ(added.dataBytesChanged, 0);
    EXPECT_FALSE(added.firstChange);
}

// Packed data that does not unpack is compared as stored bytes, without allocating what it declares.
TEST(ImageDiff, PackedDataThatDoesNotUnpackIsComparedStored) {
    // Each case breaks the packed resource module of B in one way; A is left intact.
    struct Case {
        const char* what;
        std::uint32_t declared;  // unpacked size written into the packed header
        bool cutStream;          // the stream broken off after 20 bytes
    };
    // Two declared sizes that are too large (the 32-bit maximum and one past
    // `kDiffMaxUnpackedBytes`) and one stream overwritten after its first 20 bytes.
    for (const Case c : {Case{"declares 4 GiB", 0xFFFFFFFFu, false}, Case{"declares past the limit", kDiffMaxUnpackedBytes + 1, false},
                         Case{"stream broken off", 0, true}}) {
        SCOPED_TRACE(c.what);
        const Walked a(ComparedImageModules());
        std::vector<std::uint8_t> b = a.bytes;
        const ModuleEntry& m = a.table.modules[testing::kComparedPacked];
        // Module data begins 128 bytes after the module start.
        const std::size_t data = static_cast<std::size_t>(m.start + 128);
        if (c.declared) {
            // The declared unpacked size is the little-endian 32-bit value at data + 5, so it is
            // written low byte first.
            for (int k = 0; k < 4; ++k) b[data + 5 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(c.declared >> (8 * k));
        } else {
            // Past the 13-byte header and 20 stream bytes, every byte up to the end of the data
            // range (start + 16 + length) becomes 0xFF.
            std::fill(b.begin() + static_cast<std::ptrdiff_t>(data + 13 + 20),
                      b.begin() + static_cast<std::ptrdiff_t>(m.start + 16 + m.length), std::uint8_t{0xFF});
        }
        const Walked bw(b);
        const ImageDiff diff = Compare(a, bw);
        const ModuleDiff& d = Named(diff, "resource");
        EXPECT_EQ(d.status, ModuleDiffStatus::Changed);
        EXPECT_FALSE(d.unpacked);
        // Compared as stored bytes, the first change is at a stored-data offset: 5 for the
        // rewritten size field, 33 = 13 + 20 for the overwritten stream.
        EXPECT_EQ(d.firstChange, c.declared ? 5 : 33);
    }
}

TEST(ImageDiff, BytesOutsideTheModulesCount) {
    const Walked a(ComparedImageModules());
    std::vector<std::uint8_t> b = a.bytes;
    const ModuleEntry& plain = a.table.modules[testing::kComparedPlain];
    // Ten bytes past the end of the plain module's data range, start + 16 + length, a byte that no
    // module covers.
    const std::size_t freeByte = static_cast<std::size_t>(plain.start + 16 + plain.length + 10);
    b[freeByte] ^= 0xFF;
    // The extra trailing byte counts as well: 2 bytes changed outside, the first at `freeByte`.
    b.push_back(0xFF);  // and one more byte at the end
    const Walked bw(b);
    const ImageDiff diff = Compare(a, bw);
    for (const ModuleDiff& m : diff.modules) EXPECT_EQ(m.status, ModuleDiffStatus::Same) << m.name;
    EXPECT_EQ(diff.outside.bytesChanged, 2);
    EXPECT_EQ(diff.outside.firstChange, static_cast<std::int64_t>(freeByte));
    EXPECT_FALSE(diff.Same());
}

// A chain cut short in B: modules whose data runs past the end are compared over what lies
// inside, and the modules that are no longer reached are removed.
TEST(ImageDiff, ATruncatedImageReadsOnlyInsideItsBuffer) {
    const Walked a(ComparedImageModules());
    const ModuleEntry& packed = a.table.modules[testing::kComparedPacked];
    // B ends 40 bytes into the packed module's data, so the module's range runs past B's end.
    const Walked b(std::vector<std::uint8_t>(a.bytes.begin(), a.bytes.begin() + packed.start + 128 + 40));
    const ImageDiff diff = Compare(a, b);
    EXPECT_EQ(Named(diff, "channels").status, ModuleDiffStatus::Same);
    const ModuleDiff& cut = Named(diff, "resource");
    EXPECT_EQ(cut.status, ModuleDiffStatus::Changed);
    EXPECT_FALSE(cut.unpacked);
    // Only the 40 bytes inside B can be compared; the first change is where B ends.
    EXPECT_EQ(cut.firstChange, 40);
    // The chain cannot reach modules after the cut, so they count as Removed.
    EXPECT_EQ(Named(diff, "tail").status, ModuleDiffStatus::Removed);
    // The settings module is among those not reached, so no settings are decoded.
    EXPECT_FALSE(diff.settings);
}

}  // namespace
}  // namespace zelmor

namespace zelmor {
namespace {

// Hostile length fields: data ranges that run past the image or are negative are cut to
// what lies inside; nothing is read outside either buffer.
TEST(ImageDiff, HostileLengthFieldsAreCutToTheImage) {
    const Walked a(ComparedImageModules());
    // The largest positive int32, two values that are negative as int32, zero, and a small length
    // of 111.
    for (const std::uint32_t length : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u, 111u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> b = a.bytes;
        const std::size_t field = static_cast<std::size_t>(a.table.modules[testing::kComparedPlain].start + 4);
        // The length field is the big-endian 32-bit value at start + 4, so it is written high byte
        // first.
        for (int k = 0; k < 4; ++k) b[field + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
        const Walked bw(b);
        const ImageDiff diff = Compare(a, bw);
        const ModuleDiff& m = Named(diff, "channels");
        EXPECT_EQ(m.status, ModuleDiffStatus::Changed);
        EXPECT_EQ(m.fields, std::vector<std::string>{"length"});
        // Whatever range the bad length gives, the comparison cut to the image finds at least one
        // byte that differs from A.
        EXPECT_GT(m.dataBytesChanged, 0);
        // The next module is still found and compared unchanged, so the chain does not rest on
        // this length field.
        EXPECT_EQ(Named(diff, "resource").status, ModuleDiffStatus::Same);
    }
}

}  // namespace
}  // namespace zelmor
