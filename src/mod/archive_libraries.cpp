/*
 * Opens libzip and nettle by the sonames the build defines and binds each function in the header's
 * list into the matching slot of ZipLibrary or NettleLibrary. The public loaders pass these
 * functions to LoadTableOnce and return the result it keeps.
 */
#include "mod/archive_libraries.h"

namespace zelmor {
namespace {

// The sonames come from the libraries the build found (CMakeLists.txt).
Status LoadZip(ZipLibrary& l) {
    auto zip = SharedLibrary::Open(ZELMOR_ZIP_SONAME);
    // A library that cannot be opened fails before any function is bound.
    if (!zip) return unexpected(zip.error());
#define ZELMOR_BIND_ZIP(function) zip->Bind(#function, l.function);
    ZELMOR_ZIP_FUNCTIONS(ZELMOR_BIND_ZIP)
#undef ZELMOR_BIND_ZIP
    return zip->Bound();
}

Status LoadNettle(NettleLibrary& l) {
    auto nettle = SharedLibrary::Open(ZELMOR_NETTLE_SONAME);
    if (!nettle) return unexpected(nettle.error());
#define ZELMOR_BIND_NETTLE(function) nettle->Bind(#function, l.function);
    ZELMOR_NETTLE_FUNCTIONS(ZELMOR_BIND_NETTLE)
#undef ZELMOR_BIND_NETTLE
    return nettle->Bound();
}

}  // namespace

const Result<const ZipLibrary*>& LoadZipLibrary() { return LoadTableOnce(LoadZip); }
const Result<const NettleLibrary*>& LoadNettleLibrary() { return LoadTableOnce(LoadNettle); }

}  // namespace zelmor
