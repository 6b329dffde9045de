/*
 * Compares two images module by module and reports what changed. Modules are paired by the k-th
 * occurrence of the same raw name. Each pair has its header fields, reserved header bytes, start
 * and data compared; packed data is decoded on both sides, one side on a side task, and inner CRC
 * bytes are set apart so that a CRC-only change ranks below a content change. Modules left
 * unpaired are listed as removed or added, and picture settings and the bytes outside every
 * module's covered range are compared last. FirstDifferingBytes reads a pair's data the same way
 * again to show the bytes at the recorded first change.
 */
#include "image/image_diff.h"

#include <algorithm>
#include <future>

#include "common/side_task.h"
#include "image/picture_settings.h"

namespace zelmor {
namespace {

// Header bytes by field; the CRC (12 to 15) is compared on its own.
struct HeaderField {
    // The label put into ModuleDiff::fields when this field differs.
    const char* name;
    // The offset counted from the header's first byte.
    std::int64_t offset;
    std::int64_t size;
};
// Bytes in none of these fields and not in the CRC count as reserved; they are reported together
// as one "reserved" field.
constexpr HeaderField kHeaderFields[] = {
    {"id", 0, 4},
    {"length", kHeaderLengthOffset, 4},
    {"nextOffset", kHeaderNextOffset, 4},
    {"name", kHeaderNameOffset, kNameBytes},
    {"date", kHeaderDateOffset, kDateBytes},
};

// The raw name up to its first zero byte: the key modules are matched by.
std::string NameKey(const ModuleEntry& m) {
    // When there is no zero byte, the key is all kNameBytes bytes; anything after the first zero
    // is ignored.
    const auto end = std::find(m.name.begin(), m.name.begin() + kNameBytes, std::uint8_t{0});
    return std::string(m.name.begin(), end);
}

// The module of `other` that module i of `table` is matched with: the k-th module of the
// same raw name (NameKey) for the k-th in `table`; -1 when `other` has fewer of that name.
int SameRawNameOccurrence(const ModuleTable& table, int i, const ModuleTable& other) {
    const std::string key = NameKey(table.Module(i));
    int k = 0;  // modules of this name before i
    // Example: with names X, Y, X in `table` and X, X in `other`, module 2 has k = 1 and is paired
    // with other's module 1. With a single X in `other`, it gets -1.
    for (int j = 0; j < i; ++j) k += NameKey(table.Module(j)) == key;
    for (int j = 0, seen = 0; j < other.count; ++j)
        if (NameKey(other.Module(j)) == key && seen++ == k) return j;
    return -1;
}

// The module's stored data (length - 112 bytes after its header), cut at the image's end.
ByteView StoredData(ByteView image, const ModuleEntry& m) {
    const ModuleRange data = ModuleDataRange(m);
    const std::int64_t begin = data.first;
    // A range that starts at or past the image's end gives an empty view.
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(image.size()), data.last);
    if (begin >= end) return {};
    return image.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// The unpacked data of a packed module, or nothing when it declares more than the
// comparison allocates, does not decode, or decodes to fewer bytes than it declares.
std::optional<std::vector<std::uint8_t>> Unpacked(ByteView stored) {
    const auto declared = PackedUnpackedSize(stored);
    // The declared size is checked before any decoding, so a stream that claims a huge size
    // allocates nothing.
    if (!declared || *declared > kDiffMaxUnpackedBytes) return std::nullopt;
    auto data = UnpackModuleData(stored, *declared);
    if (!data || !data->complete) return std::nullopt;
    return std::move(data->bytes);
}

// Differing bytes over the common length plus the difference in length, and the first.
struct DataDiff {
    std::int64_t changed = 0;
    std::optional<std::int64_t> first;
};
// Example: 01 02 03 against 01 05 03 07 gives first 1 and changed 2, one differing byte plus one
// extra byte. When only the lengths differ, first is the shorter length.
DataDiff CompareBytes(ByteView x, ByteView y) {
    const std::size_t common = std::min(x.size(), y.size());
    DataDiff d;
    if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(common), y.begin())) {
        std::size_t at = 0;
        while (x[at] == y[at]) ++at;
        d.first = static_cast<std::int64_t>(at);
        std::int64_t changed = 0;
        for (; at < common; ++at) changed += x[at] != y[at];
        d.changed = changed;
    }
    const std::size_t longer = std::max(x.size(), y.size());
    if (longer != common) {
        d.changed += static_cast<std::int64_t>(longer - common);
        if (!d.first) d.first = static_cast<std::int64_t>(common);
    }
    return d;
}

