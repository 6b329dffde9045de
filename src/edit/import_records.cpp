/*
 * Keeps the import records, each keyed by its module's first byte, as edits replace or move
 * modules.
 */
#include "edit/import_records.h"

#include <utility>

namespace zelmor {

void RecordModuleImport(std::vector<ImportedData>& imports, ImportedData imported) {
    std::erase_if(imports, [&](const ImportedData& d) { return d.start == imported.start; });
    imports.push_back(std::move(imported));
}

void FollowModuleMoves(std::vector<ImportedData>& imports, const ModuleTable& before, const ModuleTable& after) {
    for (ImportedData& d : imports)
        for (int i = 0; i < before.count && i < after.count; ++i)
            if (before.Module(i).start == d.start) {
                d.start = after.Module(i).start;
                break;
            }
}

}  // namespace zelmor
