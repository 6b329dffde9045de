#include "common/png_library.h"

namespace zelmor {
namespace {

// The soname comes from the library the build found (CMakeLists.txt).
Status Load(PngLibrary& l) {
    auto png = SharedLibrary::Open(ZELMOR_PNG_SONAME);
    if (!png) return unexpected(png.error());
#define ZELMOR_BIND_PNG(function) png->Bind(#function, l.function);
    ZELMOR_PNG_FUNCTIONS(ZELMOR_BIND_PNG)
#undef ZELMOR_BIND_PNG
    return png->Bound();
}

}  // namespace

const Result<const PngLibrary*>& LoadPngLibrary() { return LoadTableOnce(Load); }

}  // namespace zelmor
