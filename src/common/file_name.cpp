/*
 * Turns typed text and existing names into single path components and picks free paths for
 * numbered copies. SafeFileName cleans a name and FileNamePart keeps only a typed path's last
 * component before cleaning it. SavedImageName inserts its mark while counting code page 936
 * bytes, and NumberedFileName adds " (n)" before the extension. FreeNumberedPath tries
 * NumberedFileName's names in turn until one is free. CutUtf8 keeps SafeFileName's and
 * NumberedFileName's results within kMaxFileNameBytes; SavedImageName drops whole characters for
 * the same limit.
 */
#include "common/file_name.h"

#include <vector>

#include "common/cp936.h"

namespace zelmor {
namespace {

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string SafeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Each refused byte becomes exactly one "_", so the length is unchanged; bytes from 0x80
        // up are kept, so UTF-8 characters pass through whole.
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) {
            out += '_';
        } else {
            out += c;
        }
    }
    // This also catches an empty result, because find_first_not_of on "" gives npos: "" becomes
    // "_", and ".." becomes "_..".
    if (out.find_first_not_of('.') == std::string::npos) out.insert(0, "_");
    return CutUtf8(std::move(out), kMaxFileNameBytes);
}

std::string FileNamePart(std::string_view typed) {
    // Either separator counts, so "a\b/c" gives "c"; a path ending in a separator leaves "", which
    // SafeFileName turns into "_".
    const auto cut = typed.find_last_of("/\\");
    return SafeFileName(cut == std::string_view::npos ? typed : typed.substr(cut + 1));
}

std::string SavedImageName(std::string_view name) {
    const std::vector<std::uint8_t> bytes = Utf8ToCp936(name);
    // For "abcdef.bin" (10 bytes), want is 6, giving "abcdef", then the mark, then ".bin".
    const std::size_t want = bytes.size() > 4 ? bytes.size() - 4 : 0;
    std::vector<std::size_t> boundaries{0};  // character starts in the part before the mark
    for (std::size_t i = 0; i < want;) {
        const std::size_t next = i + static_cast<std::size_t>(Cp936CharLength(bytes[i]));
        // A character that would run past want is left after the mark. With want 5 and a two-byte
        // character at 4, next is 6, so cut stays at 4.
        if (next > want) break;
        i = next;
        boundaries.push_back(i);
    }
    const std::size_t cut = boundaries.back();
    const std::vector<std::uint8_t> mark = Utf8ToCp936("已修改");
    // Keeps the first `keep` bytes, then the mark, then everything from cut on; the bytes between
    // keep and cut are dropped.
    auto build = [&](std::size_t keep) {
        std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        out.insert(out.end(), mark.begin(), mark.end());
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
        return Cp936ToUtf8(out);
    };
    // The mark lengthens the name: a name that would pass kMaxFileNameBytes loses whole
    // characters before the mark, so the copy can still be created.
    std::string result = build(cut);
    // Each round drops one more whole character before the mark, walking the boundaries back. The
    // size is measured on the UTF-8 result.
    for (std::size_t k = boundaries.size() - 1; result.size() > kMaxFileNameBytes && k > 0;) result = build(boundaries[--k]);
    return result;
}

std::string NumberedFileName(std::string_view name, int n) {
    const std::size_t dot = name.rfind('.');
    // Requiring dot > 0 leaves ".bashrc" without an extension, giving ".bashrc (2)"; "a.tar.gz"
    // gives "a.tar (2).gz".
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
    const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
    const std::string number = " (" + std::to_string(n) + ")";
    // For n 2 and ".txt", " (2)" and the extension take 8 bytes, leaving 247 for the stem.
    const std::size_t room = kMaxFileNameBytes > number.size() + extension.size()
                                 ? kMaxFileNameBytes - number.size() - extension.size()
                                 : 0;
    return CutUtf8(std::string(stem), room) + number + std::string(extension);
}

Result<std::filesystem::path> FreeNumberedPath(const std::filesystem::path& taken) {
    const std::string name = taken.filename().string();
    // Counting starts at 2 because the unnumbered name is the taken one.
    for (int n = 2; n <= kMaxNumberedCopies; ++n) {
        const std::filesystem::path candidate = taken.parent_path() / NumberedFileName(name, n);
        std::error_code error;
        // symlink_status does not follow links, so a dangling symlink counts as taken. Any error
        // other than "not found" stops the search with Io.
        const auto status = std::filesystem::symlink_status(candidate, error);
        if (error && error != std::errc::no_such_file_or_directory)
            return Fail(ErrorCode::Io, candidate.string() + ": " + error.message());
        if (!std::filesystem::exists(status)) return candidate;
    }
    return Fail(ErrorCode::TooLarge, "同名文件太多: " + taken.string());
}

}  // namespace zelmor
