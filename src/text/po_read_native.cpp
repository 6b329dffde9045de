// The PO reader of the native build: libgettextpo reads the checked bytes from a memory file
// (memfd), so what it parses is exactly what was checked against kMaxPoFileBytes, and no
// path is opened a second time.
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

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

// What the reader reported, for this thread's read. A fatal report must not return to the
// library: it jumps back to ParseWithLibrary's setjmp.
struct ReadReports {
    std::string messages;
    bool failed = false;
    std::jmp_buf* fatal = nullptr;
};
thread_local ReadReports* tReports = nullptr;

void Note(int severity, const char* filename, std::size_t line, const char* text) {
    if (!tReports || severity == PO_SEVERITY_WARNING) return;
    tReports->failed = true;
    if (!tReports->messages.empty()) tReports->messages += "; ";
    if (filename && line != static_cast<std::size_t>(-1)) tReports->messages += "第 " + std::to_string(line) + " 行: ";
    std::string message = text ? text : "";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    tReports->messages += message;
}

void OnError(int severity, po_message_t, const char* filename, std::size_t line, std::size_t, int, const char* text) {
    Note(severity, filename, line, text);
    if (severity == PO_SEVERITY_FATAL_ERROR && tReports && tReports->fatal) std::longjmp(*tReports->fatal, 1);
}

void OnError2(int severity, po_message_t, const char* filename1, std::size_t line1, std::size_t, int, const char* text1,
              po_message_t, const char* filename2, std::size_t line2, std::size_t, int, const char* text2) {
    Note(severity, filename1, line1, text1);
    Note(severity == PO_SEVERITY_FATAL_ERROR ? PO_SEVERITY_ERROR : severity, filename2, line2, text2);
    if (severity == PO_SEVERITY_FATAL_ERROR && tReports && tReports->fatal) std::longjmp(*tReports->fatal, 1);
}

const po_xerror_handler kHandler{OnError, OnError2};

// No object with a destructor lives in this frame, so the jump back from a fatal report
// skips none (the library's own allocations of that read are lost, as its documentation says).
po_file_t ParseWithLibrary(const GettextPoLibrary& l, const char* name, ReadReports& reports) {
    std::jmp_buf fatal;
    reports.fatal = &fatal;
    if (setjmp(fatal) != 0) {
        reports.fatal = nullptr;
        return nullptr;
    }
    po_file_t file = l.po_file_read_v3(name, &kHandler);
    reports.fatal = nullptr;
    return file;
}

struct FileCloser {
    int fd = -1;
    ~FileCloser() {
        if (fd >= 0) close(fd);
    }
};

struct PoFileFree {
    const GettextPoLibrary* l;
    void operator()(po_file_t file) const { l->po_file_free(file); }
};

[[nodiscard]] std::string Text(const char* text) { return text ? text : ""; }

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

    // The reader keeps its state in globals: one read at a time.
    static std::mutex oneRead;
    const std::lock_guard<std::mutex> lock(oneRead);
    ReadReports reports;
    tReports = &reports;
    po_file_t raw = ParseWithLibrary(l, name.c_str(), reports);
    tReports = nullptr;
    std::unique_ptr<struct po_file, PoFileFree> file(raw, PoFileFree{&l});
    if (!file || reports.failed)
        return Fail(ErrorCode::CorruptData, "gettext 读不了这个 PO 文件: " +
                                                (reports.messages.empty() ? std::string("未知错误") : reports.messages));

    std::vector<PoEntry> entries;
    const char* const* domains = l.po_file_domains(file.get());
    for (; domains && *domains; ++domains) {
        if (const char* header = l.po_file_domain_header(file.get(), *domains)) {
            std::unique_ptr<char, decltype(&std::free)> type(l.po_header_field(header, "Content-Type"), &std::free);
            const std::string value = Text(type.get());
            const auto at = value.find("charset=");
            if (at != std::string::npos) {
                std::string charset = value.substr(at + 8);
                for (char& c : charset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (charset != "UTF-8" && charset != "ASCII" && charset != "US-ASCII")
                    return Fail(ErrorCode::Unsupported, "PO 文件的字符集是 " + value.substr(at + 8) + ",只接受 UTF-8");
            }
        }
        po_message_iterator_t iterator = l.po_message_iterator(file.get(), *domains);
        std::unique_ptr<struct po_message_iterator, void (*)(po_message_iterator_t)> guard(iterator, l.po_message_iterator_free);
        while (po_message_t message = l.po_next_message(iterator)) {
            const char* context = l.po_message_msgctxt(message);
            PoEntry entry;
            entry.hasContext = context != nullptr;
            entry.context = Text(context);
            entry.msgid = Text(l.po_message_msgid(message));
            entry.msgstr = Text(l.po_message_msgstr(message));
            if (!entry.hasContext && entry.msgid.empty()) continue;  // the header
            entry.plural = l.po_message_msgid_plural(message) != nullptr;
            entry.fuzzy = l.po_message_is_fuzzy(message) != 0;
            entry.obsolete = l.po_message_is_obsolete(message) != 0;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace zelmor
