#pragma once
// libgettextpo, gettext's own PO reader, loaded on first use: only a PO import loads it.
// po_file_read is a macro for the versioned name the library exports, so the table binds that.
#include <gettext-po.h>

#include <string>
#include <vector>

#include "common/shared_library.h"
#include "text/po_file.h"

#define ZELMOR_GETTEXTPO_FUNCTIONS(F)                                                                   \
    F(po_file_read_v3) F(po_file_free) F(po_file_domains) F(po_file_domain_header) F(po_header_field)  \
    F(po_message_iterator) F(po_message_iterator_free) F(po_next_message) F(po_message_msgctxt)        \
    F(po_message_msgid) F(po_message_msgid_plural) F(po_message_msgstr) F(po_message_is_obsolete)     \
    F(po_message_is_fuzzy)

namespace zelmor {

struct GettextPoLibrary {
    ZELMOR_GETTEXTPO_FUNCTIONS(ZELMOR_SLOT)
};

// The loaded library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const GettextPoLibrary*>& LoadGettextPoLibrary();

// The entries of the PO file at `name`, read by the library (one read at a time): every error
// the reader reports is given (CorruptData), and a charset other than UTF-8 or ASCII is refused.
[[nodiscard]] Result<std::vector<PoEntry>> ReadPoFileWithLibrary(const GettextPoLibrary& l, const std::string& name);

}  // namespace zelmor
