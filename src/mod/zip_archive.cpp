/*
 * Builds and unpacks ZIP archives entirely in memory through libzip, loaded on first use. Writing
 * opens an archive over an empty, growable buffer source and adds each member deflated at level 9
 * with a fixed modification time. It then closes the archive and reads the finished bytes back out
 * of the kept source. Reading passes several gates before unpacking: the raw size, the entry count
 * read directly from the end record, then every entry's name, encryption, method and declared
 * sizes from libzip's stats. Only then is each member unpacked, and it must give exactly its
 * declared size.
 */
#include "mod/zip_archive.h"

#include <memory>
#include <set>

#include "common/limits.h"
#include "mod/archive_libraries.h"

namespace zelmor {
namespace {

// Starts every refusal message from ReadZipArchive.
constexpr char kPrefix[] = "改版包无法读取: ";

std::string LibraryMessage(const ZipLibrary& l, zip_error_t* error) { return l.zip_error_strerror(error); }

// The entry count the archive's end record declares, read before libzip reads the
// directory (libzip allocates for every entry it lists). Nothing when there is no end
// record: libzip then says what is wrong.
std::optional<std::uint64_t> DeclaredEntryCount(ByteView archive) {
    // 22 bytes is the fixed size of the end-of-central-directory record, and 65535 is the longest
    // comment that may follow it, so the record's signature can start no earlier than `lowest`.
    constexpr std::size_t kEndRecordBytes = 22;
    constexpr std::size_t kMaxComment = 65535;
    if (archive.size() < kEndRecordBytes) return std::nullopt;
    const std::size_t lowest = archive.size() > kEndRecordBytes + kMaxComment ? archive.size() - kEndRecordBytes - kMaxComment : 0;
    // Scans backwards from the last position where a whole record fits, so the signature nearest
    // the end wins. The post-decrement makes the first tested position size - 22; a 100-byte
    // archive tests positions 78 down to 0.
    for (std::size_t at = archive.size() - kEndRecordBytes + 1; at-- > lowest;) {
        if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 5 && archive[at + 3] == 6) {
            // Bytes 8-9 and 10-11 after the signature are the little-endian entry counts for this
            // disk and for the whole archive; the larger of the two is used.
            const std::uint64_t onDisk = archive[at + 8] | archive[at + 9] << 8;
            const std::uint64_t total = archive[at + 10] | archive[at + 11] << 8;
            // 0xFFFF defers to a ZIP64 record: more than this reader ever takes.
            return std::max(onDisk, total) == 0xFFFF ? std::uint64_t{0xFFFFFFFF} : std::max(onDisk, total);
        }
    }
    return std::nullopt;
}

// Refuses names that are empty or hold either slash, a NUL, or ".." anywhere, so "a..b" is refused
// as well.
bool UnsafeName(const std::string& name) {
    return name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos || name.find('\0') != std::string::npos;
}

}  // namespace

