#pragma once
// libjpeg, loaded on first use: only reading a JPEG picture loads it.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "common/shared_library.h"

// jpeg_CreateDecompress is what the jpeg_create_decompress macro calls.
#define ZELMOR_JPEG_FUNCTIONS(F)                                                                       \
    F(jpeg_std_error) F(jpeg_CreateDecompress) F(jpeg_destroy_decompress) F(jpeg_mem_src)             \
    F(jpeg_read_header) F(jpeg_start_decompress) F(jpeg_read_scanlines) F(jpeg_finish_decompress)

namespace zelmor {

struct JpegLibrary {
    ZELMOR_JPEG_FUNCTIONS(ZELMOR_SLOT)
};

// The loaded library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const JpegLibrary*>& LoadJpegLibrary();

}  // namespace zelmor
