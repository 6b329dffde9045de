// `zelmor mod create | show | apply` and `zelmor picture import` of a ready stream, as a
// user runs them: exit statuses, what is printed, and that a refusal writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/mod_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"

namespace zelmor {
namespace {

using testing::BuildModImages;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Each test starts from three images built by BuildModImages: a base, the same base with edits,
// and a second version. The mod is recorded from the first two and applied to the third.
struct ModCommands : testing::ZelmorCliTest {
    void SetUp() override {
        WriteFileBytes(dir / "v1.bin", BuildModImages().v1);
        WriteFileBytes(dir / "v1-modded.bin", BuildModImages().v1Modded);
        WriteFileBytes(dir / "v2.bin", BuildModImages().v2);
    }
    // Records the differences between v1.bin and v1-modded.bin into m.zmod and returns the exit
    // status. The title and note given here are what the show test looks for later.
    int Create() {
        return Run("mod create " + Q("v1.bin") + " " + Q("v1-modded.bin") + " -o " + Q("m.zmod") +
                   " --title 'A title' --note 'A note'");
    }
    // Each search restarts one byte past the last hit, so overlapping hits are counted:
    // Count("aaa", "aa") is 2. Text without the part gives 0.
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(ModCommands, CreateShowApplyAndApplyAgain) {
    ASSERT_EQ(Create(), 0) << Stderr();
    std::string listing;
    // A .zmod is a zip archive, so unzip's listing must name both the manifest and the font
    // member.
    ASSERT_EQ(testing::RunCommand("unzip -l " + Q("m.zmod"), &listing), 0);
    EXPECT_NE(listing.find("manifest.json"), std::string::npos) << listing;
    EXPECT_NE(listing.find("font.bin"), std::string::npos) << listing;

    std::string shown;
    ASSERT_EQ(Run("mod show " + Q("m.zmod"), &shown), 0) << Stderr();
    // The listing names each module's hunk count and byte total, the first hunk's place and size,
    // each whole-part entry, and what the mod does not carry.
    for (const char* part : {"Title: A title", "Note: A note", "Writer: zelmor ", "module channels: 1 hunks in 2000 bytes",
                             "    channels+0x000002BC, 1 bytes, old ", "module resource: 1 hunks", "picture picture",
                             "settings settings", "font font", "Not carried:"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
    std::string json;
    ASSERT_EQ(Run("mod show " + Q("m.zmod") + " --json", &json), 0);
    // The '%s' format keeps printf from reading percent signs or backslashes inside the quoted
    // JSON. python3 then checks the format name, version, title and the order of entry kinds: two
    // modules, then picture, settings and font.
    EXPECT_EQ(testing::RunCommand("printf '%s' " + testing::ShellQuote(json) +
                                  " | python3 -c \"import json,sys; d=json.load(sys.stdin); "
                                  "assert d['format']=='zelmor-mod' and d['formatVersion']==2 and d['title']=='A title'; "
                                  "assert [e['kind'] for e in d['entries']]==['module','module','picture','settings','font']\""),
              0)
        << json;

    std::string applied;
    // Version 2 holds none of the edits yet. The result must equal v2 with the modded edits, and
    // no entry may report "already applied".
    ASSERT_EQ(Run("mod apply " + Q("v2.bin") + " " + Q("m.zmod") + " -o " + Q("v2-modded.bin"), &applied), 0) << Stderr();
    EXPECT_EQ(ReadFileBytes(dir / "v2-modded.bin"), testing::WithModdedEdits(BuildModImages().v2));
    EXPECT_EQ(Count(applied, "already applied"), 0u) << applied;

    std::string again;
    // Applying to an image that already holds every edit must still succeed, and it must write the
    // same bytes back unchanged.
    ASSERT_EQ(Run("mod apply " + Q("v2-modded.bin") + " " + Q("m.zmod") + " -o " + Q("again.bin"), &again), 0) << Stderr();
    EXPECT_EQ(Count(again, "already applied"), 7u) << again;  // five entries, two of them with a hunk each
    EXPECT_EQ(ReadFileBytes(dir / "again.bin"), ReadFileBytes(dir / "v2-modded.bin"));
}

// A stranger's title is shown as text: no control character reaches the terminal raw, in
// the listing or in the JSON (which still reads back as the same title).
TEST_F(ModCommands, ShowEscapesControlsInAStrangersText) {
    // The title reaches the tool as JSON escapes inside the manifest, so the raw control
    // characters exist only after the manifest is parsed.
    WriteFileBytes(dir / "t.zmod", testing::TestModWithManifest(testing::ManifestWithTitle(
                                       "\"\\u001b]0;owned\\u0007\\u001b[2J\\n<b>x</b>\\u007f\\u0085\"")));
    std::string shown, json;
    ASSERT_EQ(Run("mod show " + Q("t.zmod"), &shown), 0) << Stderr();
    EXPECT_NE(shown.find("Title: \\x1b]0;owned\\x07\\x1b[2J\\n<b>x</b>\\x7f\\u0085\n"), std::string::npos) << shown;
    ASSERT_EQ(Run("mod show " + Q("t.zmod") + " --json", &json), 0) << Stderr();
    for (const std::string& out : {shown, json})
        for (const char raw : {'\x1b', '\x07', '\x7f'}) EXPECT_EQ(out.find(raw), std::string::npos) << int(raw);
    // U+0085 encoded in UTF-8 is the bytes C2 85. The JSON must carry it escaped rather than as
    // raw bytes.
    EXPECT_EQ(json.find("\xC2\x85"), std::string::npos);
    // Reading the JSON back must give the original title, so the escaping loses nothing.
    EXPECT_EQ(testing::RunCommand("printf '%s' " + testing::ShellQuote(json) +
                                  " | python3 -c \"import json,sys; "
                                  "assert json.load(sys.stdin)['title']=='\\x1b]0;owned\\x07\\x1b[2J\\n<b>x</b>\\x7f\\x85'\""),
              0)
        << json;
}

TEST_F(ModCommands, DryRunWritesNothingAndSaysWhetherItWouldApply) {
    ASSERT_EQ(Create(), 0) << Stderr();
    std::string out;
    // One "would apply" line is printed for each of the mod's five entries.
    EXPECT_EQ(Run("mod apply " + Q("v2.bin") + " " + Q("m.zmod") + " --dry-run", &out), 0) << Stderr();
    EXPECT_EQ(Count(out, "would apply"), 5u) << out;
    // Where each hunk goes: version 2 holds the base data of both modules.
    EXPECT_NE(out.find("  channels+0x000002BC (1 bytes): at channels+0x000002BC as recorded (0x"), std::string::npos) << out;
    // The resource hunk's line ends right after "as recorded". The channels line goes on with a
    // hexadecimal value.
    EXPECT_NE(out.find("  resource+0x00000BB8 (1 bytes): at resource+0x00000BB8 as recorded\n"), std::string::npos) << out;
    // With --dry-run an -o is accepted, but no file appears.
    EXPECT_EQ(Run("mod apply " + Q("v2.bin") + " " + Q("m.zmod") + " --dry-run -o " + Q("out.bin")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    // The modded image already holds every entry.
    EXPECT_EQ(Run("mod apply " + Q("v1-modded.bin") + " " + Q("m.zmod") + " --dry-run", &out), 0) << Stderr();
    EXPECT_EQ(Count(out, "already applied"), 7u) << out;
}

TEST_F(ModCommands, RefusalsAreListedAndNothingIsWritten) {
    ASSERT_EQ(Create(), 0) << Stderr();
    // A target whose "channels" module is neither the base nor the modded one.
    WriteFileBytes(dir / "other.bin", BuildModImages().v2);
    ASSERT_EQ(Run("export " + Q("other.bin") + " channels -o " + Q("channels.bin")), 0) << Stderr();
    auto channels = ReadFileBytes(dir / "channels.bin");
    channels[10] ^= 0x33;
    WriteFileBytes(dir / "channels.bin", channels);
    ASSERT_EQ(Run("import " + Q("other.bin") + " channels " + Q("channels.bin") + " -o " + Q("target.bin")), 0) << Stderr();
    // The refusal exits with 1, names the module and writes no output. A dry run refuses the same
    // target with the same status.
    EXPECT_EQ(Run("mod apply " + Q("target.bin") + " " + Q("m.zmod") + " -o " + Q("out.bin")), 1);
    EXPECT_NE(Stderr().find("channels"), std::string::npos) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    EXPECT_EQ(Run("mod apply " + Q("target.bin") + " " + Q("m.zmod") + " --dry-run"), 1);

    // Two identical images give no edits, so create fails with "nothing to record" and leaves no
    // archive behind.
    EXPECT_EQ(Run("mod create " + Q("v1.bin") + " " + Q("v1.bin") + " -o " + Q("none.zmod")), 1);
    EXPECT_NE(Stderr().find("nothing to record"), std::string::npos) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(dir / "none.zmod"));
    EXPECT_EQ(Run("mod apply " + Q("v2.bin") + " " + Q("m.zmod")), 2);  // no -o without --dry-run
}

TEST_F(ModCommands, HostileModFilesAreRefusedWithNothingWritten) {
    using testing::StoredMember;
    std::vector<testing::RawZipMember> many;
    // One hundred thousand empty stored members make the archive with too many members.
    for (int k = 0; k < 100000; ++k) many.push_back(StoredMember("e" + std::to_string(k), {}));
    // Each archive breaks one rule. Two put 3 GiB (std::uint64_t{3} << 30) into one of
    // InflatingMember's two size arguments. One has 100000 members, one has a member path starting
    // with "..", and one is plain bytes that are no zip at all.
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"inflating.zmod", testing::BuildRawZip({testing::InflatingMember("manifest.json", std::uint64_t{3} << 30, 1000)})},
        {"declares-3g.zmod", testing::BuildRawZip({testing::InflatingMember("manifest.json", 1 << 20, std::uint64_t{3} << 30)})},
        {"many.zmod", testing::BuildRawZip(many)},
        {"dots.zmod", testing::BuildRawZip({StoredMember("../evil", std::vector<std::uint8_t>{1})})},
        {"text.zmod", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'z', 'i', 'p'}},
    };
    for (const auto& [name, bytes] : files) {
        WriteFileBytes(dir / name, bytes);
        // Both apply and show must end with status 1. The apply error must carry the tool's
        // mod-file wording.
        EXPECT_EQ(Run("mod apply " + Q("v2.bin") + " " + Q(name) + " -o " + Q("out.bin")), 1) << name;
        EXPECT_NE(Stderr().find("改版包"), std::string::npos) << name << ": " << Stderr();
        EXPECT_EQ(Run("mod show " + Q(name)), 1) << name;
    }
    // No hostile file, whichever rule it broke, may leave out.bin behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    // Reading /dev/zero never reaches end of file, yet show must still end with status 1.
    EXPECT_EQ(Run("mod show /dev/zero"), 1);
}

TEST_F(ModCommands, PictureImportTakesAReadyStreamAsItIs) {
    const std::vector<std::uint8_t> stream = testing::ModdedPictureStream();
    WriteFileBytes(dir / "p.m1v", stream);
    ASSERT_EQ(Run("picture import " + Q("v2.bin") + " " + Q("p.m1v") + " -o " + Q("out.bin")), 0) << Stderr();
    // Exporting the logo module gives back the imported stream byte for byte, so a ready stream is
    // stored as it is, without re-encoding.
    ASSERT_EQ(Run("export " + Q("out.bin") + " logo -o " + Q("back.m1v")), 0) << Stderr();
    EXPECT_EQ(ReadFileBytes(dir / "back.m1v"), stream);
    // --size means nothing for a ready stream, so giving it is a usage error with status 2.
    EXPECT_EQ(Run("picture import " + Q("v2.bin") + " " + Q("p.m1v") + " --size 64x48 -o " + Q("sized.bin")), 2);
    // The bytes 00 00 01 B3 are an MPEG sequence header start code. They are followed by 0x5A
    // filler up to 400 bytes, and the import must reject the stream with status 1 and write no
    // image.
    std::vector<std::uint8_t> broken = {0x00, 0x00, 0x01, 0xB3};
    broken.resize(400, 0x5A);
    WriteFileBytes(dir / "broken.m1v", broken);
    EXPECT_EQ(Run("picture import " + Q("v2.bin") + " " + Q("broken.m1v") + " -o " + Q("broken.bin")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "broken.bin"));
}

}  // namespace
}  // namespace zelmor
