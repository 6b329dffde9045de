// Fuzz target for the mod reader: any bytes as a mod file from a stranger. The archive is
// read within the named limits; what is accepted must be whole (every entry's payload of
// the size and SHA-256 its manifest gives) and its manifest must write out again as JSON
// that reads back the same.
#include <cstddef>
#include <cstdint>

#include "common/limits.h"
#include "fuzz_checks.h"
#include "mod/mod_file.h"
#include "mod/sha256.h"
#include "mod/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    const ByteView bytes(data, size);
    auto mod = ReadModArchive(bytes);
    if (!mod) {
        fuzz::Expect(!mod.error().message.empty(), "a refusal says what is wrong");
        return 0;
    }
    std::uint64_t total = 0;
    for (const ModEntry& entry : mod->manifest.entries) {
        const auto& payload = mod->Payload(entry);
        if (entry.HasHunks()) {
            // Hunks instead of a payload, each within the limits the reader checks.
            fuzz::Expect(payload.empty(), "no payload beside hunks");
            fuzz::Expect(entry.hunks.size() <= kMaxModHunksPerEntry, "hunks within their count");
            for (const ModHunk& hunk : entry.hunks) {
                fuzz::Expect(hunk.oldBytes.size() == hunk.newBytes.size(), "a hunk's old and new bytes of one length");
                fuzz::Expect(hunk.oldBytes.size() <= kMaxModHunkOldBytes, "a hunk's old bytes within their limit");
                fuzz::Expect(hunk.before.size() <= kMaxModHunkContextBytes && hunk.after.size() <= kMaxModHunkContextBytes,
                             "a hunk's context within its limit");
            }
            continue;
        }
        fuzz::Expect(payload.size() == entry.size, "payload of the manifest's size");
        fuzz::Expect(Sha256Hex(payload).value_or("") == entry.payloadSha256, "payload of the manifest's SHA-256");
        total += payload.size();
        fuzz::Consume(static_cast<std::uint32_t>(entry.Label().size()));
    }
    fuzz::Expect(total <= kMaxModUnpackedBytes, "payloads within the unpacked limit");
    // The manifest written again reads back as the same manifest.
    Mod copy = *mod;
    auto archive = WriteModArchive(copy);
    fuzz::Expect(archive.has_value(), "an accepted mod can be written again");
    if (archive) {
        auto again = ReadModArchive(*archive);
        fuzz::Expect(again.has_value(), "a written mod reads back");
        if (again) fuzz::Expect(ModManifestJson(again->manifest) == ModManifestJson(mod->manifest), "the same manifest");
    }
    return 0;
}
