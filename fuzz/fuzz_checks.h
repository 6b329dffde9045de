#pragma once
// Checks shared by the fuzz targets. A broken expectation aborts, which libFuzzer and
// the replay both report as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "image/module_kinds.h"
#include "image/module_table.h"

namespace zelmor::fuzz {

[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Expect(bool condition, const char* what) {
    if (!condition) Broken(what);
}

// Feeds a value to a sink the optimiser cannot see through, so results are consumed.
template <typename T>
inline void Consume(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// Reads the input front to back: small fields first, the rest as one block.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t Le16() {
        const std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    std::uint32_t Le32() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= std::uint32_t{Byte()} << (8 * k);
        return v;
    }
    // Up to `wanted` bytes (fewer at the end of the input).
    ByteView Bytes(std::size_t wanted) {
        const std::size_t n = wanted < size_ - pos_ ? wanted : size_ - pos_;
        const ByteView out(data_ + pos_, n);
        pos_ += n;
        return out;
    }
    ByteView Rest() { return Bytes(size_ - pos_); }
    std::size_t Remaining() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The walk's promises: at most 19 modules after the boot loader, every listed header
// inside the image.
inline void CheckTable(const ModuleTable& table, ByteView image) {
    Expect(table.count >= 0 && table.count <= kMaxModules + 1, "module count within the table");
    for (int i = 0; i < table.count; ++i) {
        const ModuleEntry& m = table.modules[static_cast<std::size_t>(i)];
        Expect(m.start >= 0 && RangeFits(static_cast<std::int64_t>(image.size()), m.start, kModuleHeaderSize),
               "listed header inside the image");
    }
}

// True when byte `offset` lies in a CRC field that FixModuleCrcs may write for `table`.
inline bool InCrcField(const ModuleTable& table, std::int64_t offset) {
    for (int i = 0; i < table.count; ++i) {
        const ModuleEntry& m = table.modules[static_cast<std::size_t>(i)];
        const std::int64_t start = m.start;
        if (offset >= start + kHeaderCrcOffset && offset < start + kHeaderCrcOffset + 4) return true;
        const bool inner = HasInnerCrc(m.id);
        const std::int64_t innerAt = start + std::int64_t{m.length} + 12;
        if (inner && offset >= innerAt && offset < innerAt + 4) return true;
    }
    return false;
}

// The save's promise: fixing the CRCs changes nothing but CRC fields, and never the size.
inline void CheckOnlyCrcFieldsChanged(ByteView before, ByteView after, const ModuleTable& fixedTable) {
    Expect(before.size() == after.size(), "save keeps the image size");
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (before[k] != after[k] && !InCrcField(fixedTable, static_cast<std::int64_t>(k)))
            Broken("the CRC fix-up changed a byte outside every CRC field");
    }
}

}  // namespace zelmor::fuzz
