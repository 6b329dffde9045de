/*
 * Applies the packed-stream rule to the edited module: a broken stream after the edit is refused
 * unless the edit is no module import and the stream was already broken before.
 */
#include "edit/packed_stream_rule.h"

#include "image/image_check.h"

namespace zelmor {

Status CheckPackedStreams(const EditScope& scope, ByteView before, const ModuleTable& beforeTable, ByteView after,
                          const ModuleTable& afterTable) {
    if (scope.kind == EditKind::PictureImport) return {};
    const std::string problem = PackedStreamProblem(after, afterTable, scope.module);
    if (problem.empty()) return {};
    if (scope.kind != EditKind::ModuleImport && !PackedStreamProblem(before, beforeTable, scope.module).empty()) return {};
    return Fail(ErrorCode::CorruptData, "这样修改会损坏压缩数据,已拒绝: " + problem);
}

}  // namespace zelmor
