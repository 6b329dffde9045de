// The PO reader of the native build: libgettextpo reads the checked bytes from a memory file
// (memfd), so what it parses is exactly what was checked against kMaxPoFileBytes, and no
// path is opened a second time.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "common/limits.h"
#include "common/file_io.h"
#include "text/gettextpo_library.h"
#include "text/po_file.h"

namespace zelmor {
namespace {

// The soname comes from the library the build found (CMakeLists.txt).
Status Load(GettextPoLibrary& l) {
    auto po = SharedLibrary::Open(ZELMOR_GETTEXTPO_SONAME);
    if (!po) return unexpected(po.error());
#define ZELMOR_BIND_GETTEXTPO(function) po->Bind(#function, l.function);
    ZELMOR_GETTEXTPO_FUNCTIONS(ZELMOR_BIND_GETTEXTPO)
#undef ZELMOR_BIND_GETTEXTPO
    return po->Bound();
}

struct FileCloser {
    int fd = -1;
    ~FileCloser() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

const Result<const GettextPoLibrary*>& LoadGettextPoLibrary() { return LoadTableOnce(Load); }

Result<std::vector<PoEntry>> ReadPoBytes(ByteView bytes) {
    if (auto size = CheckInputSize("PO 文件", bytes.size(), kMaxPoFileBytes, kPoLimitName); !size) return unexpected(size.error());
    const auto& loaded = LoadGettextPoLibrary();
    if (!loaded) return unexpected(loaded.error());
    const GettextPoLibrary& l = **loaded;

    FileCloser memory{memfd_create("zelmor-po", MFD_CLOEXEC)};
    if (memory.fd < 0) return Fail(ErrorCode::Io, std::string("无法为 PO 文件建立内存文件: ") + std::strerror(errno));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(memory.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(ErrorCode::Io, std::string("无法写入 PO 文件的内存文件: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
    const std::string name = "/proc/self/fd/" + std::to_string(memory.fd);

    return ReadPoFileWithLibrary(l, name);
}

}  // namespace zelmor