Result<std::vector<std::uint8_t>> WriteZipArchive(const std::vector<ZipMember>& members) {
    const auto& loaded = LoadZipLibrary();
    if (!loaded) return unexpected(loaded.error());
    const ZipLibrary& l = **loaded;
    zip_error_t error;
    l.zip_error_init(&error);
    // A null, empty buffer source that grows as the archive is written into it.
    zip_source_t* buffer = l.zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const std::string message = LibraryMessage(l, &error);
        l.zip_error_fini(&error);
        return Fail(ErrorCode::Io, std::string("无法生成改版包: ") + message);
    }
    zip_t* archive = l.zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        const std::string message = LibraryMessage(l, &error);
        l.zip_error_fini(&error);
        // Opening failed, so no archive took over the source, and it is freed here.
        l.zip_source_free(buffer);
        return Fail(ErrorCode::Io, std::string("无法生成改版包: ") + message);
    }
    l.zip_error_fini(&error);
    l.zip_source_keep(buffer);  // the archive's close would free it; its bytes are the result
    // This guard drops the reference added by zip_source_keep on every return, including failures
    // after this point.
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> kept(buffer, l.zip_source_free);
    // On a member failure the archive is discarded without being written; the message names the
    // member and libzip's error.
    const auto failed = [&](const std::string& what) {
        const std::string message = what + ": " + l.zip_error_strerror(l.zip_get_error(archive));
        l.zip_discard(archive);
        return Fail(ErrorCode::Io, "无法生成改版包: " + message);
    };
    constexpr time_t kFixedDate = 1704067200;  // 2024-01-01: the same members give the same bytes
    for (const ZipMember& member : members) {
        // With freep 0 the buffer source neither copies nor frees member data, so the members must
        // stay alive until zip_close, where the data is read and compressed.
        zip_source_t* data = l.zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
        if (!data) return failed(member.name);
        const zip_int64_t index = l.zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add failed, so the source was not consumed and is freed here.
            l.zip_source_free(data);
            return failed(member.name);
        }
        if (l.zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0 ||
            l.zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kFixedDate, 0) != 0)
            return failed(member.name);
    }
    // zip_close writes into the buffer source; if it fails the archive stays open, and failed()
    // discards it.
    if (l.zip_close(archive) != 0) return failed("zip_close");
    zip_stat_t stat;
    l.zip_stat_init(&stat);
    // After the close the kept source holds the finished archive, and its size must be known to
    // size the output.
    if (l.zip_source_stat(buffer, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return Fail(ErrorCode::Io, "无法生成改版包: 无法读取生成的数据");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
    if (l.zip_source_open(buffer) != 0) return Fail(ErrorCode::Io, "无法生成改版包: 无法读取生成的数据");
    const zip_int64_t read = l.zip_source_read(buffer, bytes.data(), bytes.size());
    l.zip_source_close(buffer);
    // A short read is treated as a failure rather than returned as a truncated archive.
    if (read != static_cast<zip_int64_t>(bytes.size())) return Fail(ErrorCode::Io, "无法生成改版包: 无法读取生成的数据");
    return bytes;
}

Result<std::vector<ZipMember>> ReadZipArchive(ByteView bytes) {
    // The size limit is checked first, so an oversized file is neither scanned nor handed to the
    // library.
    if (bytes.size() > kMaxModFileBytes)
        return Fail(ErrorCode::TooLarge, std::string(kPrefix) + "文件有 " + std::to_string(bytes.size()) + " 字节,超过" +
                                             kModLimitName + "的上限 " + std::to_string(kMaxModFileBytes) + " 字节");
    // The declared count is checked before libzip opens the archive, because opening allocates for
    // every directory entry. A ZIP64 marker comes back as 0xFFFFFFFF and is tested against the
    // same limit.
    const auto declared = DeclaredEntryCount(bytes);
    if (!declared) return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "不是 ZIP 文件,或文件不完整 (找不到 ZIP 的结束记录)");
    if (*declared > kMaxModArchiveEntries)
        return Fail(ErrorCode::TooLarge, std::string(kPrefix) + "ZIP 声明了 " + std::to_string(*declared) + " 个文件,超过上限 " +
                                             std::to_string(kMaxModArchiveEntries) + " 个");
    const auto& loaded = LoadZipLibrary();
    if (!loaded) return unexpected(loaded.error());
    const ZipLibrary& l = **loaded;
    zip_error_t error;
    l.zip_error_init(&error);
    // With freep 0 the source points at the caller's bytes without copying them, so those bytes
    // must stay valid until the archive is discarded on return.
    zip_source_t* source = l.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS asks libzip to check the archive's consistency while opening it.
    zip_t* archive = source ? l.zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        const std::string message = LibraryMessage(l, &error);
        l.zip_error_fini(&error);
        if (source) l.zip_source_free(source);
        return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "不是 ZIP 文件,或文件不完整 (" + message + ")");
    }
    l.zip_error_fini(&error);
    // Once the open succeeds the archive owns the source, so this guard releases both on every
    // return.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, l.zip_discard);

    const zip_int64_t count = l.zip_get_num_entries(archive, 0);
    // The count libzip found is checked again, because it need not match the count declared in the
    // end record.
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxModArchiveEntries)
        return Fail(ErrorCode::TooLarge, std::string(kPrefix) + "ZIP 有 " + std::to_string(count) + " 个文件,超过上限 " +
                                             std::to_string(kMaxModArchiveEntries) + " 个");
    // Every entry's name and sizes first, so nothing is unpacked from an archive refused later.
    std::vector<zip_stat_t> stats(static_cast<std::size_t>(count));
    std::set<std::string> names;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& s = stats[static_cast<std::size_t>(i)];
        l.zip_stat_init(&s);
        if (l.zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &s) != 0 || !(s.valid & ZIP_STAT_NAME) ||
            !(s.valid & ZIP_STAT_SIZE) || !(s.valid & ZIP_STAT_COMP_SIZE))
            return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "第 " + std::to_string(i + 1) + " 个文件的目录项无法读取");
        const std::string name = s.name;
        const std::string quoted = "\"" + name + "\"";
        if (UnsafeName(name))
            return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件名 " + quoted + " 不允许 (不能为空,不能含 / \\ 或 ..)");
        // Duplicates are found by exact byte comparison, so names that differ only in case both
        // pass.
        if (!names.insert(name).second) return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件名 " + quoted + " 重复");
        // Encryption and compression method are checked only when libzip marks those fields valid.
        if ((s.valid & ZIP_STAT_ENCRYPTION_METHOD) && s.encryption_method != ZIP_EM_NONE)
            return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件 " + quoted + " 已加密");
        if ((s.valid & ZIP_STAT_COMP_METHOD) && s.comp_method != ZIP_CM_STORE && s.comp_method != ZIP_CM_DEFLATE)
            return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件 " + quoted + " 的压缩方法 " +
                                                    std::to_string(s.comp_method) + " 不支持 (只读存储或 deflate)");
        if (s.size > kMaxModEntryBytes)
            return Fail(ErrorCode::TooLarge, std::string(kPrefix) + "文件 " + quoted + " 解压后声明 " + std::to_string(s.size) +
                                                 " 字节,超过单个文件的上限 " + std::to_string(kMaxModEntryBytes) + " 字节");
        // The sum of declared sizes is checked after each entry, so an archive is refused before
        // any data is unpacked.
        total += s.size;
        if (total > kMaxModUnpackedBytes)
            return Fail(ErrorCode::TooLarge, std::string(kPrefix) + "各文件解压后共声明超过 " +
                                                 std::to_string(kMaxModUnpackedBytes) + " 字节的上限");
        // Entries up to kModRatioFreeBytes skip the ratio test. Above that, integer division
        // compares size / ratio with the packed size: with a ratio of 100, a 1,000,000-byte entry
        // needs at least 10,000 packed bytes.
        if (s.size > kModRatioFreeBytes && s.size / kMaxModPackRatio > s.comp_size)
            return Fail(ErrorCode::TooLarge, std::string(kPrefix) + "文件 " + quoted + " 的解压比 (" + std::to_string(s.size) +
                                                 " / " + std::to_string(s.comp_size) + " 字节) 超过上限 " +
                                                 std::to_string(kMaxModPackRatio) + ":1");
    }
    std::vector<ZipMember> members;
    members.reserve(stats.size());
    // Second pass: every entry has passed the checks above, so each one is now unpacked in archive
    // order.
    for (std::size_t i = 0; i < stats.size(); ++i) {
        const zip_stat_t& s = stats[i];
        const std::string quoted = "\"" + std::string(s.name) + "\"";
        zip_file_t* file = l.zip_fopen_index(archive, i, 0);
        if (!file)
            return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件 " + quoted + " 无法打开: " +
                                                    l.zip_error_strerror(l.zip_get_error(archive)));
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> fileCloser(file, l.zip_fclose);
        // The buffer is sized from the declared size, which the checks above have already bounded.
        ZipMember member{s.name, std::vector<std::uint8_t>(static_cast<std::size_t>(s.size))};
        std::uint64_t got = 0;
        while (got < s.size) {
            const zip_int64_t n = l.zip_fread(file, member.data.data() + got, s.size - got);
            if (n < 0)
                return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件 " + quoted + " 的数据损坏: " +
                                                        l.zip_error_strerror(l.zip_file_get_error(file)));
            // A zero read before the declared size is reached ends the loop; the size check below
            // then refuses the entry.
            if (n == 0) break;
            got += static_cast<std::uint64_t>(n);
        }
        std::uint8_t extra = 0;
        // One more byte is requested after the declared size. Any result other than zero, whether
        // extra data or an error, is refused with the size message.
        const zip_int64_t more = got == s.size ? l.zip_fread(file, &extra, 1) : 0;
        if (got != s.size || more != 0)
            return Fail(ErrorCode::CorruptData, std::string(kPrefix) + "文件 " + quoted + " 解压后的大小与声明的 " +
                                                    std::to_string(s.size) + " 字节不符");
        members.push_back(std::move(member));
    }
    return members;
}

}  // namespace zelmor
