#pragma once
// The texts the front ends (the window and the page) show around the document's steps, in
// one place so both say the same: the opening, the grid's mark of an edited module, export,
// import, undo and redo, and the save. The core's own errors travel in Error::message.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor {

struct TextRefusal;

inline constexpr char kWindowTitle[] = "Zelmor数据分析器 V1.1";
inline constexpr char kEditedVerdict[] = "已修改,待保存";  // the verdict cell of an edited module
inline constexpr char kUseSegmentExportText[] = "请使用按段导出!";
inline constexpr char kOpenImageFirstText[] = "请先打开固件文件";
inline constexpr char kSavedText[] = "文件已修改保存在桌面上!";
inline constexpr char kSaveAnyway[] = "仍然保存";
inline constexpr char kDoNotSave[] = "不保存";
inline constexpr char kSave[] = "保存";
inline constexpr char kUnsavedEditsQuestion[] = "当前固件有未保存的修改,是否先保存到桌面?";

[[nodiscard]] std::string CannotOpenText(std::string_view reason);        // "无法打开文件: " + reason
[[nodiscard]] std::string NotAnImageText(std::string_view fileName);      // "不是固件文件: " + name
[[nodiscard]] std::string OpenedStatusText(std::int64_t milliseconds);    // the status line after the analysis
[[nodiscard]] std::string ExportedText(std::string_view moduleName);      // "已导出:" + name + ...
// The written file's name, added when it differs from the one asked for (a numbered copy).
[[nodiscard]] std::string WithWrittenName(std::string text, std::string_view written, std::string_view asked);
[[nodiscard]] std::string IncompleteExportText(std::string_view problem);  // the line added for a broken stream
[[nodiscard]] std::string ImportLabel(std::string_view moduleName, bool segment);  // the undo step's label
[[nodiscard]] std::string ImportedText(std::string_view moduleName);      // "已导入到:" + name
[[nodiscard]] std::string NothingToStepText(bool undo);                   // "没有可撤销的修改" / "没有可重做的修改"
[[nodiscard]] std::string SteppedText(bool undo, std::string_view label);  // "已撤销: " / "已重做: " + label
// The question before a damaged image is saved: what is damaged, then "仍然保存吗?".
[[nodiscard]] std::string DamagedSaveQuestion(const std::vector<std::string>& damage);

// The picture page.
inline constexpr const char* kPictureModeNames[] = {"标准模式", "测码模式"};  // the data mode selector's items
inline constexpr int kLongestDwellSeconds = 255;          // the display time selector: 0 to 255 秒
inline constexpr char kPictureImportLabel[] = "导入画面";  // the import's undo step
inline constexpr char kSettingsLabel[] = "画面设置";       // a settings choice's undo step
inline constexpr char kNoPictureToExportText[] = "没有可导出的画面";
inline constexpr char kImportAnyway[] = "仍然导入";
inline constexpr char kExportedPictureName[] = "Zelmor.bmp";  // the exported picture's proposed name
[[nodiscard]] std::string PictureModeText(int mode);      // a mode's name, or "模式 " + number
[[nodiscard]] std::string DwellText(int seconds);         // "5 秒"
[[nodiscard]] std::string PictureSizeLabel(int width, int height);  // "画面大小: 640x480"; without a picture "画面大小:"
[[nodiscard]] std::string PictureRoomLabel(std::int64_t bytes);     // "最大可用空间 : N 字节"; below 0 "最大可用空间 :"
// The status line's second panel for the picture the bytes hold: shown, the decoder missing,
// or nothing that decodes.
[[nodiscard]] std::string PictureShownText(int width, int height, std::int64_t bytes);
[[nodiscard]] std::string PictureUndecodableText(std::string_view problem, std::string_view between = " ");
[[nodiscard]] std::string NoPictureShownText(std::int64_t bytes);
// The TV view's note for a picture whose line count is no TV system's.
[[nodiscard]] std::string SquarePixelsText(int width, int height);
// The question before a picture past the advised size is imported ("720x576").
[[nodiscard]] std::string LargePictureQuestion(std::string_view size, std::string_view advised);
[[nodiscard]] std::string PictureReplacedText(std::int64_t milliseconds);  // "画面替换完成,耗时 : 1.2 秒"
[[nodiscard]] std::string PictureNotReplacedText(std::int64_t milliseconds);  // "画面替换失败,耗时 : ..."

// The menu texts page.
inline constexpr char kWriteTextsLabel[] = "写入文字";  // the undo step of written texts
inline constexpr char kNoTextChangesText[] = "没有修改的文字";
[[nodiscard]] std::string TextRoomText(std::int64_t bytes, std::int64_t room);  // "12 / 16 字节"
// Refused texts, one line each ("0x00001234: reason"), nothing written.
[[nodiscard]] std::string TextsRefusedText(const std::vector<TextRefusal>& refusals);
[[nodiscard]] std::string TextsWrittenText(std::size_t written, std::size_t already);  // "已写入 N 段文字..."

}  // namespace zelmor
