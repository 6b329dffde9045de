// The font pages' requests: the library picture, the preview line and the dot-matrix viewer
// of 字库预览, and the generator's preview and libraries of 字体生成. The page has no
// installed fonts: what the window draws with a desktop face, the page draws with the font
// file the user picked (checkSize with "what": "font", then pickFont with its bytes). Every
// picture is answered as RGBA bytes with its width and height.
#include <algorithm>
#include <string>

#include "common/cp936.h"
#include "common/file_io.h"
#include "common/file_name.h"
#include "common/limits.h"
#include "common/text_decode.h"
#include "font/font_display.h"
#include "font/font_generator.h"
#include "font/font_library.h"
#include "font/inspector.h"
#include "font/library_text.h"
#include "font/rasterizer.h"
#include "font/text_picture.h"
#include "session.h"

namespace zelmor::web {
namespace {

constexpr InspectorScrollBar kScrollBars[] = {InspectorScrollBar::ScrollBar1, InspectorScrollBar::ScrollBar2,
                                              InspectorScrollBar::ScrollBar3};

// The picture as the page's canvas takes it: four bytes a pixel, opaque.
Json WithPicture(Session& s, Json answer, const PictureBitmap& picture) {
    answer["fontFileName"] = s.fontFileName;  // empty: no font file (a restarted core has none)
    answer["width"] = picture.width;
    answer["height"] = picture.height;
    s.output.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    for (std::size_t i = 0, j = 0; i + 3 <= picture.pixels.size(); i += 3, j += 4) {
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(i), 3, s.output.begin() + static_cast<std::ptrdiff_t>(j));
        s.output[j + 3] = 0xFF;
    }
    return answer;
}

std::string Text(const Request& request, const char* name) {
    const auto at = request.find(name);
    return at != request.end() && at->is_string() ? at->get<std::string>() : std::string();
}

// The picked font file's size against its limit, and a memo text file's as
// ReadMemoTextFile refuses it, before the page reads either.
Json CheckPickedSize(Session& s, const Request& request, bool font) {
    const auto size = request.find("size");
    if (size == request.end() || !size->is_number_unsigned()) return Refused("无效的请求");
    const std::uint64_t bytes = size->get<std::uint64_t>();
    if (!font) return bytes > kMaxTextFileBytes ? RefusedWithView(s, kTextTooLongMessage) : Done(s);
    const auto fits = CheckInputSize(FileNamePart(Text(request, "name")), bytes, kMaxFontFileBytes, kFontFileLimitName);
    return fits ? Done(s) : RefusedWithView(s, fits.error().message);
}

// Button7Click: a text file into the memo (UTF-16 with its mark, or 8-bit GB2312 text).
Json MemoFile(Session& s, const std::vector<std::uint8_t>& input) {
    if (input.size() > kMaxTextFileBytes) return RefusedWithView(s, kTextTooLongMessage);
    Json answer = Done(s);
    answer["memo"] = MemoTextFromFile(input).utf8;
    return answer;
}

// What the label beside the dot grid says: the face that draws, or why none does.
Json DrawingFace(const RasterSettings& settings) {
    auto canvas = GlyphCanvas::Open(settings);
    if (!canvas) return canvas.error().message;
    return "绘制字体:\n" + canvas->font().family;
}

// The picked desktop font: the bytes are taken only after the same check as checkSize; a
// file FreeType cannot open is refused and the font picked before stays.
Json PickFont(Session& s, const Request& request, std::vector<std::uint8_t>& input) {
    const std::string name = FileNamePart(Text(request, "name"));
    auto font = ReadFontFileBytes(name, std::move(input));
    if (!font) return RefusedWithView(s, font.error().message);
    s.fontFile = std::move(*font);
    s.fontFileName = name;
    Json answer = Done(s);
    answer["fontFileName"] = s.fontFileName;
    answer["drawingFace"] = DrawingFace(PageRaster(s, request));
    return answer;
}

// The library as the window's font page shows it; white when no image is open or no
// library is located.
Json FontLibraryPicture(Session& s) {
    const ImageDocument& d = s.document;
    if (d.IsOpen() && d.Font().located())
        return WithPicture(s, Done(s), ShowFontLibrary(d.Font(), MainCodeData(d.Bytes(), d.Table())));
    return WithPicture(s, Done(s), PictureBitmap(kFontPictureWidth, kFontPictureHeight, kWhite));
}

// PreviewTextChange: the line's picture and the missing line ("line"), "warn" when it is
// shown in red (characters missing, or the text refused).
Json PreviewText(Session& s, const Request& request) {
    const std::string utf8 = Text(request, "text");
    Json answer = Done(s);
    answer["line"] = "";
    answer["warn"] = false;
    if (utf8.empty()) return WithPicture(s, std::move(answer), {});
    const auto refused = [&](const std::string& message) {
        answer["line"] = message;
        answer["warn"] = true;
        return WithPicture(s, std::move(answer), {});
    };
    if (utf8.size() > kMaxLookupTextBytes) return refused("文本太长");
    const auto text = DecodeText(ByteView(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
    if (!text) return refused(text.error().message);
    const ImageDocument& d = s.document;
    const FontLibrary library = d.IsOpen() ? d.Font() : FontLibrary{};
    const ByteView mainCode = d.IsOpen() ? MainCodeData(d.Bytes(), d.Table()) : ByteView();
    const auto dots = DrawLibraryText(library, mainCode, text->characters, PageRaster(s, request), kPreviewTextScale);
    if (!dots) return refused(dots.error().message);
    answer["line"] = MissingLineText(dots->missing);
    answer["warn"] = !dots->missing.empty();
    return WithPicture(s, std::move(answer), TextDotsToBitmap(*dots, kPreviewTextScale, kScreenTextPalette));
}

// Button8Click: the four boxes' texts; a refusal is told and the picture keeps what it showed.
Json DotMatrix(Session& s, const Request& request) {
    const auto params = ParseDotMatrixParams(Text(request, "offset"), Text(request, "count"), Text(request, "width"),
                                             Text(request, "height"));
    if (!params) return RefusedWithView(s, params.error().message);
    const auto picture = ShowDotMatrix(s.document.IsOpen() ? s.document.Bytes() : ByteView(), *params);
    if (!picture) return RefusedWithView(s, picture.error().message);
    return WithPicture(s, Done(s), *picture);
}

// The generator page's controls as the window starts them.
Json GeneratorStart(Session& s) {
    Json answer = Done(s);
    Json bars = Json::array();
    for (const auto bar : kScrollBars) {
        const ScrollBarRange range = ScrollBarRangeOf(bar);
        bars.push_back({{"minimum", range.minimum}, {"maximum", range.maximum}, {"start", range.start}});
    }
    answer["bars"] = std::move(bars);
    answer["character"] = kInspectorStartCharacter;
    answer["code"] = kInspectorStartCode;
    answer["zone"] = kInspectorStartZone;
    answer["position"] = kInspectorStartPosition;
    answer["codeLength"] = kCodeBoxLength;
    answer["memo"] = MemoStartText();
    answer["bold"] = RasterSettings{}.weight >= kWeightBold;
    answer["italic"] = RasterSettings{}.italic;
    answer["inkColour"] = kInkCellColour;
    answer["fontFileName"] = s.fontFileName;
    return answer;
}

// DrawPreview (with Edit7Change's boxes): the 36 x 36 picture, the 24 x 24 dots as a text of
// "0" and "1" row after row, and the label beside the grid. A font that cannot draw is told
// in the label ("drawn" false) and the picture keeps what it showed. With "typed" (the
// character box was edited) a text under two bytes changes nothing, as Edit7Change.
Json GeneratorPreview(Session& s, const Request& request) {
    const std::string character = Text(request, "character");
    Json answer = Done(s);
    const auto code = CodeOfCharacterText(character);
    if (code) answer["boxes"] = {{"code", code->code}, {"zone", code->zone}, {"position", code->position}};
    // Edit7Change: a typed text under two bytes changes nothing.
    if (!code && Flag(request, "typed")) {
        answer["drawn"] = false;
        return answer;
    }
    const RasterSettings settings = PageRaster(s, request);
    const auto preview = DrawPreviewText(settings, character);
    answer["drawn"] = preview.has_value();
    answer["fontFileName"] = s.fontFileName;
    if (!preview) {
        answer["drawingFace"] = preview.error().message;
        return answer;
    }
    std::string dots;
    for (int row = 0; row < kGlyphDots; ++row)
        for (int column = 0; column < kGlyphDots; ++column) dots += preview->Dot(column, row) ? '1' : '0';
    answer["dots"] = std::move(dots);
    answer["drawingFace"] = "绘制字体:\n" + preview->drawingFace;
    return WithPicture(s, std::move(answer), preview->picture);
}

// Edit8Change: a typed code becomes the character; a code of no character clears the
// inspector and says so beside the grid ("noCharacter"); a code that is no number is told.
Json CharacterOfTypedCode(Session& s, const Request& request) {
    const std::string code = Text(request, "code");
    const auto character = CharacterOfCode(code);
    Json answer = Done(s);
    if (!character && character.error().code == ErrorCode::NotFound) {
        answer["noCharacter"] = character.error().message;
        const auto bytes = CharacterBytesOfCode(code);
        if (const auto boxes = bytes && *bytes ? CodeOfCharacter(**bytes) : std::nullopt)
            answer["boxes"] = {{"zone", boxes->zone}, {"position", boxes->position}};
        return answer;
    }
    if (!character) return RefusedWithView(s, character.error().message);
    if (*character) answer["character"] = **character;
    return answer;
}

// Button6Click (standard) and Button5Click (the memo's text) as a download named as the
// window names the file on the desktop, after the face that drew it.
Json Generate(Session& s, const Request& request) {
    const RasterSettings settings = PageRaster(s, request);
    const bool standard = Flag(request, "standard");
    std::vector<std::uint8_t> text;
    if (!standard) {
        const std::string memo = Text(request, "text");
        if (memo.size() > kMaxCharacterTextBytes) return RefusedWithView(s, kTextTooLongMessage);
        text = MemoTextToCp936(memo);
        if (text.size() < 2) return Done(s);  // as the window: nothing to draw, nothing said
    }
    auto render = standard ? RenderGlyphs(settings, {}) : RenderSmallLibrary(settings, text);
    if (!render) {
        Json refused = RefusedWithView(s, render.error().message);
        refused["fontFileName"] = s.fontFileName;
        return refused;
    }
    const std::size_t glyphs =
        std::min<std::size_t>(standard ? kGridGlyphCount : text.size() / 2, static_cast<std::size_t>(render->glyphCount));
    Json answer = Done(s);
    answer["fontFileName"] = s.fontFileName;
    answer["fileName"] =
        LibraryFilePath({}, render->drawingFace, standard ? kStandardLibrarySuffix : kSmallLibrarySuffix).filename().string();
    answer["count"] = render->glyphCount;
    answer["duration"] = render->durationText;
    answer["drawingFace"] = "绘制字体:\n" + render->drawingFace;
    render->glyphs.resize(std::min(render->glyphs.size(), glyphs * kGlyphBytes));
    s.output = std::move(render->glyphs);
    return answer;
}

}  // namespace

// The generator's settings: the window's defaults, the three scroll bars' positions
// ("bars": [ScrollBar1, ScrollBar2, ScrollBar3]) and the style; drawn with the picked file.
RasterSettings PageRaster(const Session& s, const Request& request) {
    static const auto kNoFile = std::make_shared<const FontFileBytes>();
    RasterSettings settings;
    const auto bars = request.find("bars");
    if (bars != request.end() && bars->is_array()) {
        for (std::size_t i = 0; i < std::size(kScrollBars) && i < bars->size(); ++i)
            if ((*bars)[i].is_number_integer())
                ApplyScrollBar(settings, kScrollBars[i], static_cast<int>(std::clamp<std::int64_t>((*bars)[i].get<std::int64_t>(), -1000, 1000)));
    }
    if (request.contains("bold")) settings.weight = Flag(request, "bold") ? kWeightBold : kWeightRegular;
    settings.italic = Flag(request, "italic");
    settings.fontBytes = s.fontFile ? s.fontFile : kNoFile;
    return settings;
}


std::optional<Json> AnswerFontOp(Session& s, const std::string& op, const Request& request, std::vector<std::uint8_t>& input) {
    const std::string what = op == "checkSize" ? request.value("what", "") : std::string();
    if (what == "font" || what == "memo") return CheckPickedSize(s, request, what == "font");
    if (op == "memoFile") return MemoFile(s, input);
    if (op == "pickFont") return PickFont(s, request, input);
    if (op == "fontLibrary") return FontLibraryPicture(s);
    if (op == "previewText") return PreviewText(s, request);
    if (op == "dotMatrix") return DotMatrix(s, request);
    if (op == "generatorStart") return GeneratorStart(s);
    if (op == "generatorPreview") return GeneratorPreview(s, request);
    if (op == "characterOfCode") return CharacterOfTypedCode(s, request);
    if (op == "generate") return Generate(s, request);
    return std::nullopt;
}

}  // namespace zelmor::web
