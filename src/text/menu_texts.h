#pragma once
// The receiver's menu texts: the zero-terminated GB2312 strings of the main code, found by
// one rule (FindMenuTexts), which the command line, the window, the page and the mods use.
//
// The rule: in the data of a plain (not packed) main code module, outside the font
// library's bytes (FontLibraryRanges, when the library is located), a text is a string
// that starts the data or follows a zero byte, is followed by a zero byte, consists only of
// printable ASCII (0x20..0x7E) and double-byte characters that GB2312 defines in its EUC
// form (IsGb2312Pair), and holds at least kMinTextDoubleByteCharacters of the latter. A
// string with any other byte is no text at all (it is not split). A text's room is its
// byte length; the terminating zero stays.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/json.h"
#include "font/font_library.h"
#include "image/module_table.h"

namespace zelmor {

// Fewer double-byte characters than this make a string no text: an ASCII word or a single
// byte pair inside code or tables is far more often data than a menu's words.
inline constexpr int kMinTextDoubleByteCharacters = 2;

struct MenuText {
    std::int64_t moduleOffset = 0;  // from the first byte of the main code data, as the font library's offsets
    std::int32_t room = 0;          // the text's bytes, the terminating zero not counted
    std::string text;               // UTF-8

    bool operator==(const MenuText&) const = default;
};

// The texts of `mainCode` (the main code data) by the rule above, in offset order; `font`
// is the library located in it (a cleared record: nothing is left out). A smaller
// `minDoubleByte` also finds the strings with a single double-byte character, which the
// receiver may draw too (the characters a library must keep).
[[nodiscard]] std::vector<MenuText> FindMenuTexts(ByteView mainCode, const FontLibrary& font,
                                                  int minDoubleByte = kMinTextDoubleByteCharacters);

// The main code's texts and where its data lies in the image.
struct MainCodeTexts {
    std::int64_t dataStart = 0;  // image offset of the main code data's first byte
    std::vector<MenuText> texts;

    [[nodiscard]] std::int64_t ImageOffset(const MenuText& text) const { return dataStart + text.moduleOffset; }
    // The image offset of the text at `moduleOffset` as the list and the front ends name it: "0x00030180".
    [[nodiscard]] std::string Address(std::int64_t moduleOffset) const;
    // The text that starts at module offset `moduleOffset`, or null.
    [[nodiscard]] const MenuText* At(std::int64_t moduleOffset) const;
};

// The texts of the image's main code (FindMenuTexts). NotFound without a main code module;
// Unsupported for a packed main code, which holds no texts this rule can see.
[[nodiscard]] Result<MainCodeTexts> ReadMenuTexts(ByteView image, const ModuleTable& table, const FontLibrary& font);

// {"module": "maincode", "texts": [{"offset", "moduleOffset", "room", "text"}]}, in offset order.
[[nodiscard]] Json MenuTextsJson(const MainCodeTexts& texts);

}  // namespace zelmor
