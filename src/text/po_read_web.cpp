// The PO reader of the page's build: gettext's reader is linked in (built from Debian's source
// package by web/deps/build-gettextpo) and reads the checked bytes from a file in the core's
// memory file system, so what it parses is exactly what was checked against kMaxPoFileBytes.
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_io.h"
#include "common/limits.h"
#include "text/gettextpo_library.h"
#include "text/po_file.h"

// gettext's reader takes the lock of its locale queries from gettext's other libraries, which
// the page does not link; the page holds it (a single thread takes it).
extern "C" pthread_mutex_t* gl_get_setlocale_null_lock(void) {
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    return &lock;
}

namespace zelmor {
namespace {

Status Link(GettextPoLibrary& l) {
#define ZELMOR_LINK_GETTEXTPO(function) l.function = &::function;
    ZELMOR_GETTEXTPO_FUNCTIONS(ZELMOR_LINK_GETTEXTPO)
#undef ZELMOR_LINK_GETTEXTPO
    return {};
}

// The read's file in the memory file system, removed when the read is over.
constexpr char kReadFile[] = "/tmp/zelmor-read.po";
struct RemovedAfter {
    ~RemovedAfter() { std::remove(kReadFile); }
};

}  // namespace

const Result<const GettextPoLibrary*>& LoadGettextPoLibrary() { return LoadTableOnce(Link); }

Result<std::vector<PoEntry>> ReadPoBytes(ByteView bytes) {
    if (auto size = CheckInputSize("PO 文件", bytes.size(), kMaxPoFileBytes, kPoLimitName); !size) return unexpected(size.error());
    const GettextPoLibrary& l = **LoadGettextPoLibrary();
    const RemovedAfter removed;
    std::FILE* file = std::fopen(kReadFile, "wb");
    if (!file) return Fail(ErrorCode::Io, std::string("无法为 PO 文件建立内存文件: ") + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) return Fail(ErrorCode::Io, "无法写入 PO 文件的内存文件");
    return ReadPoFileWithLibrary(l, kReadFile);
}

}  // namespace zelmor
