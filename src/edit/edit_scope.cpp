/*
 * Checks an edited copy of the image against what its EditScope allows. CheckScopeModule must pass
 * first, because CheckEditScope indexes both tables with the scope's module, or with the picture
 * index, without checking it. CheckEditScope then compares the bytes outside the allowed range.
 * Next it has the other modules checked as kept. For a single-module edit it also checks that the
 * edited module's CRC range stays inside its room.
 */
#include "edit/edit_scope.h"

#include <algorithm>

#include "image/image_check.h"
#include "picture/picture_module.h"

namespace zelmor {

// A picture import needs a picture module. Every other kind needs a module the table lists, and
// the message asks the user to choose one.
Status CheckScopeModule(const EditScope& scope, const ModuleTable& table) {
    if (scope.kind == EditKind::PictureImport && table.PictureIndex() < 0)
        return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    if (scope.kind != EditKind::PictureImport && !table.HasModule(scope.module))
        return Fail(ErrorCode::InvalidArgument, "请先选择一个模块");
    return {};
}

Status CheckEditScope(const EditScope& scope, ByteView before, const ModuleTable& beforeTable, ByteView after,
                      const ModuleTable& afterTable) {
    // A picture import may change bytes from offset 0 to the end of the room of the module after
    // the picture. The clamp keeps that inside the table: with p = 3 and count 4, last is min(4,
    // 3) = 3, so the room used is the picture module's own.
    const std::int64_t size = static_cast<std::int64_t>(before.size());
    if (scope.kind == EditKind::PictureImport) {
        const int p = beforeTable.PictureIndex();
        const int last = std::min(p + 1, beforeTable.count - 1);
        const std::int64_t to = ModuleRoom(beforeTable.Module(last), size).last;
        if (auto outside = CheckUnchangedOutside(before, after, 0, to); !outside) return outside;
        // Here it passes p and false, where the single-module case below passes the module and
        // true.
        return CheckModulesKept(before, beforeTable, after, afterTable, p, false);
    }
    // Every other kind may change only its own module's room, which is taken from the table before
    // the edit.
    const ModuleEntry& m = beforeTable.Module(scope.module);
    const ModuleRange room = ModuleRoom(m, size);
    if (auto outside = CheckUnchangedOutside(before, after, room.first, room.last); !outside) return outside;
    if (auto kept = CheckModulesKept(before, beforeTable, after, afterTable, scope.module, true); !kept) return kept;
    const ModuleEntry& a = afterTable.Module(scope.module);
    // A nextOffset of 0 skips the fit check. Otherwise the CRC-covered range of the edited length
    // must end by the next module's offset, or the module's CRC would reach into that module.
    if (a.nextOffset > 0 && CrcCoveredRange(0, a.length).last > a.nextOffset)
        return Fail(ErrorCode::DoesNotFit, ModuleLabelText(afterTable, scope.module) + " 的长度 0x" +
                                               Hex8(static_cast<std::uint32_t>(a.length)) + " 超出它的空间 0x" +
                                               Hex8(static_cast<std::uint32_t>(a.nextOffset)) + ",已拒绝");
    return {};
}

}  // namespace zelmor
