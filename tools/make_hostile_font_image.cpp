// Writes a firmware image whose main code holds a font library in the standard layout
// that claims CHARACTERS characters (default 800000), its code table and glyph data
// filling nearly the whole of the largest image the tool reads, for `make hostile`:
//   make_hostile_font_image OUT.bin [CHARACTERS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/file_io.h"
#include "fixtures/image_builder.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_hostile_font_image OUT.bin [CHARACTERS]\n");
        return 2;
    }
    const long characters = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 800000;
    if (characters < 200 || characters > 880000) {
        std::fprintf(stderr, "make_hostile_font_image: CHARACTERS from 200 to 880000\n");
        return 2;
    }
    // Code table from 8192: U+4E00, then code points that never form the closing pair,
    // then the closing pair U+9F50 U+9F99 at E; the glyphs (all ink) from E + 6.
    const std::size_t table = 8192;
    const std::size_t closing = table + 2 * (static_cast<std::size_t>(characters) - 2);
    const std::size_t glyphs = closing + 6;
    std::vector<std::uint8_t> main_code(glyphs + static_cast<std::size_t>(characters) * 72 + 4096, 0x00);
    main_code[table] = 0x00;
    main_code[table + 1] = 0x4E;
    for (std::size_t at = table + 2; at < closing; at += 2) {
        main_code[at] = 0x01;
        main_code[at + 1] = 0x4E;
    }
    const std::uint8_t pair[] = {0x50, 0x9F, 0x99, 0x9F};
    std::copy(std::begin(pair), std::end(pair), main_code.begin() + static_cast<std::ptrdiff_t>(closing));
    const std::size_t glyphs_end = glyphs + static_cast<std::size_t>(characters) * 72;
    std::fill(main_code.begin() + static_cast<std::ptrdiff_t>(glyphs), main_code.begin() + static_cast<std::ptrdiff_t>(glyphs_end),
              0x7E);
    // A map record the opening looks for beyond 0x30000 of the image.
    const std::uint8_t map[] = {0xA2, 0xB0, 0x00, 0x96};
    std::copy(std::begin(map), std::end(map), main_code.begin() + static_cast<std::ptrdiff_t>(glyphs_end + 16));

    std::vector<zelmor::ModuleSpec> modules(2);
    modules[0].name = "bootloader";
    modules[0].data.assign(1000, 0x11);
    modules[1].id = {0x03, 0x01, 0x00, 0x00};
    modules[1].name = "maincode";
    modules[1].data = std::move(main_code);
    modules[1].last = true;
    if (auto written = zelmor::WriteFileAtomic(argv[1], zelmor::BuildImage(modules)); !written) {
        std::fprintf(stderr, "make_hostile_font_image: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
