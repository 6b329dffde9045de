// Fuzz target for the PE32 module loader: maps any input through the host
// platform layer and looks up exports. Nothing of the module is executed: the
// entry routine is a stand-in that accepts the attach unless bit 0 of the
// input's third byte (a DOS header field the loader ignores) is set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decoder/mem_load_dll.h"

namespace {

zelmor::HostPePlatform::Options MakeOptions(bool refuseAttach) {
    zelmor::HostPePlatform::Options options;
    zelmor::HostLibrary kernel;
    kernel.byName = {{"GetTickCount", 0x7C801000}, {"Sleep", 0x7C802000}, {"HeapAlloc", 0x7C803000}};
    kernel.byOrdinal = {{1, 0x7C800010}, {5, 0x7C805000}};
    options.libraries["KERNEL32.dll"] = kernel;
    options.entry = [refuseAttach](const zelmor::PeEntryCall& call) -> std::int32_t {
        return call.reason == 1 && refuseAttach ? 0 : 1;
    };
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool refuseAttach = size > 2 && (data[2] & 1) != 0;
    zelmor::HostPePlatform platform(MakeOptions(refuseAttach));
    zelmor::CMemLoadDll loader(platform);
    const auto status = loader.LoadFromMemory(zelmor::ByteView(data, size));
    if (!status) {
        if (loader.IsLoaded() || loader.ImageBase() != nullptr) std::abort();
        return 0;
    }
    const auto* begin = loader.ImageBase();
    const auto* end = begin + loader.MappedSize();
    for (const char* name : {"DecodeMpeg", "ResetState", "ForwardedTick", "decodempeg", ""}) {
        const auto* found = static_cast<const std::uint8_t*>(loader.FindExport(name));
        if (found != nullptr && (found < begin || found >= end)) std::abort();
    }
    if (loader.LoadFromMemory(zelmor::ByteView(data, size)) || loader.ImageBase() != begin) std::abort();
    return 0;
}
