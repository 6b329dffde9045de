#include "picture/jpeg_library.h"

namespace zelmor {
namespace {

// The soname comes from the library the build found (CMakeLists.txt).
Status Load(JpegLibrary& l) {
    auto jpeg = SharedLibrary::Open(ZELMOR_JPEG_SONAME);
    if (!jpeg) return unexpected(jpeg.error());
#define ZELMOR_BIND_JPEG(function) jpeg->Bind(#function, l.function);
    ZELMOR_JPEG_FUNCTIONS(ZELMOR_BIND_JPEG)
#undef ZELMOR_BIND_JPEG
    return jpeg->Bound();
}

}  // namespace

const Result<const JpegLibrary*>& LoadJpegLibrary() { return LoadTableOnce(Load); }

}  // namespace zelmor
