#include "common/png_library.h"

namespace zelmor {
namespace {

// The soname comes from the library the build found (CMakeLists.txt).
Status Load(PngLibrary& l) {
    auto png = SharedLibrary::Open(ZELMOR_PNG_SONAME);
    if (!png) return std::unexpected(png.error());
    ZELMOR_BIND(*png, l, png_create_write_struct);
    ZELMOR_BIND(*png, l, png_create_info_struct);
    ZELMOR_BIND(*png, l, png_destroy_write_struct);
    ZELMOR_BIND(*png, l, png_set_longjmp_fn);
    ZELMOR_BIND(*png, l, png_set_write_fn);
    ZELMOR_BIND(*png, l, png_get_io_ptr);
    ZELMOR_BIND(*png, l, png_set_IHDR);
    ZELMOR_BIND(*png, l, png_write_info);
    ZELMOR_BIND(*png, l, png_write_row);
    ZELMOR_BIND(*png, l, png_write_end);
    ZELMOR_BIND(*png, l, png_image_begin_read_from_memory);
    ZELMOR_BIND(*png, l, png_image_finish_read);
    ZELMOR_BIND(*png, l, png_image_free);
    return png->Bound();
}

}  // namespace

const Result<const PngLibrary*>& LoadPngLibrary() { return LoadTableOnce(Load); }

}  // namespace zelmor
