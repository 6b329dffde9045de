// Fuzz target for the PO import: any bytes as a PO file from a translator, read by gettext's
// reader within the named limit, turned into text changes and applied to the image of
// fuzz/images/po_import through the document. A refused import leaves every byte as it
// was; an accepted one changes only the texts' rooms, each to its encoded text padded with
// zeros, and one undo gives the image back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/file_io.h"
#include "edit/image_document.h"
#include "fuzz_checks.h"
#include "text/po_file.h"
#include "text/text_changes.h"

namespace {

std::vector<std::uint8_t>& Image() {
    static std::vector<std::uint8_t> image;
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto path = std::filesystem::path(ZELMOR_FUZZ_IMAGES) / "po_import" / "texts.bin";
    auto bytes = zelmor::ReadWholeFile(path);
    if (!bytes) zelmor::fuzz::Broken("the PO import's image cannot be read");
    Image() = std::move(*bytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    if (Image().empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    const auto entries = ReadPoBytes(ByteView(data, size));
    if (!entries) {
        fuzz::Expect(!entries.error().message.empty(), "a refusal says what is wrong");
        return 0;
    }
    const PoChanges changes = PoEntriesToChanges(*entries);
    ImageDocument document;
    document.Open(FirmwareImage{Image(), "texts.bin"});
    const bool allowMissing = size > 0 && (data[size - 1] & 1);
    const auto plan = document.SetTexts(changes.changes, allowMissing, "po");
    fuzz::Expect(plan.has_value(), "the image's texts can be changed");
    const ByteView after = document.Bytes();
    if (plan->Refused() || plan->writes.empty()) {
        fuzz::Expect(std::equal(after.begin(), after.end(), Image().begin(), Image().end()), "a refusal writes nothing");
        fuzz::Expect(document.UndoSteps() == 0, "a refusal is no step");
        return 0;
    }
    const std::int64_t start = *document.Table().MainCode();
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == Image()[i]) continue;
        const auto offset = static_cast<std::int64_t>(i) - start;
        const bool inside = std::any_of(plan->writes.begin(), plan->writes.end(), [&](const TextWrite& w) {
            return offset >= w.moduleOffset && offset < w.moduleOffset + static_cast<std::int64_t>(w.bytes.size());
        });
        fuzz::Expect(inside, "only the texts' bytes change");
    }
    for (const TextWrite& w : plan->writes) {
        const auto at = static_cast<std::size_t>(start + w.moduleOffset);
        fuzz::Expect(std::equal(w.bytes.begin(), w.bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(at)),
                     "each text's bytes are written");
    }
    fuzz::Expect(document.Undo().has_value(), "the import is one step");
    fuzz::Expect(std::equal(document.Bytes().begin(), document.Bytes().end(), Image().begin(), Image().end()),
                 "undo gives the image back");
    return 0;
}
