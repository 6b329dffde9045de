/*
 * Hashes a byte range with SHA-256 through nettle, loaded at run time, and checks hex digest text.
 * Sha256Hex fails only when the library fails to load. IsSha256Hex accepts exactly
 * kSha256HexDigits lower-case digits, so upper-case digests are rejected.
 */
#include "mod/sha256.h"

#include <algorithm>

#include "mod/archive_libraries.h"

namespace zelmor {

Result<std::string> Sha256Hex(ByteView bytes) {
    const auto& nettle = LoadNettleLibrary();
    if (!nettle) return unexpected(nettle.error());
    const NettleLibrary& l = **nettle;
    sha256_ctx context;
    l.nettle_sha256_init(&context);
    // nettle takes a size_t length; feed it in pieces so no cast can narrow.
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    // Pieces are 1 << 24 bytes (16 MiB), so a 40 MiB input is fed as 16, 16 and 8 MiB; an empty
    // input feeds nothing and yields the digest of no data.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece)
        l.nettle_sha256_update(&context, std::min(kPiece, bytes.size() - at), bytes.data() + at);
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    l.nettle_sha256_digest(&context, sizeof digest, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    // Each digest byte gives two lower-case digits, high nibble first.
    for (const std::uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

bool IsSha256Hex(const std::string& text) {
    return text.size() == kSha256HexDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace zelmor
