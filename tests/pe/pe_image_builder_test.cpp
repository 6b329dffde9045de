// The sample DLL checked by an independent reader: binutils' objdump, which
// parses PE32 images on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/file_io.h"
#include "fixtures/pe_image_builder.h"

namespace zelmor::testing {
namespace {

// Runs the command through the shell and returns all it writes to standard output, read in
// 4096-byte chunks until fread returns zero. If popen fails the result is empty, the same as a
// command that prints nothing.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    pclose(pipe);
    return output;
}

TEST(PeImageBuilder, ObjdumpReadsTheSampleAsBuilt) {
    // command -v prints nothing when objdump is absent, so the test skips instead of failing.
    if (RunCommand("command -v objdump").empty()) GTEST_SKIP() << "objdump is not installed";
    const auto path = std::filesystem::temp_directory_path() / ("zelmor_pe_sample_" + std::to_string(getpid()) + ".dll");
    ASSERT_TRUE(WriteFileAtomic(path, BuildSampleDll()));
    // Standard error is merged in, so an objdump complaint appears in the report printed on
    // failure.
    const std::string report = RunCommand("objdump -p -h '" + path.string() + "' 2>&1");
    // The file is removed before checking, so a failed expectation leaves nothing behind.
    std::filesystem::remove(path);

    // The trailing newline on the HIGH entry keeps it from matching a HIGHLOW line.
    for (const char* expected : {
             "file format pei-i386",
             "Characteristics 0x2102",
             "AddressOfEntryPoint\t00001010",
             "ImageBase\t\t10000000",
             "SizeOfImage\t\t00006000",
             "DLL Name: KERNEL32.dll",
             "2180\t    0  GetTickCount",
             "80000005\t    5  <none>",
             "21a0\t    0  Sleep",
             "[   0] +base[   1] 1020 Export RVA",
             "[   1] +base[   2] 1040 Export RVA",
             "Forwarder RVA -- KERNEL32.GetTickCount",
             "[   0] DecodeMpeg",
             "[   2] ForwardedTick",
             "[   1] ResetState",
             "[1001] HIGHLOW",
             "[3000] HIGHLOW",
             "[3004] HIGHLOW",
             "[3008] HIGH\n",
             "  4 .reloc ",
         }) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    }
}

}  // namespace
}  // namespace zelmor::testing
