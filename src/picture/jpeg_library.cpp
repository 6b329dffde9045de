#include "picture/jpeg_library.h"

namespace zelmor {
namespace {

// The soname comes from the library the build found (CMakeLists.txt).
Status Load(JpegLibrary& l) {
    auto jpeg = SharedLibrary::Open(ZELMOR_JPEG_SONAME);
    if (!jpeg) return std::unexpected(jpeg.error());
    ZELMOR_BIND(*jpeg, l, jpeg_std_error);
    ZELMOR_BIND(*jpeg, l, jpeg_CreateDecompress);
    ZELMOR_BIND(*jpeg, l, jpeg_destroy_decompress);
    ZELMOR_BIND(*jpeg, l, jpeg_mem_src);
    ZELMOR_BIND(*jpeg, l, jpeg_read_header);
    ZELMOR_BIND(*jpeg, l, jpeg_start_decompress);
    ZELMOR_BIND(*jpeg, l, jpeg_read_scanlines);
    ZELMOR_BIND(*jpeg, l, jpeg_finish_decompress);
    return jpeg->Bound();
}

}  // namespace

const Result<const JpegLibrary*>& LoadJpegLibrary() { return LoadTableOnce(Load); }

}  // namespace zelmor
