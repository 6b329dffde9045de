#pragma once
// libjpeg, loaded on first use: only reading a JPEG picture loads it.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "common/shared_library.h"

namespace zelmor {

struct JpegLibrary {
    ZELMOR_SLOT(jpeg_std_error);
    ZELMOR_SLOT(jpeg_CreateDecompress);  // under the jpeg_create_decompress macro
    ZELMOR_SLOT(jpeg_destroy_decompress);
    ZELMOR_SLOT(jpeg_mem_src);
    ZELMOR_SLOT(jpeg_read_header);
    ZELMOR_SLOT(jpeg_start_decompress);
    ZELMOR_SLOT(jpeg_read_scanlines);
    ZELMOR_SLOT(jpeg_finish_decompress);
};

// The loaded library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const JpegLibrary*>& LoadJpegLibrary();

}  // namespace zelmor
