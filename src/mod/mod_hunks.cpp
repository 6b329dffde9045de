/*
 * Turns the difference between a module's base and modded data into hunks, checks hunks against
 * the hunk limits, and finds where each hunk goes in a target module. MakeHunks finds the runs of
 * changed bytes outside the carried ranges. It then widens each run's context until FindPatterns
 * sees the old bytes with their context once in the base. LocateHunks searches a target for each
 * hunk's old and new forms with FindPatterns, or checks the recorded offsets when the target holds
 * the base. FindPatterns scans the data once, looking every pattern up by a short anchor, so many
 * patterns cost about as much as one.
 */
#include "mod/mod_hunks.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <memory>
#include <unordered_map>

#include "common/limits.h"
#include "font/font_library.h"
#include "image/module_kinds.h"
#include "mod/sha256.h"
#include "text/menu_texts.h"

namespace zelmor {
namespace {

// Anchors are at most this many bytes: one 64-bit key.
constexpr std::size_t kAnchorBytes = 8;
// The filter has 2^20 bits (128 KiB), and only the anchor lengths in use get one. FilterSlot keeps
// the top 20 bits of the hashed key.
constexpr int kFilterBits = 20;

// Signed size, so offset arithmetic that may go negative compares correctly.
std::int64_t Size(ByteView bytes) { return static_cast<std::int64_t>(bytes.size()); }

// Packs `k` (1 to 8) bytes into one key, the first byte lowest: 01 02 gives 0x0201. The memcpy
// path's byte order need not match the loop's, since patterns and data both get their keys from
// this function.
std::uint64_t AnchorKey(const std::uint8_t* p, std::size_t k) {
    std::uint64_t key = 0;
    if (k == kAnchorBytes) {
        std::memcpy(&key, p, kAnchorBytes);
        return key;
    }
    for (std::size_t j = 0; j < k; ++j) key |= std::uint64_t{p[j]} << (8 * j);
    return key;
}

// Fibonacci hashing: multiply by the 64-bit golden-ratio constant and keep the top kFilterBits
// bits. Equal keys always land in one slot, so a clear bit proves no pattern has that key. A set
// bit only leads on to the bucket lookup.
std::size_t FilterSlot(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kFilterBits)); }

// The window of `k` bytes of `pattern` that holds the most distinct byte values (a run of
// one byte makes a poor anchor); of equals, the one nearest the pattern's middle, where a
// hunk's changed bytes lie.
std::size_t ChooseAnchor(ByteView pattern, std::size_t k) {
    // Needs pattern.size() >= k, or `last` wraps around; FindPatterns passes k = min(8, size).
    // Example: 20 bytes with k = 8 gives middle 10, and the window at a = 6 is centred there
    // (distance 0). Among windows with equal distinct counts, the earlier one stays unless a later
    // one is strictly nearer the middle.
    const std::size_t last = pattern.size() - k;
    std::size_t best = 0;
    int bestDistinct = -1;
    std::size_t bestDistance = 0;
    const std::size_t middle = pattern.size() / 2;
    for (std::size_t a = 0; a <= last; ++a) {
        std::bitset<256> seen;
        for (std::size_t j = 0; j < k; ++j) seen.set(pattern[a + j]);
        const int distinct = static_cast<int>(seen.count());
        // The window's centre a + k/2 minus middle, kept non-negative because both are size_t.
        const std::size_t distance = a + k / 2 > middle ? a + k / 2 - middle : middle - (a + k / 2);
        if (distinct > bestDistinct || (distinct == bestDistinct && distance < bestDistance)) {
            best = a;
            bestDistinct = distinct;
            bestDistance = distance;
        }
    }
    return best;
}

// Depends on `ranges` being sorted and disjoint. The upper_bound finds the first range ending
// after `from`, and [from, to) overlaps it if it starts before `to`. With ranges {(10,20)},
// [15,18) overlaps and [20,25) does not.
bool OverlapsRanges(const ByteRanges& ranges, std::int64_t from, std::int64_t to) {
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), from,
                                     [](std::int64_t x, const std::pair<std::int64_t, std::int64_t>& r) { return x < r.second; });
    return it != ranges.end() && it->first < to;
}

// Counts stop at 2 in FindPatterns, so 2 is shown as "more than 1".
std::string CountText(int count) { return count >= 2 ? "多于 1 处" : std::to_string(count) + " 处"; }

