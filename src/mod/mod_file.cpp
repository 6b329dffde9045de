/*
 * Reads and writes a mod archive: a zip holding a JSON manifest and one data member for each entry
 * that carries a payload. To write, WriteModArchive picks the format version, fills in each
 * payload entry's size and SHA-256, turns the manifest into text through ModManifestJson, and zips
 * it with the payloads. To read, ReadModFile loads the file under a size cap, and ReadModArchive
 * unzips it and parses the manifest through ReadModManifest, ParseEntry and ParseHunks, all under
 * size, depth and count limits. Each other member must then match exactly one entry by payload
 * name and pass its size, hash and form checks before it is stored in Mod::payloads. Entries with
 * hunks keep their bytes inside the manifest and have no member.
 */
#include "mod/mod_file.h"

#include <algorithm>

#include "common/file_io.h"
#include "common/limits.h"
#include "mod/sha256.h"
#include "mod/zip_archive.h"

namespace zelmor {
namespace {

// Written with keys in a fixed order (Json); read into a tree that finds a key without a
// linear search (a manifest of 100 000 keys must not take quadratic time).
using ReadJson = nlohmann::json;

// Every error built by Invalid starts with this prefix and carries ErrorCode::CorruptData, so a
// malformed mod can be told apart from an I/O or zip failure.
constexpr char kPrefix[] = "改版包无效: ";

Error Invalid(const std::string& what) { return Error{ErrorCode::CorruptData, kPrefix + what}; }

// Compares against ModEntryKindName for each of the four kinds, so the writer and the reader share
// one spelling; an unknown name gives nullopt, which ParseEntry refuses.
std::optional<ModEntryKind> KindByName(const std::string& name) {
    for (const ModEntryKind kind : {ModEntryKind::Module, ModEntryKind::Picture, ModEntryKind::Settings, ModEntryKind::Font})
        if (name == ModEntryKindName(kind)) return kind;
    return std::nullopt;
}

// The field `key` of `object` as a string; an error naming `where` and the key otherwise.
Result<std::string> StringField(const ReadJson& object, const char* key, const std::string& where) {
    // A missing key and a key of the wrong JSON type fail in the same way; for example "title": 5
    // is refused just as an absent title is.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return unexpected(Invalid(where + "缺少文本字段 \"" + key + "\""));
    return it->get<std::string>();
}

// Only JSON integers pass, so "size": 12.0 or "size": "12" is refused.
Result<std::int64_t> NumberField(const ReadJson& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return unexpected(Invalid(where + "缺少整数字段 \"" + key + "\""));
    return it->get<std::int64_t>();
}

// The string check runs first, so a non-string hash reports a missing text field rather than a bad
// hash.
Result<std::string> HashField(const ReadJson& object, const char* key, const std::string& where) {
    auto text = StringField(object, key, where);
    if (!text) return text;
    if (!IsSha256Hex(*text)) return unexpected(Invalid(where + "字段 \"" + key + "\" 不是 64 位十六进制的 SHA-256"));
    return text;
}

// A font entry's library record as this program writes it: its named fields whose values
// are numbers, booleans or null, in the writer's order; anything else in the record is not
// ours and is neither kept nor copied.
Json LibraryRecordFields(const ReadJson& record) {
    // Only these names are looked at. Strings, arrays or objects stored under them are dropped
    // without error, and a field that is absent stays absent.
    static constexpr const char* kFields[] = {"standardLayout", "diamondBefore", "quotesBefore", "codeTableStart",
                                              "charCount",      "glyphDataStart", "glyphDataLength", "startTable",
                                              "endTable",       "glyphCapacity", "mapTable",        "symbolBase"};
    Json kept = Json::object();
    for (const char* field : kFields) {
        const auto it = record.find(field);
        if (it == record.end()) continue;
        // The unsigned test comes first because a non-negative integer also passes
        // is_number_integer; read as int64, a value above the int64 range would not survive.
        if (it->is_number_unsigned()) kept[field] = it->get<std::uint64_t>();
        else if (it->is_number_integer()) kept[field] = it->get<std::int64_t>();
        else if (it->is_number_float()) kept[field] = it->get<double>();
        else if (it->is_boolean()) kept[field] = it->get<bool>();
        else if (it->is_null()) kept[field] = nullptr;
    }
    return kept;
}

// Each byte becomes two lower-case digits, high nibble first, so 0x3A becomes "3a". HexField
// accepts only this form, so hunks written here read back unchanged.
std::string HexText(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// A hunk's bytes: lower-case hex of at most `maxBytes` bytes, its length checked before it is decoded.
Result<std::vector<std::uint8_t>> HexField(const ReadJson& object, const char* key, std::size_t maxBytes, const std::string& where) {
    auto text = StringField(object, key, where);
    if (!text) return unexpected(text.error());
    // The length is checked before anything is allocated. Odd text is refused, and so is text
    // decoding to more than maxBytes: with maxBytes 4, ten characters mean 5 bytes and are
    // refused.
    if (text->size() % 2 != 0 || text->size() / 2 > maxBytes)
        return unexpected(Invalid(where + "的 \"" + key + "\" 不是至多 " + std::to_string(maxBytes) + " 字节的十六进制"));
    std::vector<std::uint8_t> bytes(text->size() / 2);
    // Only 0-9 and a-f count as digits; an upper-case "A" maps to -1, so "0A" is refused at 134.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const int high = digit((*text)[2 * k]), low = digit((*text)[2 * k + 1]);
        if (high < 0 || low < 0) return unexpected(Invalid(where + "的 \"" + key + "\" 含有小写十六进制以外的字符"));
        bytes[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// A module entry's hunks, each checked against the hunk limits before anything is searched.
Status ParseHunks(const ReadJson& item, ModEntry& entry, const std::string& where) {
    // The declared "length" becomes dataLength, and the combined hunk check at 173 measures the
    // hunks against it.
    const auto length = NumberField(item, "length", where);
    if (!length) return unexpected(length.error());
    const auto list = item.find("hunks");
    // ParseEntry calls this only after contains("hunks") succeeded, so the find at 144 always
    // lands on the key.
    if (!list->is_array() || list->empty()) return unexpected(Invalid(where + "的 \"hunks\" 不是非空的列表"));
    // The hunk count is limited before reserve, so a huge list cannot force a large allocation.
    if (list->size() > kMaxModHunksPerEntry)
        return unexpected(Invalid(where + "有 " + std::to_string(list->size()) + " 个片段,多于上限 " + std::to_string(kMaxModHunksPerEntry)));
    entry.dataLength = *length;
    entry.hunks.reserve(list->size());
    for (std::size_t k = 0; k < list->size(); ++k) {
        const ReadJson& h = (*list)[k];
        const std::string at = where + "第 " + std::to_string(k + 1) + " 个片段";
        if (!h.is_object()) return unexpected(Invalid(at + "不是对象"));
        ModHunk hunk;
        const auto offset = NumberField(h, "offset", at);
        if (!offset) return unexpected(offset.error());
        hunk.offset = *offset;
        // All four byte fields are decoded before any error is returned; when several are bad, the
        // first in the order before, old, new, after is reported. The new bytes share the
        // old-bytes limit.
        auto before = HexField(h, "before", kMaxModHunkContextBytes, at);
        auto old = HexField(h, "old", kMaxModHunkOldBytes, at);
        auto replacement = HexField(h, "new", kMaxModHunkOldBytes, at);
        auto after = HexField(h, "after", kMaxModHunkContextBytes, at);
        for (const auto* field : {&before, &old, &replacement, &after})
            if (!*field) return unexpected(field->error());
        const auto exact = h.find("exactOnly");
        if (exact == h.end() || !exact->is_boolean()) return unexpected(Invalid(at + "缺少真假字段 \"exactOnly\""));
        hunk.before = std::move(*before);
        hunk.oldBytes = std::move(*old);
        hunk.newBytes = std::move(*replacement);
        hunk.after = std::move(*after);
        hunk.exactOnly = exact->get<bool>();
        entry.hunks.push_back(std::move(hunk));
    }
    // Once every hunk parses on its own, the whole list is checked together against dataLength,
    // and the failure message is prefixed with the entry's label.
    if (auto fits = CheckHunkLimits(entry.hunks, entry.dataLength); !fits) return unexpected(Invalid(where + ": " + fits.error().message));
    return {};
}

// The label in error messages numbers entries from 1, so entries[0] is reported as the first
// entry.
Result<ModEntry> ParseEntry(const ReadJson& item, std::size_t index, std::int64_t version) {
    const std::string where = "清单第 " + std::to_string(index + 1) + " 个条目";
    if (!item.is_object()) return unexpected(Invalid(where + "不是对象"));
    ModEntry entry;
    const auto kindName = StringField(item, "kind", where);
    if (!kindName) return unexpected(kindName.error());
    const auto kind = KindByName(*kindName);
    if (!kind) return unexpected(Invalid(where + "的种类 \"" + *kindName + "\" 不认识"));
    entry.kind = *kind;
    // The four fields both forms share are read up front but checked only inside each branch, in
    // the order module, occurrence, base hash, new hash.
    const auto module = StringField(item, "module", where);
    const auto occurrence = NumberField(item, "occurrence", where);
    const auto base = HashField(item, "baseSha256", where);
    const auto modded = HashField(item, "newSha256", where);
    // The presence of "hunks" chooses the form. Only a Module entry in a manifest of at least
    // kModHunkFormatVersion may carry hunks; any other kind, or an older version, is refused even
    // when the hunks are well formed.
    if (item.contains("hunks")) {
        if (entry.kind != ModEntryKind::Module || version < kModHunkFormatVersion)
            return unexpected(Invalid(where + "带有片段,但不是版本 2 的模块条目"));
        if (!module) return unexpected(module.error());
        if (!occurrence) return unexpected(occurrence.error());
        if (!base) return unexpected(base.error());
        if (!modded) return unexpected(modded.error());
        // Both forms limit occurrence to 1 through 19 before it is narrowed to int.
        if (*occurrence < 1 || *occurrence > 19) return unexpected(Invalid(where + "的 \"occurrence\" 不在 1 到 19 之间"));
        entry.module = *module;
        entry.occurrence = static_cast<int>(*occurrence);
        entry.baseSha256 = *base;
        entry.newSha256 = *modded;
        if (auto hunks = ParseHunks(item, entry, where); !hunks) return unexpected(hunks.error());
        return entry;
    }
    // Without hunks, the entry names a payload member and gives that member's size and hash, which
    // ReadModArchive later checks against the member itself.
    const auto payload = StringField(item, "payload", where);
    const auto size = NumberField(item, "size", where);
    const auto payloadHash = HashField(item, "payloadSha256", where);
    if (!module) return unexpected(module.error());
    if (!occurrence) return unexpected(occurrence.error());
    if (!base) return unexpected(base.error());
    if (!modded) return unexpected(modded.error());
    if (!payload) return unexpected(payload.error());
    if (!size) return unexpected(size.error());
    if (!payloadHash) return unexpected(payloadHash.error());
    if (*occurrence < 1 || *occurrence > 19) return unexpected(Invalid(where + "的 \"occurrence\" 不在 1 到 19 之间"));
    // A negative size is refused before the cast to unsigned, so the cast cannot wrap a negative
    // number into a large one.
    if (*size < 0 || static_cast<std::uint64_t>(*size) > kMaxModEntryBytes)
        return unexpected(Invalid(where + "的 \"size\" 超出范围"));
    entry.module = *module;
    entry.occurrence = static_cast<int>(*occurrence);
    entry.baseSha256 = *base;
    entry.newSha256 = *modded;
    entry.payload = *payload;
    entry.size = static_cast<std::uint64_t>(*size);
    entry.payloadSha256 = *payloadHash;
    // A font entry must carry a baseLibrary object; only the known numeric, boolean and null
    // fields of it are kept.
    if (entry.kind == ModEntryKind::Font) {
        const auto library = item.find("baseLibrary");
        if (library == item.end() || !library->is_object())
            return unexpected(Invalid(where + "缺少字库记录 \"baseLibrary\""));
        entry.baseLibrary = LibraryRecordFields(*library);
    }
    return entry;
}

}  // namespace

Result<ModManifest> ReadModManifest(ByteView text) {
    // The byte cap is applied before parsing, so an oversized manifest is never parsed.
    if (text.size() > kMaxModManifestBytes)
        return unexpected(Invalid(std::string("清单超过 ") + std::to_string(kMaxModManifestBytes) + " 字节的上限"));
    // The parser keeps its own stack; a value nested past the limit is dropped as it is met
    // (never built) and the manifest refused.
    bool tooDeep = false;
    // Once any value goes past the depth limit, tooDeep stays set and the callback returns false
    // for every later event, so nothing more is built.
    const ReadJson::parser_callback_t limitDepth = [&tooDeep](int depth, ReadJson::parse_event_t, ReadJson&) {
        if (depth > kMaxModManifestDepth) tooDeep = true;
        return !tooDeep;
    };
    const ReadJson json = ReadJson::parse(text.begin(), text.end(), limitDepth, false);
    // The depth check comes before the discarded check, so a too-deep manifest is reported as too
    // deep and not as invalid JSON.
    if (tooDeep)
        return unexpected(Invalid(std::string(kModManifestName) + " 的嵌套超过 " + std::to_string(kMaxModManifestDepth) + " 层"));
    if (json.is_discarded() || !json.is_object()) return unexpected(Invalid(std::string(kModManifestName) + " 不是有效的 JSON 对象"));
    ModManifest manifest;
    const auto format = StringField(json, "format", "清单");
    if (!format) return unexpected(format.error());
    if (*format != kModFormatName) return unexpected(Invalid("格式 \"" + *format + "\" 不是 " + kModFormatName));
    const auto version = NumberField(json, "formatVersion", "清单");
    if (!version) return unexpected(version.error());
    // Both format versions are read, and the version is passed on to ParseEntry, where it decides
    // whether hunks are allowed.
    if (*version != kModFormatVersion && *version != kModHunkFormatVersion)
        return unexpected(Invalid("格式版本 " + std::to_string(*version) + " 不认识 (本程序读版本 " +
                                       std::to_string(kModFormatVersion) + " 和 " + std::to_string(kModHunkFormatVersion) + ")"));
    manifest.formatVersion = static_cast<int>(*version);
    // Title, note and writer must all be present as strings; an empty string is accepted.
    const auto title = StringField(json, "title", "清单");
    const auto note = StringField(json, "note", "清单");
    const auto writer = StringField(json, "writer", "清单");
    if (!title) return unexpected(title.error());
    if (!note) return unexpected(note.error());
    if (!writer) return unexpected(writer.error());
    manifest.title = *title;
    manifest.note = *note;
    manifest.writer = *writer;
    const auto entries = json.find("entries");
    if (entries == json.end() || !entries->is_array()) return unexpected(Invalid("清单缺少条目列表 \"entries\""));
    // Entries are parsed in order, and the first bad one stops the read with its position.
    for (std::size_t i = 0; i < entries->size(); ++i) {
        auto entry = ParseEntry((*entries)[i], i, *version);
        if (!entry) return unexpected(entry.error());
        manifest.entries.push_back(std::move(*entry));
    }
    // notCarried must be present even when empty, and every item in it must be a string.
    const auto notCarried = json.find("notCarried");
    if (notCarried == json.end() || !notCarried->is_array()) return unexpected(Invalid("清单缺少列表 \"notCarried\""));
    for (const ReadJson& line : *notCarried) {
        if (!line.is_string()) return unexpected(Invalid("\"notCarried\" 中有非文本项"));
        manifest.notCarried.push_back(line.get<std::string>());
    }
    return manifest;
}

namespace {

// The payload's form as its kind needs it.
Status CheckPayloadForm(const ModEntry& entry, const std::vector<std::uint8_t>& data) {
    // The message uses the entry's Label, so a module is named with its occurrence.
    const std::string name = "条目 \"" + entry.Label() + "\" 的数据";
    // A settings payload must be exactly kModSettingsBytes long.
    if (entry.kind == ModEntryKind::Settings && data.size() != kModSettingsBytes)
        return unexpected(Invalid(name + "应为 2 字节,实有 " + std::to_string(data.size()) + " 字节"));
    // A font payload must hold at least one record, only whole records, and at most
    // kMaxImportCharacters of them; one and a half records' worth of bytes is refused.
    if (entry.kind == ModEntryKind::Font &&
        (data.empty() || data.size() % kModFontRecordBytes != 0 || data.size() / kModFontRecordBytes > kMaxImportCharacters))
        return unexpected(Invalid(name + "的大小 " + std::to_string(data.size()) + " 不是 1 到 " +
                                       std::to_string(kMaxImportCharacters) + " 个字的记录 (每个 74 字节)"));
    // Picture and module payloads only need to be non-empty.
    if ((entry.kind == ModEntryKind::Picture || entry.kind == ModEntryKind::Module) && data.empty())
        return unexpected(Invalid(name + "为空"));
    return {};
}

}  // namespace

// Each record is split: its first two bytes are appended to list after the two lead bytes, and the
// rest go to glyphs. With two records, list holds 6 bytes and glyphs holds 2 ×
// (kModFontRecordBytes − 2). Trailing bytes short of a full record are ignored.
ModFontList SplitFontRecords(ByteView payload) {
    const std::size_t n = payload.size() / kModFontRecordBytes;
    ModFontList out;
    out.list = {0xFF, 0xFE};
    out.glyphs.reserve(n * (kModFontRecordBytes - 2));
    for (std::size_t k = 0; k < n; ++k) {
        const auto record = payload.subspan(k * kModFontRecordBytes, kModFontRecordBytes);
        out.list.insert(out.list.end(), record.begin(), record.begin() + 2);
        out.glyphs.insert(out.glyphs.end(), record.begin() + 2, record.end());
    }
    return out;
}

// These names are the ones the writer emits and KindByName reads back; the return after the switch
// covers values outside the four enumerators.
const char* ModEntryKindName(ModEntryKind kind) {
    switch (kind) {
        case ModEntryKind::Module: return "module";
        case ModEntryKind::Picture: return "picture";
        case ModEntryKind::Settings: return "settings";
        case ModEntryKind::Font: return "font";
    }
    return "module";
}

// Non-module entries are named by kind alone. A module is named by its module name, with
// "#occurrence" added only above 1, so occurrence 2 of "abc" reads "abc#2".
std::string ModEntry::Label() const {
    if (kind != ModEntryKind::Module) return ModEntryKindName(kind);
    return occurrence > 1 ? module + "#" + std::to_string(occurrence) : module;
}

// An unknown payload name gives a reference to a static empty vector, so the returned reference
// stays valid after the call.
const std::vector<std::uint8_t>& Mod::Payload(const ModEntry& entry) const {
    static const std::vector<std::uint8_t> kNone;
    const auto it = payloads.find(entry.payload);
    return it == payloads.end() ? kNone : it->second;
}

// The two entry forms written here are the ones ParseEntry reads. Hunk entries get length and
// hunks but no payload fields; the others get payload, size and hash, and font entries also get
// baseLibrary.
Json ModManifestJson(const ModManifest& m) {
    Json json;
    json["format"] = m.format;
    json["formatVersion"] = m.formatVersion;
    json["title"] = m.title;
    json["note"] = m.note;
    json["writer"] = m.writer;
    json["entries"] = Json::array();
    for (const ModEntry& e : m.entries) {
        Json item;
        item["kind"] = ModEntryKindName(e.kind);
        item["module"] = e.module;
        item["occurrence"] = e.occurrence;
        item["baseSha256"] = e.baseSha256;
        item["newSha256"] = e.newSha256;
        if (e.HasHunks()) {
            item["length"] = e.dataLength;
            item["hunks"] = Json::array();
            for (const ModHunk& h : e.hunks) {
                Json hunk;
                hunk["offset"] = h.offset;
                hunk["before"] = HexText(h.before);
                hunk["old"] = HexText(h.oldBytes);
                hunk["new"] = HexText(h.newBytes);
                hunk["after"] = HexText(h.after);
                hunk["exactOnly"] = h.exactOnly;
                item["hunks"].push_back(std::move(hunk));
            }
            json["entries"].push_back(std::move(item));
            continue;
        }
        item["payload"] = e.payload;
        item["size"] = e.size;
        item["payloadSha256"] = e.payloadSha256;
        if (e.kind == ModEntryKind::Font)
            item["baseLibrary"] = e.baseLibrary;
        json["entries"].push_back(std::move(item));
    }
    json["notCarried"] = m.notCarried;
    return json;
}

// Indents by two spaces and ends with a newline.
std::string ModManifestText(const ModManifest& manifest) { return JsonText(ModManifestJson(manifest), 2) + "\n"; }

Result<std::vector<std::uint8_t>> WriteModArchive(Mod& mod) {
    const auto& entries = mod.manifest.entries;
    // The version is derived from the entries, so a manifest with any hunk entry always declares
    // the version ParseEntry requires for hunks.
    mod.manifest.formatVersion = std::any_of(entries.begin(), entries.end(), [](const ModEntry& e) { return e.HasHunks(); })
                                     ? kModHunkFormatVersion
                                     : kModFormatVersion;
    // Size and hash are recomputed from the current payloads before the manifest text is made, so
    // the manifest agrees with the members ReadModArchive will check.
    for (ModEntry& entry : mod.manifest.entries) {
        if (entry.HasHunks()) continue;
        const std::vector<std::uint8_t>& data = mod.Payload(entry);
        entry.size = data.size();
        auto hash = Sha256Hex(data);
        if (!hash) return unexpected(hash.error());
        entry.payloadSha256 = *hash;
    }
    const std::string manifest = ModManifestText(mod.manifest);
    std::vector<ZipMember> members;
    // The manifest is always the first member, followed by one member for each payload entry, in
    // entry order.
    members.push_back({kModManifestName, std::vector<std::uint8_t>(manifest.begin(), manifest.end())});
    for (const ModEntry& entry : mod.manifest.entries)
        if (!entry.HasHunks()) members.push_back({entry.payload, mod.Payload(entry)});
    return WriteZipArchive(members);
}

Result<Mod> ReadModArchive(ByteView archive) {
    auto members = ReadZipArchive(archive);
    if (!members) return unexpected(members.error());
    Mod mod;
    const ZipMember* manifestMember = nullptr;
    // If several members carry the manifest name, the last one is used; the others reach the loop
    // at 419, cannot be found in named, and are refused as unlisted.
    for (const ZipMember& member : *members)
        if (member.name == kModManifestName) manifestMember = &member;
    if (!manifestMember) return unexpected(Invalid(std::string("缺少清单 ") + kModManifestName));
    auto manifest = ReadModManifest(manifestMember->data);
    if (!manifest) return unexpected(manifest.error());
    mod.manifest = std::move(*manifest);
    // named maps each payload name to its entry. A payload name that repeats, or that equals the
    // manifest's name, is refused.
    std::map<std::string, const ModEntry*> named;
    for (const ModEntry& entry : mod.manifest.entries) {
        if (entry.HasHunks()) continue;
        if (entry.payload == kModManifestName || !named.emplace(entry.payload, &entry).second)
            return unexpected(Invalid("数据文件 \"" + entry.payload + "\" 被清单列出两次"));
    }
    // Each remaining member must be listed, have the declared size, have the declared hash, and
    // have the form its kind needs; only then is its data moved into payloads.
    for (ZipMember& member : *members) {
        if (&member == manifestMember) continue;
        const auto it = named.find(member.name);
        if (it == named.end()) return unexpected(Invalid("含有清单未列出的文件 \"" + member.name + "\""));
        const ModEntry& entry = *it->second;
        // Size is compared before hashing, so a wrong-sized member is refused without being
        // hashed.
        if (member.data.size() != entry.size)
            return unexpected(Invalid("数据文件 \"" + member.name + "\" 有 " + std::to_string(member.data.size()) +
                                           " 字节,清单写的是 " + std::to_string(entry.size) + " 字节"));
        auto hash = Sha256Hex(member.data);
        if (!hash) return unexpected(hash.error());
        // The message shows only the first 8 hex digits of each hash.
        if (*hash != entry.payloadSha256)
            return unexpected(Invalid("数据文件 \"" + member.name + "\" 的 SHA-256 是 " + hash->substr(0, 8) +
                                           "...,清单写的是 " + entry.payloadSha256.substr(0, 8) + "...(已被改动或损坏)"));
        if (auto form = CheckPayloadForm(entry, member.data); !form) return unexpected(form.error());
        mod.payloads.emplace(member.name, std::move(member.data));
    }
    // Every payload entry must have been matched by some member; a listed but absent file is
    // refused.
    for (const ModEntry& entry : mod.manifest.entries)
        if (!entry.HasHunks() && !mod.payloads.contains(entry.payload))
            return unexpected(Invalid("缺少数据文件 \"" + entry.payload + "\""));
    return mod;
}

Result<Mod> ReadModFile(const std::filesystem::path& path) {
    // The file is read under kMaxModFileBytes before anything is unzipped.
    auto bytes = ReadInputFile(path, kMaxModFileBytes, kModLimitName);
    if (!bytes) return unexpected(bytes.error());
    return ReadModArchive(*bytes);
}

}  // namespace zelmor