bool HasInnerCrc(const ModuleEntry& m) { return InnerCrcPlaceOf(m.id, m.length).has_value(); }

// The two sides' data as the comparison reads them.
struct ComparedData {
    // These own the decoded bytes. Since a and b may view them, a and b stay valid only while
    // these vectors live.
    std::optional<std::vector<std::uint8_t>> unpackedA, unpackedB;
    ByteView a, b;
    // False when a packed side failed to decode; a and b are then both the stored bytes.
    bool unpacked = true;
    bool storedIdentical = false;
};

ComparedData ReadComparedData(ByteView imageA, const ModuleEntry& ma, ByteView imageB, const ModuleEntry& mb) {
    ComparedData c;
    c.a = StoredData(imageA, ma);
    c.b = StoredData(imageB, mb);
    c.storedIdentical = std::equal(c.a.begin(), c.a.end(), c.b.begin(), c.b.end());
    // Equal stored bytes unpack alike: nothing to decode.
    if ((!ma.packed && !mb.packed) || (c.storedIdentical && ma.packed == mb.packed)) return c;
    // The two sides decode at the same time (where the build has threads); each reads only
    // its own image.
    std::future<std::optional<std::vector<std::uint8_t>>> pendingA;
    // A's decoding starts first so that B's decoding, on this thread, can overlap it; get() below
    // waits for A.
    if (ma.packed) pendingA = std::async(SideTaskLaunch(), Unpacked, c.a);
    if (mb.packed) c.unpackedB = Unpacked(c.b);
    if (ma.packed) c.unpackedA = pendingA.get();
    // If either side fails, both decoded copies are dropped, so the comparison falls back to
    // stored bytes against stored bytes.
    if ((ma.packed && !c.unpackedA) || (mb.packed && !c.unpackedB)) {
        c.unpacked = false;
        c.unpackedA.reset();
        c.unpackedB.reset();
        return c;
    }
    // A plain side keeps its stored bytes, so a plain module is compared with the other side's
    // unpacked data.
    if (c.unpackedA) c.a = *c.unpackedA;
    if (c.unpackedB) c.b = *c.unpackedB;
    return c;
}

