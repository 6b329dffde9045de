#pragma once
// libpng, loaded on first use: only writing or reading a PNG picture loads it.
#include <png.h>

#include "common/shared_library.h"

// png_set_longjmp_fn is what the png_jmpbuf macro calls.
#define ZELMOR_PNG_FUNCTIONS(F)                                                                        \
    F(png_create_write_struct) F(png_create_info_struct) F(png_destroy_write_struct)                  \
    F(png_set_longjmp_fn) F(png_set_write_fn) F(png_get_io_ptr) F(png_set_IHDR) F(png_write_info)     \
    F(png_write_row) F(png_write_end) F(png_image_begin_read_from_memory) F(png_image_finish_read)    \
    F(png_image_free)

namespace zelmor {

struct PngLibrary {
    ZELMOR_PNG_FUNCTIONS(ZELMOR_SLOT)
};

// The loaded library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const PngLibrary*>& LoadPngLibrary();

}  // namespace zelmor
