#pragma once
// A mod: what one image changes relative to another, by meaning (modules, the boot picture,
// its two settings, the font library), in a ZIP archive of a manifest and one payload per
// entry. The manifest ("manifest.json") names the format and its version, the title, the
// note, the writer's version, each entry and what was not carried.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/json.h"
#include "mod/mod_hunks.h"

namespace zelmor {

inline constexpr char kModFormatName[] = "zelmor-mod";
// Version 1: every module entry carries the module's whole data. Version 2: module entries
// may carry hunks instead (mod_hunks.h); a mod without hunks is still written as version 1.
inline constexpr int kModFormatVersion = 1;
inline constexpr int kModHunkFormatVersion = 2;
inline constexpr char kModManifestName[] = "manifest.json";
// A font entry's payload: per character its code point (16-bit little-endian) and its 72-byte glyph.
inline constexpr std::size_t kModFontRecordBytes = 2 + 72;
// A settings entry's payload: the mode byte, then the dwell byte.
inline constexpr std::size_t kModSettingsBytes = 2;

// A font entry's payload as the text import takes it: the character list (FF FE, then the
// code points) and the glyphs, 72 bytes each.
struct ModFontList {
    std::vector<std::uint8_t> list;
    std::vector<std::uint8_t> glyphs;
};
[[nodiscard]] ModFontList SplitFontRecords(ByteView payload);

enum class ModEntryKind { Module, Picture, Settings, Font };

// "module", "picture", "settings", "font".
[[nodiscard]] const char* ModEntryKindName(ModEntryKind kind);

struct ModEntry {
    ModEntryKind kind = ModEntryKind::Module;
    std::string module;         // the module's name (the one the entry edits: the picture's, the settings', the main code's)
    int occurrence = 1;         // the k-th module of that name, from 1
    std::string baseSha256;     // of the base module's (unpacked) data, the base picture stream,
                                // the base settings bytes, the base library's first n records
    std::string newSha256;      // of the same in the modded image (for a module, its new unpacked data)
    std::string payload;        // the archive member holding the entry's data (none for hunks)
    std::uint64_t size = 0;     // the payload's size
    std::string payloadSha256;  // the payload's SHA-256
    // A font entry: the base library's record, as `zelmor info --json` shows it. Read from
    // a file it holds only the record's named fields with number, boolean or null values,
    // so it is never deeper than one object.
    Json baseLibrary;
    // A module entry with hunks: the changed bytes with their context, the base data's
    // length, and no payload. Its hashes leave out the ranges other entries carry.
    std::vector<ModHunk> hunks;
    std::int64_t dataLength = 0;
    [[nodiscard]] bool HasHunks() const { return !hunks.empty(); }

    // The name --only takes: the kind for a picture, settings or font entry; the module's
    // name for a module entry, with "#k" for a second or later module of that name.
    [[nodiscard]] std::string Label() const;
};

struct ModManifest {
    std::string format = kModFormatName;
    int formatVersion = kModFormatVersion;
    std::string title;
    std::string note;
    std::string writer;  // "zelmor " and the version that wrote it
    std::vector<ModEntry> entries;
    std::vector<std::string> notCarried;  // what differs but the mod does not carry, one line each
};

struct Mod {
    ModManifest manifest;
    std::map<std::string, std::vector<std::uint8_t>> payloads;  // by member name
    [[nodiscard]] const std::vector<std::uint8_t>& Payload(const ModEntry& entry) const;
};

// The manifest as JSON, keys in a fixed order.
[[nodiscard]] Json ModManifestJson(const ModManifest& manifest);
// The manifest's text in the archive: ModManifestJson with a two-space indent.
[[nodiscard]] std::string ModManifestText(const ModManifest& manifest);

// The archive: the manifest first, then the payloads in entry order. Each entry's size and
// SHA-256 are taken from its payload.
[[nodiscard]] Result<std::vector<std::uint8_t>> WriteModArchive(Mod& mod);

// Reads a manifest's JSON text (at most kMaxModManifestBytes, nested at most
// kMaxModManifestDepth deep): refused (CorruptData) as ReadModArchive says below. Of a font
// entry's library record only the fields this program writes are kept.
[[nodiscard]] Result<ModManifest> ReadModManifest(ByteView text);

// Reads a mod archive (ReadZipArchive's limits and refusals), then its manifest: refused
// (CorruptData) when the manifest is missing or does not parse, names another format or
// an unknown version, lacks a field or gives one of the wrong type; when an entry's payload
// is missing or its size or SHA-256 differs from the manifest's; when the archive holds a
// member the manifest does not name; when a settings or font payload has the wrong form.
[[nodiscard]] Result<Mod> ReadModArchive(ByteView archive);

// Reads a mod file: a regular file within kMaxModFileBytes (refused before reading), then ReadModArchive.
[[nodiscard]] Result<Mod> ReadModFile(const std::filesystem::path& path);

}  // namespace zelmor