// Rebuilds a hunk's searchable form: context before, the old or new bytes, context after.
std::vector<std::uint8_t> Joined(ByteView a, ByteView b, ByteView c) {
    std::vector<std::uint8_t> out;
    out.reserve(a.size() + b.size() + c.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

}  // namespace

// Lengths of zero or less are dropped. Example with dataLength 100: (-5, 10) becomes [0,5), and
// (95, 10) becomes [95,100).
ByteRanges NormalizedRanges(const std::vector<std::pair<std::int64_t, std::int64_t>>& offsetAndLength, std::int64_t dataLength) {
    ByteRanges ranges;
    for (const auto& [offset, length] : offsetAndLength) {
        if (length <= 0) continue;
        const std::int64_t from = std::clamp<std::int64_t>(offset, 0, dataLength);
        // Comparing `offset > dataLength - length` catches an end past the data without forming
        // offset + length, which could overflow.
        const std::int64_t to = offset > dataLength - length ? dataLength : std::clamp<std::int64_t>(offset + length, 0, dataLength);
        if (from < to) ranges.emplace_back(from, to);
    }
    std::sort(ranges.begin(), ranges.end());
    ByteRanges merged;
    for (const auto& r : ranges) {
        // Touching ranges merge too: [0,5) and [5,8) become [0,8).
        if (!merged.empty() && r.first <= merged.back().second) merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    return merged;
}

// The largest end is passed as the data length, so the union is merged but never clipped.
ByteRanges JoinRanges(const ByteRanges& a, const ByteRanges& b) {
    std::vector<std::pair<std::int64_t, std::int64_t>> all;
    std::int64_t end = 0;
    for (const ByteRanges* ranges : {&a, &b})
        for (const auto& [from, to] : *ranges) {
            all.emplace_back(from, to - from);
            end = std::max(end, to);
        }
    return NormalizedRanges(all, end);
}

// A module index the table does not hold carries nothing.
ByteRanges CarriedRanges(const ModuleTable& table, const FontLibrary& font, int i, std::int64_t dataLength) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    if (!table.HasModule(i)) return {};
    // Table positions are image offsets. Subtracting the module's start and header size turns them
    // into offsets into the module's data.
    const std::int64_t dataStart = std::int64_t{table.Module(i).start} + kModuleHeaderSize;
    // Each settings byte (mode, dwell) the table locates adds a one-byte range, but only in the
    // module holding the mode byte.
    if (i == table.Holder(TablePosition::ModeByte))
        for (const TablePosition p : {TablePosition::ModeByte, TablePosition::DwellByte})
            if (const auto at = table.Position(p)) ranges.emplace_back(*at - dataStart, 1);
    // The font library's ranges are offsets into unpacked main code, so a packed main code carries
    // none.
    if (i == table.Holder(TablePosition::MainCode) && !table.Module(i).packed)
        for (const auto& range : FontLibraryRanges(font)) ranges.push_back(range);
    return NormalizedRanges(ranges, dataLength);
}

// Needs `ranges` sorted; `at` only moves forward, and ends past the data are clamped. Example: 10
// bytes with {(2,4)} hashes bytes 0–1 followed by 4–9.
Result<std::string> Sha256Without(ByteView data, const ByteRanges& ranges) {
    std::vector<std::uint8_t> kept;
    kept.reserve(data.size());
    std::int64_t at = 0;
    for (const auto& [from, to] : ranges) {
        const std::int64_t end = std::min(from, Size(data));
        if (end > at) kept.insert(kept.end(), data.begin() + at, data.begin() + end);
        at = std::max(at, std::min(to, Size(data)));
    }
    if (at < Size(data)) kept.insert(kept.end(), data.begin() + at, data.end());
    return Sha256Hex(kept);
}

// Patterns are deduplicated by content, with string_view keys over the callers' bytes, so those
// must outlive the call. A pattern that is empty or longer than the data keeps count 0.
Result<std::vector<PatternHits>> FindPatterns(const std::vector<ByteView>& patterns, ByteView data, const ByteRanges& masked) {
    // Equal patterns are searched once.
    std::unordered_map<std::string_view, std::uint32_t> uniqueIds;
    std::vector<ByteView> unique;
    std::vector<std::uint32_t> idOf(patterns.size());
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const std::string_view bytes(reinterpret_cast<const char*>(patterns[p].data()), patterns[p].size());
        auto [it, added] = uniqueIds.emplace(bytes, static_cast<std::uint32_t>(unique.size()));
        if (added) unique.push_back(patterns[p]);
        idOf[p] = it->second;
    }
    struct Index {
        std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> buckets;
        std::unique_ptr<std::bitset<std::size_t{1} << kFilterBits>> filter;
    };
    // One index per anchor length 1 to 8; slot 0 is unused. Patterns shorter than 8 bytes anchor
    // on their whole length.
    std::vector<Index> indexes(kAnchorBytes + 1);
    std::vector<std::size_t> anchorAt(unique.size());
    std::vector<PatternHits> hits(unique.size());
    for (std::uint32_t id = 0; id < unique.size(); ++id) {
        const ByteView pattern = unique[id];
        if (pattern.empty() || pattern.size() > data.size()) continue;
        const std::size_t k = std::min(kAnchorBytes, pattern.size());
        anchorAt[id] = ChooseAnchor(pattern, k);
        const std::uint64_t key = AnchorKey(pattern.data() + anchorAt[id], k);
        Index& index = indexes[k];
        if (!index.filter) index.filter = std::make_unique<std::bitset<std::size_t{1} << kFilterBits>>();
        index.filter->set(FilterSlot(key));
        index.buckets[key].push_back(id);
    }
    std::vector<std::size_t> lengths;
    for (std::size_t k = 1; k <= kAnchorBytes; ++k)
        if (!indexes[k].buckets.empty()) lengths.push_back(k);
    const std::int64_t n = Size(data);
    std::uint64_t compared = 0;
    // Each data position is tried against every anchor length in use. A key hit pins the pattern's
    // start at position minus its anchor offset.
    for (std::int64_t position = 0; position < n; ++position) {
        for (const std::size_t k : lengths) {
            if (position + static_cast<std::int64_t>(k) > n) continue;
            Index& index = indexes[k];
            const std::uint64_t key = AnchorKey(data.data() + position, k);
            if (!index.filter->test(FilterSlot(key))) continue;
            const auto bucket = index.buckets.find(key);
            if (bucket == index.buckets.end()) continue;
            std::vector<std::uint32_t>& ids = bucket->second;
            for (std::size_t j = 0; j < ids.size();) {
                const std::uint32_t id = ids[j];
                const ByteView pattern = unique[id];
                const std::int64_t start = position - static_cast<std::int64_t>(anchorAt[id]);
                const std::int64_t end = start + Size(pattern);
                // The anchor matched near an edge of the data, so the whole pattern cannot fit
                // here.
                if (start < 0 || end > n) {
                    ++j;
                    continue;
                }
                // A whole comparison counts against the limit, however early it stops.
                compared += pattern.size();
                if (compared > kMaxModSearchComparedBytes)
                    return Fail(ErrorCode::TooLarge, "按上下文查找片段需要比较超过 " + std::to_string(kMaxModSearchComparedBytes) +
                                                         " 字节,已放弃 (上下文重复过多)");
                const bool same = std::memcmp(pattern.data(), data.data() + start, pattern.size()) == 0;
                // A match overlapping a masked range is compared and charged against the limit,
                // but does not count.
                if (same && !OverlapsRanges(masked, start, end)) {
                    PatternHits& h = hits[id];
                    if (h.count++ == 0) h.first = start;
                    if (h.count >= 2) {  // counted enough: never compared again
                        // Swap-remove: the id moved into slot j is checked next, so j does not
                        // advance.
                        ids[j] = ids.back();
                        ids.pop_back();
                        continue;
                    }
                }
                ++j;
            }
            // An emptied bucket is erased so later keys miss it. Its filter bit stays set, which
            // only costs a lookup.
            if (ids.empty()) index.buckets.erase(bucket);
        }
    }
    std::vector<PatternHits> out(patterns.size());
    // Maps the results back to the callers' order; duplicate patterns share one result.
    for (std::size_t p = 0; p < patterns.size(); ++p) out[p] = hits[idOf[p]];
    return out;
}

