// Writes hostile mod files into a folder, for `make hostile`:
//   make_hostile_mods FOLDER
// inflating.zmod (3 GiB of zeros behind a declared 1000 bytes), declares-3g.zmod (a payload
// declaring 3 GiB), entries-100000.zmod, dot-dot.zmod ("../evil"), slash.zmod ("a/b"),
// tampered.zmod (a payload changed after the manifest was written); and the test images' mod
// with a hand-written manifest: nested-in-entry.zmod and nested-at-top.zmod (a value nested
// 100 000 deep in a font entry's library record and beside the manifest's keys),
// keys-100000.zmod (100 000 more keys), title-escapes.zmod (terminal escapes and markup).
// Hunks over a module of 16 MiB ("channels"): big-base.bin and big-target.bin (the same
// module with 64 bytes inserted at its start, so every hunk is searched by its context),
// hunks-4096.zmod (4096 one-byte changes made by mod create); flat-target.bin (the module
// all 0xAA but for a 0x01 every 300 bytes) and repeated-context.zmod (4096 hunks whose
// context is 0xAA repeated, each differing from the others in its last two bytes only, so every
// hunk's anchor is met all over the module and each comparison fails late).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "fixtures/compared_images.h"
#include "fixtures/mod_fixtures.h"
#include "image/module_table.h"
#include "mod/mod_create.h"
#include "mod/zip_archive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBigModule = zelmor::kMaxUnpackedBytes;

Bytes ImageWithChannels(const Bytes& channels) {
    std::vector<zelmor::ModuleSpec> modules = zelmor::testing::ComparedImageModules();
    modules[zelmor::testing::kComparedPlain].data = channels;
    modules[zelmor::testing::kComparedPlain].room = static_cast<std::int64_t>(channels.size()) + 4096;
    return zelmor::BuildImage(modules);
}

// The mod of 4096 one-byte changes of the big module.
std::optional<Bytes> ManyHunksMod(const Bytes& base, const Bytes& channels) {
    using namespace zelmor;
    Bytes changed = channels;
    for (std::size_t k = 0; k < kMaxModHunksPerEntry; ++k) changed[1000 + k * (kBigModule / kMaxModHunksPerEntry - 1)] ^= 0xFF;
    const Bytes modded = ImageWithChannels(changed);
    ModuleTable a, b;
    WalkModuleChain(base, a);
    WalkModuleChain(modded, b);
    auto mod = CreateMod(base, a, modded, b, {});
    if (!mod || mod->manifest.entries.size() != 1 || mod->manifest.entries[0].hunks.size() != kMaxModHunksPerEntry) return std::nullopt;
    auto archive = WriteModArchive(*mod);
    if (!archive) return std::nullopt;
    return *archive;
}

std::optional<Bytes> RepeatedContextMod() {
    using namespace zelmor;
    Mod mod;
    ModEntry entry;
    entry.module = "channels";
    entry.baseSha256 = std::string(64, '0');
    entry.newSha256 = std::string(64, '1');
    entry.dataLength = static_cast<std::int64_t>(kBigModule);
    for (std::size_t k = 0; k < kMaxModHunksPerEntry; ++k) {
        ModHunk h;
        h.before.assign(kMaxModHunkContextBytes, 0xAA);
        h.after.assign(kMaxModHunkContextBytes, 0xAA);
        h.after[h.after.size() - 2] = static_cast<std::uint8_t>(k >> 8);
        h.after.back() = static_cast<std::uint8_t>(k);
        h.oldBytes = {0x01};
        h.newBytes = {0x02};
        h.offset = static_cast<std::int64_t>(kMaxModHunkContextBytes + k * 1024);
        entry.hunks.push_back(std::move(h));
    }
    mod.manifest.entries.push_back(std::move(entry));
    auto archive = WriteModArchive(mod);
    if (!archive) return std::nullopt;
    return *archive;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelmor;
    using namespace zelmor::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile_mods FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::vector<std::uint8_t> one = {1};
    std::vector<RawZipMember> many;
    for (int k = 0; k < 100000; ++k) many.push_back(StoredMember("e" + std::to_string(k), {}));
    // A real mod whose payload changes after its manifest was written.
    ModuleTable a, b;
    WalkModuleChain(BuildModImages().v1, a);
    WalkModuleChain(BuildModImages().v1Modded, b);
    auto mod = CreateMod(BuildModImages().v1, a, BuildModImages().v1Modded, b, {});
    std::vector<RawZipMember> tampered;
    if (mod)
        if (auto archive = WriteModArchive(*mod))
            if (auto members = ReadZipArchive(*archive))
                for (const ZipMember& m : *members) tampered.push_back(StoredMember(m.name, m.data));
    if (tampered.size() < 2) {
        std::fprintf(stderr, "make_hostile_mods: the test images give no mod\n");
        return 1;
    }
    tampered[1].stored[0] ^= 1;
    tampered[1] = StoredMember(tampered[1].name, tampered[1].stored);
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"inflating.zmod", BuildRawZip({InflatingMember("manifest.json", std::uint64_t{3} << 30, 1000)})},
        {"declares-3g.zmod", BuildRawZip({InflatingMember("manifest.json", 1 << 20, std::uint64_t{3} << 30)})},
        {"entries-100000.zmod", BuildRawZip(many)},
        {"dot-dot.zmod", BuildRawZip({StoredMember("manifest.json", one), StoredMember("../evil", one)})},
        {"slash.zmod", BuildRawZip({StoredMember("a/b", one)})},
        {"tampered.zmod", BuildRawZip(tampered)},
        {"nested-in-entry.zmod", TestModWithManifest(ManifestNestedInEntry(100000))},
        {"nested-at-top.zmod", TestModWithManifest(ManifestNestedAtTop(100000))},
        {"keys-100000.zmod", TestModWithManifest(ManifestWithKeys(100000))},
        {"title-escapes.zmod", TestModWithManifest(ManifestWithTitle("\"\\u001b]0;owned\\u0007\\u001b[2J<b>x</b><!--\\u0085\""))},
    };
    for (const auto& [name, bytes] : files)
        if (auto written = WriteFileAtomic(folder / name, bytes); !written) {
            std::fprintf(stderr, "make_hostile_mods: %s\n", written.error().message.c_str());
            return 1;
        }
    const Bytes channels = zelmor::CodeBytes(kBigModule, 17);
    const Bytes base = ImageWithChannels(channels);
    Bytes moved = zelmor::CodeBytes(64, 5);
    moved.insert(moved.end(), channels.begin(), channels.end() - 64);
    Bytes flat(kBigModule, 0xAA);
    for (std::size_t k = 0; k < flat.size(); k += 300) flat[k] = 0x01;
    const auto manyHunks = ManyHunksMod(base, channels);
    const auto repeated = RepeatedContextMod();
    if (!manyHunks || !repeated) {
        std::fprintf(stderr, "make_hostile_mods: the hunk mods could not be made\n");
        return 1;
    }
    const std::pair<const char*, Bytes> big[] = {
        {"big-base.bin", base},
        {"big-target.bin", ImageWithChannels(moved)},
        {"flat-target.bin", ImageWithChannels(flat)},
        {"hunks-4096.zmod", *manyHunks},
        {"repeated-context.zmod", *repeated},
    };
    for (const auto& [name, bytes] : big)
        if (auto written = WriteFileAtomic(folder / name, bytes); !written) {
            std::fprintf(stderr, "make_hostile_mods: %s\n", written.error().message.c_str());
            return 1;
        }
    return 0;
}
