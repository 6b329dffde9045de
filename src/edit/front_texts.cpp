/*
 * Builds the texts the front ends show by joining fixed Chinese phrases with the values they
 * report. Every function here only formats its arguments and reads no state, so the window and the
 * page get identical wording from the same call.
 */
#include "edit/front_texts.h"

#include <iterator>

#include "common/timing_text.h"
#include "text/text_changes.h"

namespace zelmor {

std::string CannotOpenText(std::string_view reason) { return "无法打开文件: " + std::string(reason); }

std::string NotAnImageText(std::string_view fileName) { return "不是固件文件: " + std::string(fileName); }

// The duration is formatted by SecondsText, and this adds only the phrase around it.
std::string OpenedStatusText(std::int64_t milliseconds) {
    return "数据校验分析完成,耗时 :" + SecondsText(milliseconds) + " 秒";
}

std::string ExportedText(std::string_view moduleName) { return "已导出:" + std::string(moduleName) + "到桌面上,请查看!"; }

// The written name goes on a new line only when it differs from the name asked for. When they are
// equal, the text comes back unchanged.
std::string WithWrittenName(std::string text, std::string_view written, std::string_view asked) {
    if (written != asked) text += "\n(文件名: " + std::string(written) + ")";
    return text;
}

// It starts with a line break because it is appended to the text of the export.
std::string IncompleteExportText(std::string_view problem) { return "\n导出的数据不完整: " + std::string(problem); }

std::string ImportLabel(std::string_view moduleName, bool segment) {
    return (segment ? "按段导入 " : "导入数据 ") + std::string(moduleName);
}

std::string ImportedText(std::string_view moduleName) { return "已导入到:" + std::string(moduleName); }

std::string NothingToStepText(bool undo) { return undo ? "没有可撤销的修改" : "没有可重做的修改"; }

std::string SteppedText(bool undo, std::string_view label) { return (undo ? "已撤销: " : "已重做: ") + std::string(label); }

// Each problem takes its own line under the heading. An empty list yields the heading followed
// directly by the question.
std::string DamagedSaveQuestion(const std::vector<std::string>& damage) {
    std::string text = "固件已损坏:";
    for (const std::string& problem : damage) text += "\n" + problem;
    return text + "\n\n仍然保存吗?";
}

// Modes 0 and 1 take their names from kPictureModeNames. Any other value, negative ones included,
// becomes "模式 " plus the number, so 5 gives "模式 5".
std::string PictureModeText(int mode) {
    if (mode >= 0 && mode < static_cast<int>(std::size(kPictureModeNames))) return kPictureModeNames[mode];
    return "模式 " + std::to_string(mode);
}

std::string DwellText(int seconds) { return std::to_string(seconds) + " 秒"; }

std::string PictureSizeLabel(int width, int height) {
    // The size is left blank only when both sides are zero or below. A width of 0 with a height of
    // 480 still prints "0x480".
    if (width <= 0 && height <= 0) return "画面大小:";
    return "画面大小: " + std::to_string(width) + "x" + std::to_string(height);
}

std::string PictureRoomLabel(std::int64_t bytes) {
    // A negative room stands for no known room and leaves the value blank.
    if (bytes < 0) return "最大可用空间 :";
    return "最大可用空间 : " + std::to_string(bytes) + " 字节";
}

std::string PictureShownText(int width, int height, std::int64_t bytes) {
    return "画面像素: " + std::to_string(width) + "x" + std::to_string(height) + ", 占用空间: " + std::to_string(bytes) + " 字节";
}

// `between` goes before the problem, a single space unless the caller passes another separator.
std::string PictureUndecodableText(std::string_view problem, std::string_view between) {
    return "画面无法解码:" + std::string(between) + std::string(problem);
}

std::string NoPictureShownText(std::int64_t bytes) {
    return "画面模块中没有可显示的画面, 占用空间: " + std::to_string(bytes) + " 字节";
}

std::string SquarePixelsText(int width, int height) {
    return "画面 " + std::to_string(width) + "x" + std::to_string(height) + " 不是电视制式的行数, 按方形像素显示";
}

std::string LargePictureQuestion(std::string_view size, std::string_view advised) {
    return "替换画面的宽和高 " + std::string(size) + " 超过了 " + std::string(advised) + ",接收机可能无法完整显示。\n仍然导入吗?";
}

std::string PictureReplacedText(std::int64_t milliseconds) { return "画面替换完成,耗时 : " + SecondsText(milliseconds) + " 秒"; }

std::string PictureNotReplacedText(std::int64_t milliseconds) {
    return "画面替换失败,耗时 : " + SecondsText(milliseconds) + " 秒";
}

// Nothing compares the two numbers, so text past its room shows as, for example, "20 / 16 字节".
std::string TextRoomText(std::int64_t bytes, std::int64_t room) {
    return std::to_string(bytes) + " / " + std::to_string(room) + " 字节";
}

// Each refusal is indented on its own line. An empty list leaves just the heading.
std::string TextsRefusedText(const std::vector<TextRefusal>& refusals) {
    std::string text = "文字未写入:";
    for (const TextRefusal& refusal : refusals) text += "\n  " + TextRefusalLine(refusal);
    return text;
}

// The count already written is added only when it is above zero. A written count of 0 is still
// printed.
std::string TextsWrittenText(std::size_t written, std::size_t already) {
    std::string text = "已写入 " + std::to_string(written) + " 段文字";
    if (already > 0) text += ", " + std::to_string(already) + " 段已是新文字";
    return text;
}

}  // namespace zelmor
