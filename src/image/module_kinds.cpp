/*
 * Reads and rewrites the position fields a module table stores, using the kinds table for each
 * position's offset from its module's first byte. PositionField picks the field for a
 * TablePosition. ModuleRecording finds the listed module whose start plus that offset equals the
 * stored value. FollowMovedModule moves every position of a kind whose first position sits in a
 * module that moved from oldStart to newStart.
 */
#include "image/module_kinds.h"

#include "image/module_table.h"

namespace zelmor {
namespace {

// Returns the first entry for `position` in kModuleKinds order; the table lists each position
// under exactly one kind.
std::optional<RecordedPosition> KindPosition(TablePosition position) {
    for (const ModuleKind& kind : kModuleKinds)
        for (int k = 0; k < kind.recordedCount; ++k)
            if (kind.recorded[static_cast<std::size_t>(k)].position == position) return kind.recorded[static_cast<std::size_t>(k)];
    return std::nullopt;
}

template <class Table>
auto& FieldOf(Table& table, TablePosition position) {
    switch (position) {
        case TablePosition::Picture: return table.picture;
        case TablePosition::MainCode: return table.mainCode;
        case TablePosition::ModeByte: return table.modeByte;
        case TablePosition::DwellByte: break;
    }
    // DwellByte breaks out of the switch, so every path ends in a return.
    return table.dwellByte;
}

}  // namespace

std::optional<std::int32_t>& PositionField(ModuleTable& table, TablePosition position) { return FieldOf(table, position); }

const std::optional<std::int32_t>& PositionField(const ModuleTable& table, TablePosition position) {
    return FieldOf(table, position);
}


int ModuleRecording(const ModuleTable& table, TablePosition position) {
    const auto& field = PositionField(table, position);
    const auto recorded = KindPosition(position);
    if (!field || !recorded) return -1;
    // Scanning downward means that when several modules match, the highest index wins.
    for (int i = table.count - 1; i >= 0; --i)
        if (std::int64_t{table.modules[static_cast<std::size_t>(i)].start} + recorded->offsetInModule == *field) return i;
    return -1;
}

void FollowMovedModule(ModuleTable& table, std::int32_t oldStart, std::int32_t newStart) {
    for (const ModuleKind& kind : kModuleKinds) {
        if (!kind.followsPictureMoves || kind.recordedCount == 0) continue;
        // The kind's first position tells whether the moved module is the one that recorded them.
        const auto& first = PositionField(table, kind.recorded[0].position);
        if (!first || *first != std::int64_t{oldStart} + kind.recorded[0].offsetInModule) continue;
        for (int k = 0; k < kind.recordedCount; ++k) {
            const RecordedPosition& r = kind.recorded[static_cast<std::size_t>(k)];
            auto& field = PositionField(table, r.position);
            // Only a field still at its old place moves; a field holding any other value is left
            // as it is.
            if (field && *field == std::int64_t{oldStart} + r.offsetInModule)
                field = static_cast<std::int32_t>(std::int64_t{newStart} + r.offsetInModule);
        }
    }
}

}  // namespace zelmor
