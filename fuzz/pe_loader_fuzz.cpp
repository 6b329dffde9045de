// Fuzz target for the PE32 module loader: maps any input through the host
// platform layer and looks up exports. Nothing of the module is executed: the
// entry routine is a stand-in that accepts the attach unless bit 0 of the
// input's third byte (a DOS header field the loader ignores) is set.
//
// The image is mapped into a page-aligned heap block of exactly the mapped size
// instead of anonymous pages: the address sanitizer then reports a read or write
// one byte past the image, which whole pages would hide up to the page's end.
// Section protections are checked for lying inside the block but not applied,
// since the block shares its pages with the allocator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "decoder/mem_load_dll.h"
#include "fuzz_checks.h"

namespace {

using zelmor::fuzz::Expect;

constexpr std::size_t kPage = 4096;

class HeapPePlatform : public zelmor::HostPePlatform {
public:
    using HostPePlatform::HostPePlatform;
    ~HeapPePlatform() override { Expect(block_ == nullptr, "the loader released its image"); }

    std::uint8_t* ReserveImage(std::size_t size) override {
        Expect(block_ == nullptr, "one image reserved at a time");
        if (size == 0) return nullptr;
        block_ = static_cast<std::uint8_t*>(::operator new(size, std::align_val_t{kPage}, std::nothrow));
        if (block_ != nullptr) std::memset(block_, 0, size);
        size_ = size;
        return block_;
    }
    void ReleaseImage(std::uint8_t* block, std::size_t size) override {
        Expect(block == block_ && size == size_, "the reserved block released with its size");
        ::operator delete(block, std::align_val_t{kPage});
        block_ = nullptr;
        size_ = 0;
    }
    std::size_t ProtectionPageSize() const override { return kPage; }
    bool ProtectRange(std::uint8_t* start, std::size_t length, std::uint32_t) override {
        Expect(block_ != nullptr && start >= block_ && length <= size_ &&
                   static_cast<std::size_t>(start - block_) <= size_ - length,
               "protected range inside the image");
        Expect(reinterpret_cast<std::uintptr_t>(start) % kPage == 0, "protected range starts on a page");
        return true;
    }

private:
    std::uint8_t* block_ = nullptr;
    std::size_t size_ = 0;
};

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
    HeapPePlatform platform(MakeOptions(refuseAttach));
    {
        zelmor::CMemLoadDll loader(platform);
        const auto status = loader.LoadFromMemory(zelmor::ByteView(data, size));
        if (!status) {
            Expect(!loader.IsLoaded() && loader.ImageBase() == nullptr, "a refused module holds nothing");
            return 0;
        }
        const auto* begin = loader.ImageBase();
        const auto* end = begin + loader.MappedSize();
        for (const char* name : {"DecodeMpeg", "ResetState", "ForwardedTick", "decodempeg", ""}) {
            const auto* found = static_cast<const std::uint8_t*>(loader.FindExport(name));
            Expect(found == nullptr || (found >= begin && found < end), "an export inside the image");
        }
        Expect(!loader.LoadFromMemory(zelmor::ByteView(data, size)) && loader.ImageBase() == begin,
               "a second load refused, the first kept");
    }
    return 0;
}