Result<std::vector<ModHunk>> MakeHunks(ByteView base, ByteView modded, const ByteRanges& carried, const ByteRanges& wholeSpans) {
    // Hunks only describe changes in place, so a change of length is refused before any diffing.
    if (base.size() != modded.size()) return Fail(ErrorCode::InvalidArgument, "模块长度改变");
    const std::int64_t n = Size(base);
    // The runs of changed bytes outside the carried ranges, joined when less than
    // kHunkMergeDistance apart with no carried range between.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::size_t range = 0;
    std::int64_t lastCarriedEnd = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        while (range < carried.size() && carried[range].second <= i) lastCarriedEnd = carried[range++].second;
        if (range < carried.size() && carried[range].first <= i) {
            // Jumps to the carried range's last byte, so the loop's ++i resumes just after it.
            i = carried[range].second - 1;
            continue;
        }
        if (base[static_cast<std::size_t>(i)] == modded[static_cast<std::size_t>(i)]) continue;
        // Joins the change to the open run when the gap is under 32 bytes and no carried range was
        // passed since that run ended. Changes at 10 and 30 give one run [10,31), since 30 − 11 =
        // 19.
        if (!runs.empty() && i - runs.back().second < kHunkMergeDistance && runs.back().second >= lastCarriedEnd)
            runs.back().second = i + 1;
        else {
            // The count is checked before a new run is added, so at most kMaxModHunksPerEntry runs
            // exist.
            if (runs.size() == kMaxModHunksPerEntry)
                return Fail(ErrorCode::TooLarge, "片段多于 " + std::to_string(kMaxModHunksPerEntry) + " 个");
            runs.emplace_back(i, i + 1);
        }
        if (runs.back().second - runs.back().first > static_cast<std::int64_t>(kMaxModHunkOldBytes))
            return Fail(ErrorCode::TooLarge, "一个片段超过 " + std::to_string(kMaxModHunkOldBytes) + " 字节");
    }
    // How far each run's context may reach: to the neighbouring runs and carried ranges.
    const std::size_t count = runs.size();
    std::vector<std::int64_t> low(count), high(count), context(count, kHunkFirstContextBytes);
    std::vector<bool> settled(count, false), exactOnly(count, false);
    // A run's context stops at its neighbours' changed bytes and at the nearest carried ranges.
    // The context is taken from the base, and these bytes are changed or belong to other entries.
    for (std::size_t k = 0; k < count; ++k) {
        const auto [s, e] = runs[k];
        low[k] = k > 0 ? runs[k - 1].second : 0;
        high[k] = k + 1 < count ? runs[k + 1].first : n;
        for (const auto& [from, to] : carried) {
            if (to <= s) low[k] = std::max(low[k], to);
            if (from >= e) high[k] = std::min(high[k], from);
        }
        // A run inside a whole span gets enough context to cover the span, capped. Run [100,104)
        // in span [80,130) gets max(16, 20, 26) = 26.
        for (const auto& [from, to] : wholeSpans)
            if (from <= s && to >= e)
                context[k] = std::min<std::int64_t>(std::max({context[k], s - from, to - e}), kMaxModHunkContextBytes);
    }
    const auto before = [&](std::size_t k) { return std::max(low[k], runs[k].first - context[k]); };
    const auto after = [&](std::size_t k) { return std::min(high[k], runs[k].second + context[k]); };
    // Each round searches the base, carried ranges masked, for every still-open run's old bytes
    // with context. A single hit settles the run; otherwise its context grows by kHunkContextStep.
    // The loop ends because each open run either settles or grows towards a fixed bound.
    for (;;) {
        std::vector<std::size_t> open;
        std::vector<ByteView> patterns;
        for (std::size_t k = 0; k < count; ++k) {
            if (settled[k]) continue;
            open.push_back(k);
            patterns.push_back(base.subspan(static_cast<std::size_t>(before(k)), static_cast<std::size_t>(after(k) - before(k))));
        }
        if (open.empty()) break;
        auto hits = FindPatterns(patterns, base, carried);
        if (!hits) return unexpected(hits.error());
        for (std::size_t j = 0; j < open.size(); ++j) {
            const std::size_t k = open[j];
            if ((*hits)[j].count == 1) {
                settled[k] = true;
                continue;
            }
            // With both sides already at their bounds, more context changes nothing, so the hunk
            // is marked exact-only.
            const bool blocked = before(k) == low[k] && after(k) == high[k];
            if (blocked || context[k] + kHunkContextStep > static_cast<std::int64_t>(kMaxModHunkContextBytes)) {
                settled[k] = exactOnly[k] = true;
                continue;
            }
            context[k] += kHunkContextStep;
        }
    }
    std::vector<ModHunk> hunks(count);
    std::size_t total = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const auto [s, e] = runs[k];
        const auto slice = [](ByteView bytes, std::int64_t from, std::int64_t to) {
            return std::vector<std::uint8_t>(bytes.begin() + from, bytes.begin() + to);
        };
        ModHunk& h = hunks[k];
        h.offset = s;
        h.before = slice(base, before(k), s);
        h.oldBytes = slice(base, s, e);
        h.newBytes = slice(modded, s, e);
        h.after = slice(base, e, after(k));
        h.exactOnly = exactOnly[k];
        // Every hunk's bytes are summed for the entry's limit, the same sum CheckHunkLimits takes
        // as twice the old bytes.
        total += h.before.size() + h.oldBytes.size() + h.newBytes.size() + h.after.size();
    }
    if (total > kMaxModHunkEntryBytes)
        return Fail(ErrorCode::TooLarge, "片段共超过 " + std::to_string(kMaxModHunkEntryBytes) + " 字节");
    return hunks;
}

