// Writes the deterministic sample firmware image that `make run` opens and tests use:
//   make_sample_image OUT.bin
// Layout: boot loader (its room ends in zero bytes), plain main code, boot picture,
// two LZMA-packed modules, an "NCRC" module, a module with an inner CRC and the
// picture settings module, then a last module that ends the chain; about 4 MiB, every CRC valid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "common/file_io.h"
#include "common/picture_bitmap.h"
#include "fixtures/image_builder.h"
#include "fixtures/sample_font_library.h"
#include "picture/picture_fit.h"

namespace {

using zelmor::ModuleSpec;

// A small deterministic generator (xorshift) so the image is the same on every machine.
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Bytes that look like machine code: instruction words from a small vocabulary with
// varying immediates, so they pack the way real firmware does (about 2:1 to 3:1).
std::vector<std::uint8_t> CodeLike(std::size_t size, std::uint32_t seed) {
    Random r{seed};
    static constexpr std::uint32_t kOpcodes[] = {0x27BDFFE0, 0xAFBF001C, 0x8FBF001C, 0x03E00008, 0x00000000,
                                                 0x3C020000, 0x24420000, 0x0C000000, 0x8C820000, 0xAC820000,
                                                 0x10400000, 0x14400000, 0x00431021, 0x00851821, 0x30420001};
    std::vector<std::uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        std::uint32_t word = kOpcodes[r.Next() % std::size(kOpcodes)];
        if ((word & 0xFFFF) == 0 && word != 0) word |= (r.Next() % 4 == 0) ? (r.Next() & 0xFFFF) : (r.Next() & 0x3F) * 4;
        for (int k = 3; k >= 0 && out.size() < size; --k) out.push_back(static_cast<std::uint8_t>(word >> (k * 8)));
    }
    return out;
}

// Text records such as a channel list: names, frequencies, flags.
std::vector<std::uint8_t> ChannelTable(std::size_t size, std::uint32_t seed) {
    Random r{seed};
    static const char* kNames[] = {"CCTV-", "Phoenix ", "Star ", "Sport ", "Movie ", "News ", "Music ", "Kids "};
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        char record[48] = {};
        std::snprintf(record, sizeof record, "%s%u", kNames[r.Next() % 8], r.Next() % 64);
        const std::uint32_t frequency = 3400 + r.Next() % 800;
        const std::uint32_t symbol_rate = 27500 - (r.Next() % 4) * 1000;
        record[32] = static_cast<char>(frequency >> 8);
        record[33] = static_cast<char>(frequency);
        record[34] = static_cast<char>(symbol_rate >> 8);
        record[35] = static_cast<char>(symbol_rate);
        record[36] = static_cast<char>(r.Next() % 2);
        out.insert(out.end(), record, record + sizeof record);
    }
    out.resize(size);
    return out;
}

// The boot picture the generator draws: a sky-to-sea gradient, a sun, two hills, a
// framed panel and the word ZELMOR in block letters, as a 720 x 576 BMP file image.
constexpr std::int32_t kPictureWidth = 720;
constexpr std::int32_t kPictureHeight = 576;
constexpr std::int32_t kPictureBudget = 40000;  // the stream's bytes at most

// 5 x 7 block letters, one byte per row, bit 4 the leftmost column.
struct BlockLetter {
    char letter;
    std::uint8_t rows[7];
};
constexpr BlockLetter kLetters[] = {
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
};

bool LetterInk(char letter, int column, int row) {
    for (const BlockLetter& l : kLetters)
        if (l.letter == letter) return (l.rows[row] >> (4 - column)) & 1;
    return false;
}

std::uint32_t SamplePictureColour(std::int32_t x, std::int32_t y) {
    const auto mix = [](std::uint32_t a, std::uint32_t b, double t) {
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= static_cast<std::uint32_t>(ca + (cb - ca) * t + 0.5) << shift;
        }
        return out;
    };
    const double t = static_cast<double>(y) / (kPictureHeight - 1);
    std::uint32_t colour = y < 380 ? mix(0x1E3C78, 0xF0A050, t * 576 / 380) : mix(0x105070, 0x082838, (y - 380) / 196.0);
    const auto inside = [&](double cx, double cy, double r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    if (inside(560, 150, 70)) colour = mix(0xFFE070, 0xFF9020, std::min(1.0, std::abs(y - 150) / 70.0));
    if (inside(150, 560, 260) || inside(430, 620, 280)) colour = mix(0x2E6B2E, 0x173D17, (y - 340) / 240.0);
    // The panel: a white frame around a dark field with the word in it.
    const bool inPanel = x >= 140 && x < 580 && y >= 200 && y < 330;
    const bool inField = x >= 148 && x < 572 && y >= 208 && y < 322;
    if (inPanel) colour = inField ? 0x202028 : 0xF8F8F8;
    if (inField) {
        static constexpr char kWord[] = "ZELMOR";
        const int scale = 10, left = 155, top = 230;
        const int column = (x - left) / scale, row = (y - top) / scale;
        const int letter = column / 7, inLetter = column % 7;
        if (x >= left && y >= top && row < 7 && letter < 6 && inLetter < 5 && LetterInk(kWord[letter], inLetter, row))
            colour = mix(0x40C0FF, 0xFFFFFF, static_cast<double>(row) / 6);
    }
    return colour;
}

