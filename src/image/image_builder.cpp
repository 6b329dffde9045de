/*
 * Lays the requested modules end to end into one byte vector, each with a zeroed header filled
 * from its spec and its data behind it. It then pads the image, walks the chain it just wrote and
 * writes every CRC through FixModuleCrcs. Only after that does it spoil the header CRCs that specs
 * ask to be broken; doing this earlier would let FixModuleCrcs overwrite them.
 */
#include "image/image_builder.h"

#include <algorithm>
#include <cstring>

#include "image/lzma_packing.h"
#include "image/module_crc.h"

namespace zelmor {

std::vector<std::uint8_t> BuildImage(const std::vector<ModuleSpec>& modules, std::size_t padTo) {
    std::vector<std::uint8_t> image;
    std::vector<std::size_t> starts;
    for (const ModuleSpec& spec : modules) {
        std::vector<std::uint8_t> data = spec.data;
        if (spec.pack) {
            // The second argument is one and a half times the data size plus 1024 bytes; when
            // packing fails, the plain data is stored instead.
            auto packed = PackModuleData(spec.data, spec.data.size() + spec.data.size() / 2 + 1024);
            if (packed) data = std::move(*packed);
        }
        // Header plus data, rounded up to a multiple of 16: a total of 228 bytes gives (228 + 15)
        // / 16 * 16 = 240.
        const std::size_t natural = (static_cast<std::size_t>(kModuleHeaderSize) + data.size() + 15) / 16 * 16;
        const std::size_t room = spec.room > 0 ? static_cast<std::size_t>(spec.room) : natural;
        const std::size_t start = image.size();
        starts.push_back(start);
        // The module always takes at least header plus data, even when `room` is smaller; bytes
        // past the data get spec.fill.
        image.resize(start + std::max(room, static_cast<std::size_t>(kModuleHeaderSize) + data.size()), spec.fill);
        std::uint8_t* h = image.data() + start;
        std::fill(h, h + kModuleHeaderSize, std::uint8_t{0});
        std::copy(spec.id.begin(), spec.id.end(), h);
        MutableByteView view(image);
        (void)WriteBE32(view, static_cast<std::int64_t>(start) + kHeaderLengthOffset,
                        static_cast<std::uint32_t>(data.size() + kLengthHeaderPart));
        (void)WriteBE32(view, static_cast<std::int64_t>(start) + kHeaderNextOffset,
                        spec.last ? 0u : static_cast<std::uint32_t>(room));
        std::memcpy(h + kHeaderNameOffset, spec.name.data(), std::min<std::size_t>(spec.name.size(), 16));
        std::memcpy(h + kHeaderDateOffset, spec.date.data(), std::min<std::size_t>(spec.date.size(), 10));
        if (spec.noCrc) std::memcpy(h + kHeaderCrcOffset, "NCRC", 4);
        std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(start) + kModuleHeaderSize);
    }
    // Padding only ever grows the image; an image already as long as `padTo` is left as it is.
    if (image.size() < padTo) image.resize(padTo, 0xFF);

    ModuleTable table;
    WalkModuleChain(image, table);
    FixModuleCrcs(table, image);
    for (std::size_t k = 0; k < modules.size() && k < starts.size(); ++k) {
        if (!modules[k].breakCrc) continue;
        const auto crc = ReadBE32(image, static_cast<std::int64_t>(starts[k]) + kHeaderCrcOffset);
        (void)WriteBE32(image, static_cast<std::int64_t>(starts[k]) + kHeaderCrcOffset, *crc ^ 0x00010000u);
    }
    return image;
}

}  // namespace zelmor
