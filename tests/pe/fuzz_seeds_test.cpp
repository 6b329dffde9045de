// The PE loader's fuzz seeds in fuzz/corpus/pe are written from the image
// builder. This test fails when they drift from it; run it with
// ZELMOR_WRITE_PE_SEEDS=1 to write them afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "fixtures/pe_image_builder.h"
#include "test_folders.h"

namespace zelmor::testing {
namespace {

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds() {
    using namespace sample_dll;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("sample.dll", BuildSampleDll());

    auto refused = BuildSampleDll();
    refused[2] = 1;  // the fuzz target's entry stand-in refuses the attach
    seeds.emplace_back("refused-attach.dll", refused);

    auto small = SampleDllBuilder();
    small.sectionAlignment = 0x200;
    seeds.emplace_back("small-alignment.dll", small.Build());

    auto noEntry = BuildSampleDll();
    PutLE32(noEntry, kOptionalHeader + 16, 0);
    seeds.emplace_back("no-entry.dll", noEntry);

    auto openRelocations = BuildSampleDll();
    PutLE32(openRelocations, DirectoryField(5) + 4, 28);  // no closing block inside the directory
    seeds.emplace_back("open-relocations.dll", openRelocations);

    auto headersOnly = BuildSampleDll();
    headersOnly.resize(0x400);
    seeds.emplace_back("headers-only.dll", headersOnly);
    return seeds;
}

TEST(PeFuzzSeeds, MatchTheBuilder) {
    const std::filesystem::path folder = std::filesystem::path(ZELMOR_SOURCE_DIR) / "fuzz" / "corpus" / "pe";
    const bool write = std::getenv("ZELMOR_WRITE_PE_SEEDS") != nullptr;
    for (const auto& [name, bytes] : Seeds()) {
        if (write) {
            ASSERT_TRUE(WriteFileAtomic(folder / name, bytes)) << name;
        }
        const auto stored = ReadWholeFile(folder / name);
        ASSERT_TRUE(stored) << name << ": run test_pe with ZELMOR_WRITE_PE_SEEDS=1";
        EXPECT_EQ(*stored, bytes) << name << ": run test_pe with ZELMOR_WRITE_PE_SEEDS=1";
    }
}

}  // namespace
}  // namespace zelmor::testing
