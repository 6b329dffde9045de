// Fuzz target for a mod's manifest alone: any bytes as the JSON text a stranger's archive
// carries (the archive's deflate hides the text's structure from mutations of the whole
// file). The reader keeps its limits (size, nesting); what it accepts writes out again as
// JSON that reads back as the same manifest.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_checks.h"
#include "mod/mod_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    auto manifest = ReadModManifest(ByteView(data, size));
    if (!manifest) {
        fuzz::Expect(!manifest.error().message.empty(), "a refusal says what is wrong");
        return 0;
    }
    const std::string written = ModManifestText(*manifest);
    auto again = ReadModManifest(ByteView(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
    fuzz::Expect(again.has_value(), "a written manifest reads back");
    if (again) fuzz::Expect(ModManifestText(*again) == written, "the same manifest");
    return 0;
}
