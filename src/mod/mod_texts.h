#pragma once
// The texts the front ends (the window and the page) show around a mod: its entries as the
// user reads them, the question before it is applied, its refusals, and what a mod export
// says. In one place so both say the same.
#include <string>
#include <string_view>
#include <vector>

#include "mod/document_mod.h"
#include "mod/mod_file.h"

namespace zelmor {

// A mod file as the dialogs show it: its filter and the extension added to a name without
// one; the most characters of its title and note that the front ends take.
inline constexpr char kModFileFilter[] = "zmod|*.zmod";
inline constexpr char kModFileExtension[] = "zmod";
inline constexpr int kMaxModTitleCharacters = 200;
inline constexpr int kMaxModNoteCharacters = 2000;
inline constexpr char kApplyModAnswer[] = "应用";
inline constexpr char kNothingSinceOpenText[] = "自打开固件以来没有可记录的修改,未生成改版包。";
inline constexpr char kNothingBetweenText[] = "两个固件之间没有可记录的修改,未生成改版包。";

// One entry of a mod: "模块 \"logo\": 新数据 N 字节", "开机画面: ...", "画面设置: ...", "字库: ...".
[[nodiscard]] std::string ModEntryText(const Mod& mod, const ModEntry& entry);
// One hunk as `mod show` and the dialogs list it: "maincode+0x000007D0, 16 bytes, old
// 0123456789abcdef..., new ...", with "系统设置 → 系统选项" when it lies inside a menu text
// (HunkTexts) and ", exact only" when it applies only to the base data.
[[nodiscard]] std::string ModHunkText(const ModEntry& entry, const ModHunk& hunk);
// Where a hunk goes: "at maincode+0x00000810 as recorded", "at maincode+0x00000810 by
// context, 64 bytes later" (or "earlier"), "already applied"; the image offset follows in
// brackets where the module's data lies in the image as it is (`dataImageOffset` >= 0).
[[nodiscard]] std::string HunkPlaceText(const std::string& label, const HunkPlace& place, std::int64_t dataImageOffset);
// Each hunk of an applied entry: "maincode+0x000007D0 (16 bytes): " and its place.
[[nodiscard]] std::vector<std::string> HunkPlaceLines(const ModEntryOutcome& outcome);
[[nodiscard]] std::string ModReadFailedText(std::string_view problem);  // "无法读取改版包:\n" + problem
// The trial refused: every refusal, nothing changed.
[[nodiscard]] std::string ModRefusedText(std::string_view fileName, const std::vector<std::string>& refusals);
[[nodiscard]] std::string ModAllAppliedText(std::string_view fileName);
// The question before the trial becomes the image: title, note, the entries (those already
// held marked), what the mod does not carry, and that Ctrl+Z undoes it.
[[nodiscard]] std::string ModApplyQuestion(const Mod& mod, const ModTrial& trial, std::string_view fileName);
[[nodiscard]] std::string ModApplyLabel(std::string_view fileName);     // the undo step: "应用改版包 " + name
[[nodiscard]] std::string ModAppliedStatus(std::string_view fileName);  // the status line: "已应用改版包: " + name
[[nodiscard]] std::string ModAppliedText(std::string_view fileName);    // the message: "已应用改版包:" + name
// No mod made: CreateMod's refusal, or "nothing to record" told with `nothing` and the
// differences a mod does not carry.
[[nodiscard]] std::string NoModText(std::string_view message, std::string_view nothing);
// After a mod is written: its name, its entries and what it does not carry.
[[nodiscard]] std::string ModSavedText(const Mod& mod, std::string_view fileName);
// The stem a mod's proposed title and file name come from: the image file's name before its
// last dot ("fw.bin" -> "fw", "a.b.c" -> "a.b", "fw" -> "fw").
[[nodiscard]] std::string ModFileStem(std::string_view fileName);
// The title and note as the front ends store them: at most kMaxModTitleCharacters and
// kMaxModNoteCharacters characters of UTF-8 text.
[[nodiscard]] std::string ModTitleText(std::string_view title);
[[nodiscard]] std::string ModNoteText(std::string_view note);

}  // namespace zelmor
