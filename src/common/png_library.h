#pragma once
// libpng, loaded on first use: only writing or reading a PNG picture loads it.
#include <png.h>

#include "common/shared_library.h"

namespace zelmor {

struct PngLibrary {
    ZELMOR_SLOT(png_create_write_struct);
    ZELMOR_SLOT(png_create_info_struct);
    ZELMOR_SLOT(png_destroy_write_struct);
    ZELMOR_SLOT(png_set_longjmp_fn);  // under the png_jmpbuf macro
    ZELMOR_SLOT(png_set_write_fn);
    ZELMOR_SLOT(png_get_io_ptr);
    ZELMOR_SLOT(png_set_IHDR);
    ZELMOR_SLOT(png_write_info);
    ZELMOR_SLOT(png_write_row);
    ZELMOR_SLOT(png_write_end);
    ZELMOR_SLOT(png_image_begin_read_from_memory);
    ZELMOR_SLOT(png_image_finish_read);
    ZELMOR_SLOT(png_image_free);
};

// The loaded library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const PngLibrary*>& LoadPngLibrary();

}  // namespace zelmor
