#pragma once
// libzip and nettle, loaded on first use: only reading or writing a mod loads them, so the
// programs start without them (and without the libraries libzip brings along).
#include <nettle/sha2.h>
#include <zip.h>

#include "common/shared_library.h"

#define ZELMOR_ZIP_FUNCTIONS(F)                                                                         \
    F(zip_error_init) F(zip_error_fini) F(zip_error_strerror) F(zip_error_code_zip) F(zip_get_error)   \
    F(zip_source_buffer_create) F(zip_source_buffer) F(zip_source_free) F(zip_source_keep)             \
    F(zip_source_open) F(zip_source_read) F(zip_source_close) F(zip_source_stat) F(zip_stat_init)      \
    F(zip_open_from_source) F(zip_close) F(zip_discard) F(zip_file_add) F(zip_set_file_compression)    \
    F(zip_file_set_mtime) F(zip_get_num_entries) F(zip_stat_index) F(zip_fopen_index) F(zip_fread)      \
    F(zip_fclose) F(zip_file_get_error)

#define ZELMOR_NETTLE_FUNCTIONS(F) F(nettle_sha256_init) F(nettle_sha256_update) F(nettle_sha256_digest)

namespace zelmor {

struct ZipLibrary {
    ZELMOR_ZIP_FUNCTIONS(ZELMOR_SLOT)
};
struct NettleLibrary {
    ZELMOR_NETTLE_FUNCTIONS(ZELMOR_SLOT)
};

// The loaded library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const ZipLibrary*>& LoadZipLibrary();
[[nodiscard]] const Result<const NettleLibrary*>& LoadNettleLibrary();

}  // namespace zelmor
