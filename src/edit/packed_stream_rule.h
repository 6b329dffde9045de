#pragma once
// The packed-stream rule of the checked edits: a module import's packed stream has to
// unpack whole; no other edit may break a packed stream of its module that was whole, so a
// damaged image keeps its damage where it was and gains none. The picture import moves
// only plain modules whole and is not checked here.
#include "common/bytes.h"
#include "common/error.h"
#include "edit/edit_scope.h"
#include "image/module_table.h"

namespace zelmor {

// CorruptData naming the broken stream when `after` (walked as `afterTable`) breaks the rule
// against `before`.
[[nodiscard]] Status CheckPackedStreams(const EditScope& scope, ByteView before, const ModuleTable& beforeTable, ByteView after,
                                        const ModuleTable& afterTable);

}  // namespace zelmor