ModuleDiff ComparePair(ByteView imageA, const ModuleTable& tableA, int ia, ByteView imageB, const ModuleTable& tableB,
                       int ib) {
    const ModuleEntry& ma = tableA.Module(ia);
    const ModuleEntry& mb = tableB.Module(ib);
    ModuleDiff d;
    d.name = ModuleNameText(ma);
    d.a = ia;
    d.b = ib;
    // The walk lists only modules whose 128 header bytes lie inside the image.
    const ByteView headerA = imageA.subspan(static_cast<std::size_t>(ma.start), kModuleHeaderSize);
    const ByteView headerB = imageB.subspan(static_cast<std::size_t>(mb.start), kModuleHeaderSize);
    bool reservedDiffers = false;
    // Any differing byte outside the listed fields and the CRC sets reservedDiffers; the reserved
    // bytes get one entry however many of them differ.
    for (std::int64_t at = 0; at < kModuleHeaderSize; ++at) {
        bool inField = at >= kHeaderCrcOffset && at < kHeaderCrcOffset + 4;
        for (const HeaderField& f : kHeaderFields) inField |= at >= f.offset && at < f.offset + f.size;
        if (!inField && headerA[static_cast<std::size_t>(at)] != headerB[static_cast<std::size_t>(at)]) reservedDiffers = true;
    }
    // Field names are added in kHeaderFields order, then "reserved", then "start".
    for (const HeaderField& f : kHeaderFields) {
        const auto x = headerA.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.size));
        const auto y = headerB.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.size));
        if (!std::equal(x.begin(), x.end(), y.begin())) d.fields.emplace_back(f.name);
    }
    if (reservedDiffers) d.fields.emplace_back("reserved");
    // A module that moved counts as Changed even when all its bytes are identical.
    if (ma.start != mb.start) d.fields.emplace_back("start");

    const ComparedData data = ReadComparedData(imageA, ma, imageB, mb);
    d.unpacked = data.unpacked;
    bool innerCrcDiffers = false;
    // Identical stored bytes skip the byte comparison entirely.
    if (!data.storedIdentical) {
        ByteView x = data.a, y = data.b;
        // Stored bytes of two inner-CRC modules of one length: the last four bytes are a CRC.
        const bool storedCompared = !(ma.packed || mb.packed) || !data.unpacked;
        // The last four bytes are set apart only when both sides have an inner CRC, the same
        // length and size, and A's data is not cut short by the image's end. A difference there
        // then sets only innerCrcDiffers.
        if (storedCompared && HasInnerCrc(ma) && HasInnerCrc(mb) && x.size() == y.size() &&
            x.size() >= static_cast<std::size_t>(kInnerCrcBytes) && ma.length == mb.length &&
            StoredData(imageA, ma).size() == static_cast<std::size_t>(ma.length - kLengthHeaderPart)) {
            const std::size_t body = x.size() - kInnerCrcBytes;
            innerCrcDiffers = !std::equal(x.begin() + static_cast<std::ptrdiff_t>(body), x.end(), y.begin() + static_cast<std::ptrdiff_t>(body));
            x = x.first(body);
            y = y.first(body);
        }
        // Offsets and counts are relative to the data's start, and refer to the decoded data when
        // it was decoded.
        const DataDiff dd = CompareBytes(x, y);
        d.dataBytesChanged = dd.changed;
        d.firstChange = dd.first;
    }
    // Any header field or data change makes the pair Changed. Otherwise, a difference only in the
    // stored header CRC or the inner CRC makes it Crc.
    if (!d.fields.empty() || d.dataBytesChanged > 0) d.status = ModuleDiffStatus::Changed;
    else if (ma.storedCrc != mb.storedCrc || innerCrcDiffers) d.status = ModuleDiffStatus::Crc;
    return d;
}

// Only the index of the side holding the module is set; the other stays empty, which
// FirstDifferingBytes refuses.
ModuleDiff Unmatched(const ModuleEntry& m, int index, bool inA) {
    ModuleDiff d;
    d.name = ModuleNameText(m);
    (inA ? d.a : d.b) = index;
    d.status = inA ? ModuleDiffStatus::Removed : ModuleDiffStatus::Added;
    return d;
}

// File offsets in either image's module headers and data, merged and sorted.
std::vector<std::pair<std::int64_t, std::int64_t>> CoveredRanges(ByteView a, const ModuleTable& tableA, ByteView b,
                                                                 const ModuleTable& tableB) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (const auto& [image, table] : {std::pair{a, &tableA}, std::pair{b, &tableB}}) {
        for (int i = 0; i < table->count; ++i) {
            const ModuleEntry& m = table->Module(i);
            // Each module covers its header or its CRC-covered range, whichever reaches farther,
            // clipped to its own image's size.
            const std::int64_t content = std::max<std::int64_t>(kModuleHeaderSize, CrcCoveredRange(0, m.length).last);
            ranges.emplace_back(m.start, std::min<std::int64_t>(std::int64_t{m.start} + content, static_cast<std::int64_t>(image.size())));
        }
    }
    // Sorting by start lets one pass merge the ranges: those that overlap or touch are joined, so
    // [0, 100), [100, 300) and [250, 400) become [0, 400).
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second) merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    return merged;
}

