#pragma once
// zelmor picture preview: the boot picture as a TV shows it.
#include "cli/command.h"

namespace zelmor::cli {

// "picture preview", for the picture group.
Command PicturePreviewCommand();

}  // namespace zelmor::cli
