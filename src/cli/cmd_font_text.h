#pragma once
// zelmor font missing / font render: a text against the image's font library.
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "font/font_library.h"

namespace zelmor::cli {

// The reading font subcommands' refusal of an image without a located library.
inline constexpr char kNoLibraryLocated[] = "no font library located in the image";

// An image and its located font library.
struct ImageLibrary {
    WalkedImage walked;
    FontLibrary library;
    [[nodiscard]] ByteView mainCode() const { return MainCodeData(walked.image.bytes, walked.table); }
};

// LoadWalkedImageOrReport, then the font library: without one, prints kNoLibraryLocated and
// sets `status` to `noLibraryStatus`.
std::optional<ImageLibrary> LoadImageLibraryOrReport(const std::string& path, int& status, int noLibraryStatus = kExitFailed);

// "font missing" and "font render", for the font group.
Command FontMissingCommand();
Command FontRenderCommand();

}  // namespace zelmor::cli
