/*
 * Produces stand-alone font library files and the memo text that feeds them.
 * GenerateStandardLibrary and GenerateSmallLibrary draw with RenderGlyphs, return a result with
 * written false and the render kept when the run is cancelled, and otherwise write through
 * WriteLibrary. WriteLibrary writes the first glyphCount glyphs of the buffer atomically. Text
 * from a file passes through MemoTextFromFile, which gives UTF-8 with LF breaks for the widget and
 * code page 936 from MemoTextToCp936, the same conversion the widget's own text goes through.
 */
#include "font/font_generator.h"

#include "common/cp936.h"
#include "common/file_io.h"
#include "common/file_name.h"

namespace zelmor {
namespace {

// Every CR, LF, CR LF or LF CR made CR LF.
std::vector<std::uint8_t> CrLfLines(ByteView text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (b != '\r' && b != '\n') {
            out.push_back(b);
            continue;
        }
        // A CR followed by LF, or an LF followed by CR, counts as one break. CR CR counts as two:
        // "a\r\r\nb" becomes a CR LF CR LF b.
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != b) ++i;
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// Turns CR LF and a lone CR into LF: "a\r\nb\rc" becomes "a\nb\nc".
std::string LfLines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is dropped here, and the LF that follows is copied on the next
        // pass.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

[[nodiscard]] Result<GeneratedLibrary> WriteLibrary(RenderResult render, std::size_t glyphCount,
                                                    const std::filesystem::path& path, const WriteOptions& options) {
    GeneratedLibrary library;
    // This relies on render.glyphs holding at least glyphCount * kGlyphBytes bytes, because
    // first() does not check the length.
    library.fileBytes = glyphCount * kGlyphBytes;
    if (auto written = WriteFileAtomic(path, ByteView(render.glyphs).first(library.fileBytes), options); !written)
        return unexpected(written.error());
    library.written = true;
    library.path = path;
    library.render = std::move(render);
    return library;
}

}  // namespace

std::filesystem::path LibraryFilePath(const std::filesystem::path& folder, std::string_view face,
                                      std::string_view suffix) {
    return folder / std::filesystem::u8path(SafeFileName(std::string(face) + std::string(suffix)));
}

Result<GeneratedLibrary> GenerateStandardLibrary(const RasterSettings& settings, const std::filesystem::path& output,
                                                 const RenderCallbacks& callbacks, const WriteOptions& options) {
    // No text is passed, and kGridGlyphCount glyphs are taken from the result.
    auto render = RenderGlyphs(settings, {}, callbacks);
    if (!render) return unexpected(render.error());
    // A cancelled run writes nothing and keeps the render for the window's labels.
    if (render->cancelled) return GeneratedLibrary{false, {}, 0, std::move(*render)};
    return WriteLibrary(std::move(*render), kGridGlyphCount, output, options);
}

Result<RenderResult> RenderSmallLibrary(const RasterSettings& settings, ByteView text, const RenderCallbacks& callbacks) {
    // A text under 2 bytes returns an empty result without drawing. A text over the limit is
    // refused before any drawing starts.
    if (text.size() < 2) return RenderResult{};
    if (text.size() > kMaxRenderTextBytes) return Fail(ErrorCode::TooLarge, kTextTooLongMessage);
    return RenderGlyphs(settings, text, callbacks);
}

Result<GeneratedLibrary> GenerateSmallLibrary(const RasterSettings& settings, ByteView text,
                                              const std::filesystem::path& output, const RenderCallbacks& callbacks,
                                              const WriteOptions& options) {
    // Returning early keeps an empty render from being written as a zero-byte file.
    if (text.size() < 2) return GeneratedLibrary{};
    auto render = RenderSmallLibrary(settings, text, callbacks);
    if (!render) return unexpected(render.error());
    if (render->cancelled) return GeneratedLibrary{false, {}, 0, std::move(*render)};
    // An odd final byte is dropped, so 7 bytes give 3 glyphs. The min keeps first() within the
    // glyphs actually drawn.
    const std::size_t records = std::min(text.size() / 2, static_cast<std::size_t>(render->glyphCount));
    return WriteLibrary(std::move(*render), records, output, options);
}

MemoText MemoTextFromFile(ByteView fileBytes) {
    MemoText memo;
    if (fileBytes.size() >= 2 && fileBytes[0] == 0xFF && fileBytes[1] == 0xFE) {
        std::u16string text;
        for (std::size_t i = 2; i + 1 < fileBytes.size(); i += 2) {
            const auto unit = static_cast<char16_t>(fileBytes[i] | fileBytes[i + 1] << 8);
            if (unit == 0) break;
            text += unit;
        }
        // Passing the text through code page 936 makes the widget show "?" where the small library
        // would draw one.
        memo.utf8 = LfLines(Cp936ToUtf8(Utf16ToCp936(text)));
    } else {
        // Bytes that are not UTF-16 have their breaks made CR LF before conversion, then LF for
        // the widget.
        memo.utf8 = LfLines(Cp936ToUtf8(CrLfLines(fileBytes)));
    }
    // What the generator draws is what the memo would give it, whether the text comes
    // through the window's memo or straight from a file.
    memo.cp936 = MemoTextToCp936(memo.utf8);
    return memo;
}

Result<MemoText> ReadMemoTextFile(const std::filesystem::path& path) {
    // A larger file would only give a text the rasterizer refuses: refused from its size.
    const auto size = InputFileSize(path);
    if (!size) return unexpected(size.error());
    if (*size > kMaxTextFileBytes) return Fail(ErrorCode::TooLarge, kTextTooLongMessage);
    auto bytes = ReadInputFile(path, kMaxTextFileBytes, kTextLimitName);
    if (!bytes) return unexpected(bytes.error());
    return MemoTextFromFile(*bytes);
}

std::vector<std::uint8_t> MemoTextToCp936(std::string_view utf8) {
    const std::vector<std::uint8_t> cp936 = Utf8ToCp936(utf8);
    // Conversion comes first, then break normalisation, so breaks typed in the widget reach the
    // library as CR LF.
    return CrLfLines(cp936);
}

std::string MemoStartText() {
    std::string text;
    for (const char* line : kMemoStartLines) {
        // Lines are joined with LF and no trailing break is added.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace zelmor