// Checks each hunk with the same limits MakeHunks keeps, stopping at the first one that breaks a
// limit.
Status CheckHunkLimits(const std::vector<ModHunk>& hunks, std::int64_t dataLength) {
    if (hunks.size() > kMaxModHunksPerEntry)
        return Fail(ErrorCode::TooLarge, "片段多于 " + std::to_string(kMaxModHunksPerEntry) + " 个");
    if (dataLength < 0 || dataLength > static_cast<std::int64_t>(kMaxUnpackedBytes))
        return Fail(ErrorCode::TooLarge, "模块长度超出 " + std::to_string(kMaxUnpackedBytes) + " 字节");
    std::int64_t previousEnd = 0;
    std::size_t total = 0;
    for (std::size_t k = 0; k < hunks.size(); ++k) {
        const ModHunk& h = hunks[k];
        const std::string name = "第 " + std::to_string(k + 1) + " 个片段";
        if (h.oldBytes.empty() || h.oldBytes.size() > kMaxModHunkOldBytes)
            return Fail(ErrorCode::TooLarge, name + "的原字节不是 1 到 " + std::to_string(kMaxModHunkOldBytes) + " 字节");
        if (h.newBytes.size() != h.oldBytes.size()) return Fail(ErrorCode::CorruptData, name + "的新字节与原字节长度不同");
        if (h.before.size() > kMaxModHunkContextBytes || h.after.size() > kMaxModHunkContextBytes)
            return Fail(ErrorCode::TooLarge, name + "的上下文超过 " + std::to_string(kMaxModHunkContextBytes) + " 字节");
        const std::int64_t length = static_cast<std::int64_t>(h.oldBytes.size());
        // The before context must not start before offset 0. The old bytes and the after context
        // must fit in dataLength as RangeFits judges them.
        if (h.offset < static_cast<std::int64_t>(h.before.size()) || !RangeFits(dataLength, h.offset, length) ||
            !RangeFits(dataLength, h.offset + length, static_cast<std::int64_t>(h.after.size())))
            return Fail(ErrorCode::OutOfRange, name + "连同上下文超出模块 (" + std::to_string(dataLength) + " 字节)");
        // Old-byte ranges must go up and not overlap; contexts may overlap their neighbours.
        if (h.offset < previousEnd) return Fail(ErrorCode::CorruptData, name + "与前一个片段重叠或顺序颠倒");
        previousEnd = h.offset + length;
        total += h.before.size() + 2 * h.oldBytes.size() + h.after.size();
        if (total > kMaxModHunkEntryBytes)
            return Fail(ErrorCode::TooLarge, "片段共超过 " + std::to_string(kMaxModHunkEntryBytes) + " 字节");
    }
    return {};
}