OutsideDiff CompareOutside(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    OutsideDiff d;
    const std::int64_t common = static_cast<std::int64_t>(std::min(a.size(), b.size()));
    const std::int64_t longer = static_cast<std::int64_t>(std::max(a.size(), b.size()));
    // Counts a gap's changes: bytes inside both images are compared with CompareBytes, and bytes
    // present only in the longer image each count as changed. Because gaps arrive in ascending
    // order, firstChange keeps the lowest differing offset.
    const auto gap = [&](std::int64_t begin, std::int64_t end) {
        const std::int64_t inCommon = std::min(end, common);
        if (begin < inCommon) {
            const DataDiff dd = CompareBytes(a.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(inCommon - begin)),
                                             b.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(inCommon - begin)));
            if (dd.first && !d.firstChange) d.firstChange = begin + *dd.first;
            d.bytesChanged += dd.changed;
        }
        const std::int64_t beyond = std::max(begin, common);
        if (beyond < end) {
            if (!d.firstChange) d.firstChange = beyond;
            d.bytesChanged += end - beyond;
        }
    };
    std::int64_t at = 0;
    for (const auto& [begin, end] : CoveredRanges(a, tableA, b, tableB)) {
        // Example: images of 1000 and 1200 bytes covered by [0, 400) and [600, 800) have the gaps
        // [400, 600) and [800, 1200) compared; the 200 bytes beyond 1000 all count as changed.
        if (begin > at) gap(at, std::min(begin, longer));
        at = std::max(at, end);
    }
    if (at < longer) gap(at, longer);
    return d;
}

std::optional<SettingsDiff> CompareSettings(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    const auto settingsA = ReadPictureSettings(a, tableA);
    const auto settingsB = ReadPictureSettings(b, tableB);
    // Settings are compared only when both images give them; nullopt makes Same() ignore settings.
    if (!settingsA || !settingsB) return std::nullopt;
    return SettingsDiff{settingsA->mode, settingsB->mode, settingsA->dwell, settingsB->dwell};
}

}  // namespace

bool ImageDiff::Same() const {
    for (const ModuleDiff& m : modules)
        if (m.status != ModuleDiffStatus::Same) return false;
    return (!settings || settings->Same()) && outside.bytesChanged == 0;
}

ImageDiff CompareImages(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    ImageDiff diff;
    // Each B module can be paired at most once, because distinct occurrences of a name map to
    // distinct indices. The unpaired rest are added after A's modules, in B's order.
    std::vector<bool> matchedB(static_cast<std::size_t>(tableB.count), false);
    for (int ia = 0; ia < tableA.count; ++ia) {
        const int ib = SameRawNameOccurrence(tableA, ia, tableB);
        if (ib < 0) {
            diff.modules.push_back(Unmatched(tableA.Module(ia), ia, true));
            continue;
        }
        matchedB[static_cast<std::size_t>(ib)] = true;
        diff.modules.push_back(ComparePair(a, tableA, ia, b, tableB, ib));
    }
    for (int ib = 0; ib < tableB.count; ++ib)
        if (!matchedB[static_cast<std::size_t>(ib)]) diff.modules.push_back(Unmatched(tableB.Module(ib), ib, false));
    diff.settings = CompareSettings(a, tableA, b, tableB);
    diff.outside = CompareOutside(a, tableA, b, tableB);
    return diff;
}

Result<DiffExcerpt> FirstDifferingBytes(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB,
                                        const ModuleDiff& diff, std::size_t count) {
    if (!diff.a || !diff.b || !tableA.HasModule(*diff.a) || !tableB.HasModule(*diff.b))
        return Fail(ErrorCode::InvalidArgument, "模块只在一个固件中");
    if (!diff.firstChange) return Fail(ErrorCode::NotFound, "模块数据相同");
    // The data is read exactly as ComparePair read it, so firstChange indexes the same bytes.
    const ComparedData data = ReadComparedData(a, tableA.Module(*diff.a), b, tableB.Module(*diff.b));
    const auto excerpt = [&](ByteView bytes) {
        // Example: with firstChange 10 and count 8, a 12-byte side gives 2 bytes and a 5-byte side
        // gives none, since `from` is clamped to the size.
        const std::size_t from = std::min(bytes.size(), static_cast<std::size_t>(*diff.firstChange));
        const std::size_t n = std::min(count, bytes.size() - from);
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
    };
    return DiffExcerpt{*diff.firstChange, excerpt(data.a), excerpt(data.b)};
}

std::string HexBytes(ByteView bytes) {
    // Example: the bytes 0A FF give "0A FF": two upper-case hex digits per byte, one space between
    // bytes, and an empty string for no bytes.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace zelmor
