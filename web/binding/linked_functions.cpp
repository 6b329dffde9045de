// The libraries' functions as the WebAssembly build links them, registered by the names the
// core's tables bind them by (the same lists the native loader binds), before any table
// loads. Font matching by name needs fontconfig, which the page does not have: the page
// works from a font file the user picks.
#include "common/png_library.h"
#include "common/shared_library.h"
#include "decoder/avcodec_library.h"
#include "font/font_libraries.h"
#include "mod/archive_libraries.h"
#include "picture/jpeg_library.h"

namespace zelmor {
namespace {

#define ZELMOR_LINKED(function) LinkedFunction{#function, reinterpret_cast<void*>(&::function)},
const LinkedFunction kLinked[] = {
    ZELMOR_PNG_FUNCTIONS(ZELMOR_LINKED) ZELMOR_AVCODEC_FUNCTIONS(ZELMOR_LINKED) ZELMOR_AVUTIL_FUNCTIONS(ZELMOR_LINKED)
    ZELMOR_FREETYPE_FUNCTIONS(ZELMOR_LINKED) ZELMOR_ZIP_FUNCTIONS(ZELMOR_LINKED) ZELMOR_NETTLE_FUNCTIONS(ZELMOR_LINKED)
    ZELMOR_JPEG_FUNCTIONS(ZELMOR_LINKED)};
#undef ZELMOR_LINKED

const bool kRegistered = (RegisterLinkedFunctions(kLinked), true);

}  // namespace
}  // namespace zelmor