// On the base path each hunk is checked at its recorded offset only, and exact-only hunks are
// allowed there.
Result<HunkLocation> LocateHunks(const std::vector<ModHunk>& hunks, ByteView target, const ByteRanges& masked, bool holdsBase,
                                 const std::string& label) {
    HunkLocation location;
    const auto hunkName = [&](const ModHunk& h) {
        return "模块 \"" + label + "\" 的片段 " + ModuleOffsetText(label, h.offset) + " (" + std::to_string(h.oldBytes.size()) +
               " 字节)";
    };
    if (holdsBase) {
        for (const ModHunk& h : hunks) {
            // A range outside the target, or different bytes there, refuses the hunk instead of
            // failing the call.
            const auto there = SubRange(target, h.offset, static_cast<std::int64_t>(h.oldBytes.size()));
            if (!there || !std::equal(there->begin(), there->end(), h.oldBytes.begin(), h.oldBytes.end()))
                location.refusals.push_back(hunkName(h) + ": 目标在记录的位置上没有原字节");
            else
                location.places.push_back({h.offset, static_cast<std::int64_t>(h.oldBytes.size()), HunkPlacement::AsRecorded, h.offset});
        }
        return location;
    }
    // The joined buffers own the bytes the patterns view; old form at 2k, new form at 2k+1.
    std::vector<std::vector<std::uint8_t>> owned;
    owned.reserve(2 * hunks.size());
    std::vector<ByteView> patterns;
    for (const ModHunk& h : hunks) {
        owned.push_back(Joined(h.before, h.oldBytes, h.after));
        owned.push_back(Joined(h.before, h.newBytes, h.after));
    }
    for (const auto& pattern : owned) patterns.push_back(pattern);
    auto hits = FindPatterns(patterns, target, masked);
    if (!hits) return Fail(hits.error().code, "模块 \"" + label + "\": " + hits.error().message);
    for (std::size_t k = 0; k < hunks.size(); ++k) {
        const ModHunk& h = hunks[k];
        const PatternHits oldHits = (*hits)[2 * k], newHits = (*hits)[2 * k + 1];
        const std::int64_t length = static_cast<std::int64_t>(h.oldBytes.size());
        const std::int64_t lead = static_cast<std::int64_t>(h.before.size());
        // An exact-only hunk's context is not unique even in the base, so it is refused whatever
        // the counts.
        if (h.exactOnly) {
            location.refusals.push_back(hunkName(h) + ": 上下文在原模块中不唯一,只能应用到原模块,目标模块不是原模块");
            continue;
        }
        if (oldHits.count == 1 && newHits.count == 0) {
            // The target offset is the start of the old bytes, the match start plus the before
            // context.
            location.places.push_back({h.offset, length, HunkPlacement::ByContext, oldHits.first + lead});
        } else if (newHits.count == 1 && oldHits.count == 0) {
            location.places.push_back({h.offset, length, HunkPlacement::AlreadyApplied, newHits.first + lead});
        } else {
            std::string why = oldHits.count == 0 && newHits.count == 0 ? "上下文在目标中找不到"
                              : oldHits.count > 0 && newHits.count > 0 ? "原字节与新字节都找到"
                                                                       : "上下文在目标中出现不止一次";
            location.refusals.push_back(hunkName(h) + ": " + why + " (原字节连同上下文找到 " + CountText(oldHits.count) +
                                        ",新字节连同上下文找到 " + CountText(newHits.count) + ")");
        }
    }
    // Two hunks found at overlapping places would write over each other.
    std::vector<const HunkPlace*> order;
    for (const HunkPlace& p : location.places) order.push_back(&p);
    std::sort(order.begin(), order.end(), [](const HunkPlace* a, const HunkPlace* b) {
        return a->targetOffset != b->targetOffset ? a->targetOffset < b->targetOffset : a->baseOffset < b->baseOffset;
    });
    for (std::size_t j = 1; j < order.size(); ++j)
        if (order[j]->targetOffset < order[j - 1]->targetOffset + order[j - 1]->length)
            location.refusals.push_back("模块 \"" + label + "\" 的片段 " + ModuleOffsetText(label, order[j - 1]->baseOffset) + " 与 " +
                                        ModuleOffsetText(label, order[j]->baseOffset) + " 在目标中找到的位置重叠");
    return location;
}

