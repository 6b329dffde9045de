// Writes hostile mod files into a folder, for `make hostile`:
//   make_hostile_mods FOLDER
// inflating.zmod (3 GiB of zeros behind a declared 1000 bytes), declares-3g.zmod (a payload
// declaring 3 GiB), entries-100000.zmod, dot-dot.zmod ("../evil"), slash.zmod ("a/b"),
// tampered.zmod (a payload changed after the manifest was written); and the test images' mod
// with a hand-written manifest: nested-in-entry.zmod and nested-at-top.zmod (a value nested
// 100 000 deep in a font entry's library record and beside the manifest's keys),
// keys-100000.zmod (100 000 more keys), title-escapes.zmod (terminal escapes and markup).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fixtures/mod_fixtures.h"
#include "image/module_table.h"
#include "mod/mod_create.h"
#include "mod/zip_archive.h"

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
    return 0;
}
