#pragma once
// zelmor picture preview: the boot picture as a TV shows it.
#include <string>
#include <vector>

namespace zelmor::cli {

inline constexpr char kPicturePreviewUsage[] = "zelmor picture preview IMAGE -o FILE.png [--safe]";

int RunPicturePreview(const std::vector<std::string>& args);

}  // namespace zelmor::cli
