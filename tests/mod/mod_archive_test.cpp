// Mod files from strangers: every malformed, lying or hostile archive is refused with a
// message naming what is wrong, before anything large is allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/mod_fixtures.h"
#include "fixtures/temp_dir.h"
#include "common/limits.h"
#include "mod/mod_file.h"
#include "mod/mod_create.h"
#include "mod/sha256.h"
#include "mod/zip_archive.h"
#include "edit/image_state.h"

namespace zelmor {
namespace {

using testing::BuildRawZip;
using testing::RawZipMember;
using testing::StoredMember;

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// A valid mod of the test images, as the archive's members.
std::vector<ZipMember> GoodMembers() {
    // Opens both images to get their module tables, which CreateMod needs to diff them. The
    // archive is then written and read back into members. The helpers below rely on members[0]
    // being the manifest and members[1] a payload.
    std::vector<std::uint8_t> v1 = testing::BuildModImages().v1, modded = testing::BuildModImages().v1Modded;
    ImageState a, b;
    RewalkImage(v1, a, WalkReason::Open);
    RewalkImage(modded, b, WalkReason::Open);
    auto mod = CreateMod(v1, a.table, modded, b.table, {"t", "n"});
    EXPECT_TRUE(mod.has_value());
    auto archive = WriteModArchive(*mod);
    auto members = ReadZipArchive(*archive);
    EXPECT_TRUE(members.has_value());
    return *members;
}

// Turns each member into an uncompressed stored member, so a case can edit its bytes directly
// before the ZIP is rebuilt.
std::vector<RawZipMember> Stored(const std::vector<ZipMember>& members) {
    std::vector<RawZipMember> raw;
    for (const ZipMember& m : members) raw.push_back(StoredMember(m.name, m.data));
    return raw;
}

// If the text is absent, the test fails, but the text still comes back unchanged so the case goes
// on.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct HostileCase {
    const char* what;
    // A plain function pointer, which the captureless lambdas in kHostile convert to.
    std::vector<std::uint8_t> (*archive)();
    const char* message;  // a part of the refusal
};

// Keeps the good payload members and swaps in a different manifest text.
std::vector<std::uint8_t> WithManifest(const std::string& manifest) {
    auto members = Stored(GoodMembers());
    members[0] = StoredMember("manifest.json", Text(manifest));
    return BuildRawZip(members);
}

std::string GoodManifest() {
    const auto members = GoodMembers();
    return std::string(members[0].data.begin(), members[0].data.end());
}

const HostileCase kHostile[] = {
    {"a tampered payload (size and CRC fixed, so only the SHA-256 tells)",
     [] {
         auto members = Stored(GoodMembers());
         // Flips the low bit of payload byte 5. Rebuilding the member recomputes its stored size
         // and CRC, so only the manifest's SHA-256 can catch the change.
         members[1].stored[5] ^= 1;
         members[1] = StoredMember(members[1].name, members[1].stored);
         return BuildRawZip(members);
     },
     "SHA-256"},
    {"a payload of another size than the manifest's",
     [] {
         auto members = Stored(GoodMembers());
         // One extra zero byte: the SHA-256 also changes, but the expected refusal is about the
         // size the manifest gives.
         members[1].stored.push_back(0);
         members[1] = StoredMember(members[1].name, members[1].stored);
         return BuildRawZip(members);
     },
     "清单写的是"},
    {"a member the manifest does not name",
     [] {
         auto members = Stored(GoodMembers());
         // The manifest does not name this extra member, so the refusal must name it.
         members.push_back(StoredMember("extra.bin", Text("x")));
         return BuildRawZip(members);
     },
     "extra.bin"},
    {"a name with ../", [] { return BuildRawZip({StoredMember("manifest.json", Text("{}")), StoredMember("../evil", Text("x"))}); }, "../evil"},
    {"a name with /", [] { return BuildRawZip({StoredMember("a/b", Text("x"))}); }, "a/b"},
    {"a manifest that does not parse", [] { return WithManifest("{\"format\": "); }, "JSON"},
    {"a font entry's library record nesting a value 100 000 deep",
     [] { return testing::TestModWithManifest(testing::ManifestNestedInEntry(100000)); }, "嵌套超过"},
    {"a value nested 100 000 deep beside the manifest's keys",
     [] { return testing::TestModWithManifest(testing::ManifestNestedAtTop(100000)); }, "嵌套超过"},
    {"a value nested one level past the limit",
     [] { return testing::TestModWithManifest(testing::ManifestNestedAtTop(kMaxModManifestDepth + 1)); }, "嵌套超过"},
    {"an unknown format version", [] { return WithManifest(ReplaceFirst(GoodManifest(), "\"formatVersion\": 2", "\"formatVersion\": 7")); }, "版本 7"},
    {"a missing field", [] { return WithManifest(ReplaceFirst(GoodManifest(), "\"title\"", "\"titel\"")); }, "title"},
    {"not a ZIP file", [] { return Text("this is not an archive at all, just text"); }, "ZIP"},
    {"a cut-short archive",
     [] {
         auto bytes = BuildRawZip(Stored(GoodMembers()));
         // Halving the archive removes the ZIP's trailing directory data, so it must be refused as
         // ZIP.
         bytes.resize(bytes.size() / 2);
         return bytes;
     },
     "ZIP"},
    {"3 GiB declared by one payload",
     [] { return BuildRawZip({testing::InflatingMember("manifest.json", 1 << 20, std::uint64_t{3} << 30)}); }, "上限"},
    {"3 GiB of zeros behind a small declared size",
     [] { return BuildRawZip({testing::InflatingMember("manifest.json", std::uint64_t{3} << 30, 1000)}); }, "1000"},
    {"100 000 entries",
     [] {
         std::vector<RawZipMember> members;
         // 100 000 empty entries must be refused against a limit, not read one by one.
         for (int k = 0; k < 100000; ++k) members.push_back(StoredMember("e" + std::to_string(k), Text("")));
         return BuildRawZip(members);
     },
     "上限"},
    {"an entry count that hides more entries (cut to 16 bits)",
     [] {
         std::vector<RawZipMember> members;
         // 65537 entries stored in a 16-bit count field wrap to 65537 mod 65536 = 1, so the reader
         // must not trust that count alone.
         for (int k = 0; k < 65537; ++k) members.push_back(StoredMember("e" + std::to_string(k), Text("")));
         return BuildRawZip(members);
     },
     "改版包"},
};

TEST(ModArchive, HostileArchivesAreRefusedNamingWhatIsWrong) {
    for (const HostileCase& c : kHostile) {
        // SCOPED_TRACE labels any failure with the case, since all cases share one loop.
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> archive = c.archive();
        const auto mod = ReadModArchive(archive);
        ASSERT_FALSE(mod.has_value());
        // Only a fragment is matched, so the wording around it can change without breaking the
        // test.
        EXPECT_NE(mod.error().message.find(c.message), std::string::npos) << mod.error().message;
    }
}

// What a manifest holds beyond this program's own fields is neither kept nor written again:
// 100 000 more keys read as the plain manifest (a linear key lookup would take minutes),
// and a library record keeps only its named scalar fields.
TEST(ModArchive, ForeignManifestFieldsAreDropped) {
    const auto plain = ReadModArchive(testing::TestModWithManifest(testing::TestModManifest()));
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    const auto keyed = ReadModArchive(testing::TestModWithManifest(testing::ManifestWithKeys(100000)));
    ASSERT_TRUE(keyed.has_value()) << keyed.error().message;
    // The manifest with 100 000 extra keys must read and serialise exactly like the plain one.
    EXPECT_EQ(ModManifestJson(keyed->manifest), ModManifestJson(plain->manifest));
    // Nesting right at the limit is accepted and dropped. The hostile table refuses one level
    // more.
    for (const std::string& manifest : {testing::ManifestNestedInEntry(kMaxModManifestDepth - 4),
                                        testing::ManifestNestedAtTop(kMaxModManifestDepth)}) {
        const auto nested = ReadModArchive(testing::TestModWithManifest(manifest));
        ASSERT_TRUE(nested.has_value()) << nested.error().message;
        EXPECT_EQ(ModManifestJson(nested->manifest), ModManifestJson(plain->manifest));
    }
}

TEST(ModArchive, WrittenArchivesReadBackWithAnIndependentReader) {
    const auto members = GoodMembers();
    auto archive = WriteZipArchive(members);
    ASSERT_TRUE(archive.has_value());
    testing::TempDir dir;
    testing::WriteFileBytes(dir / "m.zmod", *archive);
    std::string out;
    // python's zipfile lists the same names and reads the same bytes.
    ASSERT_EQ(testing::RunCommand("python3 -c \"import zipfile,sys,hashlib; z=zipfile.ZipFile(sys.argv[1]); "
                                  "print(' '.join(i.filename+':'+hashlib.sha256(z.read(i)).hexdigest() for i in z.infolist()))\" " +
                                      testing::ShellQuote((dir / "m.zmod").string()),
                                  &out),
              0);
    std::string expected;
    // The expected line follows member order with a space between pairs. The outside reader prints
    // in its info-list order with a trailing newline, so both orders must agree.
    for (const ZipMember& m : members) expected += (expected.empty() ? "" : " ") + m.name + ":" + *Sha256Hex(m.data);
    EXPECT_EQ(out, expected + "\n");
}

TEST(ModArchive, Sha256MatchesAnIndependentDigest) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> bytes = testing::BuildModImages().v1;
    testing::WriteFileBytes(dir / "v1.bin", bytes);
    std::string out;
    ASSERT_EQ(testing::RunCommand("sha256sum " + testing::ShellQuote((dir / "v1.bin").string()), &out), 0);
    // sha256sum prints 64 hex digits before the file name, so only those are compared.
    EXPECT_EQ(out.substr(0, 64), *Sha256Hex(bytes));
    // The well-known SHA-256 of empty input covers the zero-length case.
    EXPECT_EQ(*Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace zelmor
