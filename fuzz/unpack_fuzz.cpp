// Fuzz target for unpacking module data: any bytes as the packed form (13-byte header,
// then a raw LZMA stream), unpacked to the size its header declares, as the export does.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"
#include "image/lzma_packing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    const ByteView packed(data, size);
    const auto declared = PackedUnpackedSize(packed);
    const std::uint64_t wanted = declared.value_or(0);
    auto unpacked = UnpackModuleData(packed, wanted);
    if (wanted > kMaxUnpackedBytes) fuzz::Expect(!unpacked, "declared size above the cap is refused");
    if (unpacked) {
        fuzz::Expect(unpacked->bytes.size() <= wanted, "never more than the declared size");
        fuzz::Expect(unpacked->complete == (unpacked->bytes.size() == wanted), "complete exactly when every byte came");
        std::uint32_t sum = 0;
        for (const std::uint8_t b : unpacked->bytes) sum += b;
        fuzz::Consume(sum);
    }
    return 0;
}
