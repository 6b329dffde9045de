#pragma once
// zelmor font missing / font render: a text against the image's font library.
#include <string>
#include <vector>

namespace zelmor::cli {

// The reading font subcommands' refusal of an image without a located library.
inline constexpr char kNoLibraryLocated[] = "no font library located in the image";

inline constexpr char kFontMissingUsage[] = "zelmor font missing IMAGE (TEXT | --file FILE) [--json]";
inline constexpr char kFontRenderUsage[] = "zelmor font render IMAGE (TEXT | --file FILE) -o FILE.png [--scale N]";

int RunFontMissing(const std::vector<std::string>& args);
int RunFontRender(const std::vector<std::string>& args);

}  // namespace zelmor::cli
