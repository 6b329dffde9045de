/*
 * Wraps the host platform for loader tests. Image reserve and release calls are counted and then
 * passed through. Calls to the entry routine are recorded instead of run: reason 1 returns
 * attachResult and any other reason returns 1. DefaultOptions supplies one KERNEL32.dll with two
 * named exports and ordinal 5 at fixed addresses, and sets the module address to kModuleAddress.
 */
#pragma once
// A host platform that counts what the loader asks of it and records every
// entry call, standing in for the module's entry routine.
#include <cstdint>
#include <vector>

#include "decoder/pe_platform.h"

namespace zelmor::testing {

// Fixed, distinct addresses, so a test can tell which import a resolved slot received.
inline constexpr std::uint32_t kModuleAddress = 0x20000000;
inline constexpr std::uint32_t kGetTickCountAddress = 0x7C801000;
inline constexpr std::uint32_t kOrdinal5Address = 0x7C805000;
inline constexpr std::uint32_t kSleepAddress = 0x7C802000;

struct EntryRecord {
    std::uint32_t entryOffset;
    std::uint32_t instance;
    std::uint32_t reason;
};

class RecordingPlatform : public HostPePlatform {
public:
    explicit RecordingPlatform(Options options) : HostPePlatform(std::move(options)) {}

    static Options DefaultOptions() {
        Options options;
        HostLibrary kernel;
        kernel.byName = {{"GetTickCount", kGetTickCountAddress}, {"Sleep", kSleepAddress}};
        kernel.byOrdinal = {{5, kOrdinal5Address}};
        options.libraries["KERNEL32.dll"] = kernel;
        options.moduleAddress = kModuleAddress;
        return options;
    }

    std::uint8_t* ReserveImage(std::size_t size) override {
        ++reserves;
        return HostPePlatform::ReserveImage(size);
    }
    void ReleaseImage(std::uint8_t* block, std::size_t size) override {
        ++releases;
        HostPePlatform::ReleaseImage(block, size);
    }
    std::int32_t CallEntry(const std::uint8_t* entry, const std::uint8_t* block, std::uint32_t reason) override {
        // entryOffset is the entry's distance from the start of the block, so entry must point
        // inside it; instance records what ModuleAddress gives for that block.
        entryCalls.push_back({static_cast<std::uint32_t>(entry - block), ModuleAddress(block), reason});
        return reason == 1 ? attachResult : 1;
    }

    int reserves = 0;
    int releases = 0;
    std::int32_t attachResult = 1;
    std::vector<EntryRecord> entryCalls;
};

}  // namespace zelmor::testing