// The drawn picture encoded by the import's own fit search into at most kPictureBudget bytes.
std::vector<std::uint8_t> SamplePicture() {
    zelmor::PictureBitmap picture(kPictureWidth, kPictureHeight, zelmor::kBlack);
    for (std::int32_t y = 0; y < kPictureHeight; ++y)
        for (std::int32_t x = 0; x < kPictureWidth; ++x) picture.Set(x, y, SamplePictureColour(x, y));
    std::vector<std::uint8_t> stream(kPictureBudget, 0);
    const auto fit = zelmor::EncodeBitmapToFit(kPictureBudget, picture, {kPictureWidth, kPictureHeight}, stream);
    if (!fit || fit->bytes == 0) return {};
    stream.resize(static_cast<std::size_t>(fit->bytes));
    return stream;
}

// The receiver's menu texts: zero-terminated GB2312 strings in a block of the main code, so
// the text page has something to show (some use characters the sample library lacks).
constexpr std::size_t kMenuTextsOffset = 0x2000;
constexpr const char* kMenuTexts[] = {
    "主菜单", "系统设置", "频道管理", "节目编辑", "自动搜索", "手动搜索", "卫星设置", "转发器 %d/%d",
    "信号强度 %d%%", "信号质量 %d%%", "语言: %s", "音量 %d", "本地时间", "收藏夹", "恢复出厂设置",
    "确定要删除吗?", "请输入密码", "密码错误", "无信号", "节目已加锁",
};

void WriteMenuTexts(std::vector<std::uint8_t>& main_code) {
    std::size_t at = kMenuTextsOffset;
    main_code[at++] = 0;
    for (const char* text : kMenuTexts) {
        const std::vector<std::uint8_t> gb = zelmor::Utf8ToCp936(text);
        std::copy(gb.begin(), gb.end(), main_code.begin() + static_cast<std::ptrdiff_t>(at));
        at += gb.size();
        main_code[at++] = 0;
    }
}

std::vector<std::uint8_t> SettingsData() {
    std::vector<std::uint8_t> out(400, 0x00);
    out[172 - 128] = 0x00;  // mode
    out[237 - 128] = 0x05;  // dwell time in seconds
    return out;
}

std::vector<std::uint8_t> WithInnerCrcRoom(std::vector<std::uint8_t> data) {
    data.insert(data.end(), 4, 0x00);  // the inner CRC is written into these four bytes
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_image OUT.bin\n");
        return 2;
    }
    std::vector<std::uint8_t> boot = CodeLike(65000, 11);
    std::vector<ModuleSpec> modules;
    modules.push_back({{0x01, 0x00, 0x00, 0x00}, "bootloader", boot, 0x10000, false, false, false, "2023-11-20", 0x00});
    // The main code carries a font library in the trimmed layout; its map lies beyond 0x30000.
    std::vector<std::uint8_t> main_code = CodeLike(1600000, 23);
    const auto font = zelmor::BuildSampleFontLibrary();
    if (!font) {
        std::fprintf(stderr, "make_sample_image: %s\n", font.error().message.c_str());
        return 1;
    }
    std::copy(font->bytes.begin(), font->bytes.end(), main_code.begin() + zelmor::kSampleFontLibraryOffset);
    WriteMenuTexts(main_code);
    modules.push_back({{0x03, 0x01, 0x00, 0x00}, "maincode", main_code, 0x1C0000, false, false, false, "2024-03-08"});
    const std::vector<std::uint8_t> picture = SamplePicture();
    if (picture.empty()) {
        std::fprintf(stderr, "make_sample_image: the boot picture does not encode\n");
        return 1;
    }
    modules.push_back({{0x02, 0xFD, 0x01, 0x00}, "logo", picture, 0x10000, false, false, false, "2024-03-08", 0x00});
    modules.push_back({{0x05, 0x02, 0x00, 0x00}, "resource", CodeLike(700000, 37), 0x100000, false, false, false, "2024-03-08",
                       0xFF, true});
    modules.push_back({{0x05, 0x03, 0x00, 0x00}, "dvbdata", ChannelTable(500000, 41), 0x80000, false, false, false, "2024-02-29",
                       0xFF, true});
    modules.push_back({{0x07, 0x00, 0x00, 0x00}, "userdb", ChannelTable(20000, 43), 0x10000, false, true, false, "2024-01-15"});
    modules.push_back({{0x09, 0xF6, 0x01, 0x00}, "config", WithInnerCrcRoom(CodeLike(8000, 47)), 0x8000, false, false,
                       false, "2024-03-08"});
    modules.push_back({{0x10, 0xEF, 0x01, 0x00}, "setting", SettingsData(), 0x800, false, false, false, "2024-03-08"});
    modules.push_back({{0x0B, 0x00, 0x00, 0x00}, "tail", CodeLike(4000, 53), 0x1000, true, false, false, "2024-03-08"});
    const std::vector<std::uint8_t> image = zelmor::BuildImage(modules, 4u << 20);
    if (auto written = zelmor::WriteFileAtomic(argv[1], image); !written) {
        std::fprintf(stderr, "make_sample_image: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
