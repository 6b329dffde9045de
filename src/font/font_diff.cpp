#include "font/font_diff.h"

#include <algorithm>

namespace zelmor {
namespace {

// The library's code points in table order; a table that does not lie inside the main
// code data gives none (the locator never returns such a table).
ByteView CodeTable(ByteView image, const ModuleTable& table, const FontLibrary& library) {
    if (!library.located()) return {};
    const auto range = SubRange(MainCodeData(image, table), library.codeTableStart, std::int64_t{library.charCount} * 2);
    return range ? *range : ByteView{};
}

}  // namespace

FontDiff CompareFontLibraries(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    FontDiff diff{AnalyseFontLibrary(a, tableA), AnalyseFontLibrary(b, tableB), 0};
    const ByteView codesA = CodeTable(a, tableA, diff.a);
    const ByteView codesB = CodeTable(b, tableB, diff.b);
    const std::size_t common = std::min(codesA.size(), codesB.size()) / 2;
    for (std::size_t k = 0; k < common; ++k)
        diff.charactersChanged += codesA[2 * k] != codesB[2 * k] || codesA[2 * k + 1] != codesB[2 * k + 1];
    const std::int64_t countA = codesA.size() / 2, countB = codesB.size() / 2;
    diff.charactersChanged += countA > countB ? countA - countB : countB - countA;
    return diff;
}

}  // namespace zelmor
