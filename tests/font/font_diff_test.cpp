// The font libraries of two images side by side: records and changed characters counted
// from the built code tables, independently of the locator.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/compared_images.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "font/font_diff.h"

namespace zelmor {
namespace {

struct Walked {
    std::vector<std::uint8_t> bytes;
    ModuleTable table;
    explicit Walked(const fixtures::BuiltFontLibrary& library) {
        auto modules = testing::ComparedImageModules();
        modules[testing::kComparedMainCode].data = library.data;
        bytes = BuildImage(modules);
        WalkModuleChain(bytes, table);
    }
};

// Positions whose code differs plus the difference in count, from the builder's own lists.
std::int64_t Expected(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::int64_t n = static_cast<std::int64_t>(std::max(a.size(), b.size()) - common);
    for (std::size_t k = 0; k < common; ++k) n += a[k] != b[k];
    return n;
}

TEST(FontDiff, CountsChangedCharactersAndTheDifferenceInCount) {
    const auto base = fixtures::BuildFontLibrary({});
    auto changedCode = base;
    changedCode.data[static_cast<std::size_t>(base.codeTableStart + 2 * 7)] ^= 0x02;
    changedCode.codes[7] ^= 0x02;
    fixtures::FontLibrarySpec spec;
    spec.hanziBeforePair = 140;  // fewer than 137 would let end entries into the layout test
    const auto fewer = fixtures::BuildFontLibrary(spec);
    spec = {};
    spec.standard = true;
    const auto standard = fixtures::BuildFontLibrary(spec);
    spec = {};
    spec.withMap = false;
    const auto noMap = fixtures::BuildFontLibrary(spec);

    const Walked a(base);
    struct Case {
        const char* what;
        const fixtures::BuiltFontLibrary& b;
        bool located;
    };
    for (const Case& c : {Case{"the same", base, true}, Case{"one code point", changedCode, true},
                          Case{"fewer characters", fewer, true}, Case{"another layout", standard, true},
                          Case{"no library", noMap, false}}) {
        SCOPED_TRACE(c.what);
        const Walked b(c.b);
        const FontDiff diff = CompareFontLibraries(a.bytes, a.table, b.bytes, b.table);
        ASSERT_TRUE(diff.a.located());
        EXPECT_EQ(diff.b.located(), c.located);
        EXPECT_EQ(diff.charactersChanged, c.located ? Expected(base.codes, c.b.codes) : static_cast<std::int64_t>(base.codes.size()));
        EXPECT_EQ(diff.Same(), &c.b == &base);
    }
}

}  // namespace
}  // namespace zelmor
