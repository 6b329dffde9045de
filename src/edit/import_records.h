#pragma once
// The records of what the imports since the open put into modules (ImageState::imports),
// which every save checks the image still holds.
//
// The rule: a record names its module by the module's first byte. A module import replaces
// the record of its module; a picture import moves modules whole, and each record moves
// with its module; no other edit touches the records.
#include <vector>

#include "image/image_check.h"
#include "image/module_table.h"

namespace zelmor {

// `imported` as the record of its module, in place of an earlier one.
void RecordModuleImport(std::vector<ImportedData>& imports, ImportedData imported);

// The records moved with their modules from `before` to `after` (the same modules, moved).
void FollowModuleMoves(std::vector<ImportedData>& imports, const ModuleTable& before, const ModuleTable& after);

}  // namespace zelmor