// FindMenuTexts runs on the hunk's own window with an empty FontLibrary, so offsets are into the
// window. The text must cover the old-byte span [from, to).
std::optional<HunkTextChange> HunkTexts(const ModHunk& hunk) {
    const std::int64_t from = static_cast<std::int64_t>(hunk.before.size());
    const std::int64_t to = from + static_cast<std::int64_t>(hunk.oldBytes.size());
    const bool startsModule = hunk.offset == from;
    const auto textAround = [&](const std::vector<std::uint8_t>& window) -> std::optional<std::string> {
        for (const MenuText& text : FindMenuTexts(window, FontLibrary{}))
            if (text.moduleOffset <= from && text.moduleOffset + text.room >= to && (text.moduleOffset > 0 || startsModule))
                return text.text;
        return std::nullopt;
    };
    const auto oldText = textAround(Joined(hunk.before, hunk.oldBytes, hunk.after));
    const auto newText = textAround(Joined(hunk.before, hunk.newBytes, hunk.after));
    // Both the old and the new window must show a text, or no change is named.
    if (!oldText || !newText) return std::nullopt;
    return HunkTextChange{*oldText, *newText};
}

// The label, "+", then the offset as OffsetText writes it.
std::string ModuleOffsetText(const std::string& label, std::int64_t offset) { return label + "+" + OffsetText(offset); }

}  // namespace zelmor
