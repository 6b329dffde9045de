// Reading a PO file with gettext's own reader, the table of its functions given (loaded at run
// time in the native build, linked in the page's): every report of the reader is collected, a
// fatal one ends the read without returning into the library, and the entries come out as
// the texts' import takes them.
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "text/gettextpo_library.h"
#include "text/po_file.h"

namespace zelmor {
namespace {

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

struct PoFileFree {
    const GettextPoLibrary* l;
    void operator()(po_file_t file) const { l->po_file_free(file); }
};

[[nodiscard]] std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

Result<std::vector<PoEntry>> ReadPoFileWithLibrary(const GettextPoLibrary& l, const std::string& name) {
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
