#include "edit/front_texts.h"

#include "common/timing_text.h"

namespace zelmor {

std::string CannotOpenText(std::string_view reason) { return "无法打开文件: " + std::string(reason); }

std::string NotAnImageText(std::string_view fileName) { return "不是固件文件: " + std::string(fileName); }

std::string OpenedStatusText(std::int64_t milliseconds) {
    return "数据校验分析完成,耗时 :" + SecondsText(milliseconds) + " 秒";
}

std::string ExportedText(std::string_view moduleName) { return "已导出:" + std::string(moduleName) + "到桌面上,请查看!"; }

std::string WithWrittenName(std::string text, std::string_view written, std::string_view asked) {
    if (written != asked) text += "\n(文件名: " + std::string(written) + ")";
    return text;
}

std::string IncompleteExportText(std::string_view problem) { return "\n导出的数据不完整: " + std::string(problem); }

std::string ImportLabel(std::string_view moduleName, bool segment) {
    return (segment ? "按段导入 " : "导入数据 ") + std::string(moduleName);
}

std::string ImportedText(std::string_view moduleName) { return "已导入到:" + std::string(moduleName); }

std::string NothingToStepText(bool undo) { return undo ? "没有可撤销的修改" : "没有可重做的修改"; }

std::string SteppedText(bool undo, std::string_view label) { return (undo ? "已撤销: " : "已重做: ") + std::string(label); }

std::string DamagedSaveQuestion(const std::vector<std::string>& damage) {
    std::string text = "固件已损坏:";
    for (const std::string& problem : damage) text += "\n" + problem;
    return text + "\n\n仍然保存吗?";
}

}  // namespace zelmor
