#pragma once
// ZIP archives in memory (libzip): written from named byte buffers, read back into them.
// Nothing is extracted to disk and member names never become paths. Reading is bounded
// before anything is allocated from the archive: its size, its declared entry count, each
// entry's declared size and unpacked/packed ratio, and the sum of the declared sizes
// (src/common/limits.h); an entry that unpacks to more or fewer bytes than it declares is
// refused.
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

struct ZipMember {
    std::string name;
    std::vector<std::uint8_t> data;
};

// The members deflated (level 9) into one archive, in order, with a fixed date so the
// same members give the same bytes.
[[nodiscard]] Result<std::vector<std::uint8_t>> WriteZipArchive(const std::vector<ZipMember>& members);

// Every member of `archive`, in archive order. Refused (CorruptData or TooLarge, the
// message naming what is wrong): not a ZIP archive or cut short; more than
// kMaxModArchiveEntries entries; a name that is empty, holds '/', '\\' or "..", or repeats;
// an encrypted entry or one packed other than stored or deflated; a declared size past
// kMaxModEntryBytes, a sum past kMaxModUnpackedBytes, a ratio past kMaxModPackRatio; an
// entry whose data does not unpack to its declared size and CRC.
[[nodiscard]] Result<std::vector<ZipMember>> ReadZipArchive(ByteView archive);

}  // namespace zelmor
