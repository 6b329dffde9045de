// Saves that cannot lose data: an unedited image saves to the same bytes except CRC
// fields that were wrong (checked against a bitwise CRC), through the core and through
// `zelmor save`; and a `zelmor save` killed at any moment leaves its input as it was and
// its target either the older file or the complete new one, and, unless the signal was
// SIGKILL, no temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "image/module_crc.h"
#include "image/module_io.h"
#include "test_folders.h"

extern char** environ;

namespace zelmor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32/MPEG-2 one bit at a time: polynomial 04C11DB7, start FFFFFFFF, no reflection.
std::uint32_t BitwiseCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t{data[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t k = 0; k < size; ++k) out[k] = static_cast<std::uint8_t>(seed + k * 13 + (k >> 7));
    return out;
}

ModuleSpec Module(std::uint8_t tag, std::string name, std::size_t size) {
    ModuleSpec m;
    m.id = {0x01, tag, 0x00, 0x00};
    m.name = std::move(name);
    m.data = Pattern(size, tag);
    return m;
}

std::vector<ModuleSpec> Modules() {
    std::vector<ModuleSpec> modules{Module(0, "bootloader", 300), Module(1, "maincode", 2000)};
    ModuleSpec packed = Module(2, "packed", 1500);
    packed.pack = true;
    modules.push_back(packed);
    ModuleSpec ncrc = Module(3, "ncrc", 200);
    ncrc.noCrc = true;
    modules.push_back(ncrc);
    ModuleSpec inner = Module(4, "inner", 400);
    inner.id = kInnerCrcModuleId2;
    modules.push_back(inner);
    ModuleSpec settings = Module(5, "settings", 300);
    settings.id = kSettingsModuleId;
    settings.room = 2048;
    modules.push_back(settings);
    ModuleSpec last = Module(6, "last", 500);
    last.last = true;
    modules.push_back(last);
    return modules;
}

struct Place {
    std::size_t start = 0;
    std::size_t length = 0;
};

// Module starts and lengths read straight from the headers along the chain.
std::vector<Place> Places(const Bytes& image) {
    std::vector<Place> places;
    std::size_t at = 0;
    while (at + 128 <= image.size()) {
        places.push_back({at, Be32(image, at + 4)});
        const std::uint32_t next = Be32(image, at + 8);
        if (next == 0) break;
        at += next;
    }
    return places;
}

struct IdentityCase {
    const char* name;
    std::vector<int> brokenHeaders;  // modules stored with a wrong header CRC
    bool brokenInner = false;        // the inner CRC of module 4 damaged
    std::size_t cutTail = 0;         // bytes cut from the image's end
};

class OpenThenSave : public ::testing::TestWithParam<IdentityCase> {};

// The expected save: the original bytes with each wrong CRC field replaced by the
// bitwise CRC of its range; a range that runs past the end is left as it is.
Bytes ExpectedSave(const Bytes& original, std::vector<std::size_t>& changedFields) {
    Bytes expected = original;
    for (const Place& p : Places(original)) {
        const bool inner = original[p.start] == kInnerCrcModuleId2[0] && original[p.start + 1] == kInnerCrcModuleId2[1] &&
                           original[p.start + 2] == kInnerCrcModuleId2[2];
        if (inner && p.start + p.length + 16 <= expected.size()) {
            const std::uint32_t crc = BitwiseCrc(expected.data() + p.start + 128, p.length - 116);
            if (Be32(expected, p.start + p.length + 12) != crc) changedFields.push_back(p.start + p.length + 12);
            PutBe32(expected, p.start + p.length + 12, crc);
        }
        if (Be32(original, p.start + 12) == 0x4E435243 || p.start + 16 + p.length > expected.size()) continue;
        const std::uint32_t crc = BitwiseCrc(expected.data() + p.start + 16, p.length);
        if (Be32(expected, p.start + 12) != crc) changedFields.push_back(p.start + 12);
        PutBe32(expected, p.start + 12, crc);
    }
    return expected;
}

TEST_P(OpenThenSave, ChangesOnlyWrongCrcFields) {
    const IdentityCase& c = GetParam();
    auto modules = Modules();
    for (const int i : c.brokenHeaders) modules[static_cast<std::size_t>(i)].breakCrc = true;
    Bytes original = BuildImage(modules);
    if (c.brokenInner) {
        const Place inner = Places(original)[4];
        original[inner.start + inner.length + 12] ^= 0x5A;
    }
    original.resize(original.size() - c.cutTail);
    std::vector<std::size_t> changed;
    const Bytes expected = ExpectedSave(original, changed);
    // Every field the case damaged, and nothing else, differs. (The header CRC of the
    // module with the damaged inner CRC was made over the sound value, so it holds again.)
    EXPECT_EQ(changed.size(), c.brokenHeaders.size() + (c.brokenInner ? 1u : 0u) - (c.cutTail ? 1u : 0u));
    std::size_t differing = 0;
    for (std::size_t k = 0; k < original.size(); ++k) differing += original[k] != expected[k];
    EXPECT_LE(differing, 4 * changed.size());

    TempDir dir;
    WriteFileBytes(dir / "in.bin", original);
    // A cut image is damaged: refused unless the save is told to write it anyway.
    const bool damaged = c.cutTail > 0;
    const std::string cli = std::string(ZELMOR_BINARY_DIR) + "/zelmor";
    if (damaged) {
        Bytes buffer = original;
        ModuleTable table;
        WalkModuleChain(buffer, table);
        EXPECT_FALSE(SaveImage(table, buffer, dir / "refused.bin"));
        EXPECT_NE(RunCommand(ShellQuote(cli) + " save " + ShellQuote((dir / "in.bin").string()) + " -o " +
                             ShellQuote((dir / "refused.bin").string()) + " 2>/dev/null"),
                  0);
        EXPECT_FALSE(std::filesystem::exists(dir / "refused.bin"));
    }
    // The core, as the window saves.
    {
        Bytes buffer = original;
        ModuleTable table;
        WalkModuleChain(buffer, table);
        ASSERT_TRUE(SaveImage(table, buffer, dir / "core.bin", SaveOptions{damaged, {}, {}}));
        EXPECT_TRUE(ReadFileBytes(dir / "core.bin") == expected) << c.name;
    }
    // The command line.
    ASSERT_EQ(RunCommand(ShellQuote(cli) + " save " + ShellQuote((dir / "in.bin").string()) + " -o " +
                         ShellQuote((dir / "cli.bin").string()) + (damaged ? " --allow-damaged" : "") + " 2>&1"),
              0);
    EXPECT_TRUE(ReadFileBytes(dir / "cli.bin") == expected) << c.name;
    EXPECT_TRUE(ReadFileBytes(dir / "in.bin") == original) << "the opened file is never written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenThenSave,
    ::testing::Values(IdentityCase{"all valid", {}, false, 0}, IdentityCase{"two wrong headers", {1, 5}, false, 0},
                      IdentityCase{"wrong inner CRC", {}, true, 0},
                      IdentityCase{"boot loader and last wrong, last cut", {0, 6}, false, 40}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// --- interrupted saves -------------------------------------------------------------

pid_t StartSave(const std::string& cli, const std::filesystem::path& in, const std::filesystem::path& out) {
    std::vector<std::string> args{cli, "save", in.string(), "-o", out.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void SleepMicroseconds(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&t, nullptr);
}

TEST(InterruptedSave, LeavesInputAndOldOrNewTargetAndNoTemporaryFile) {
    // Large enough that kills land inside the read, the CRC work, the write and the flush.
    constexpr std::size_t kImageBytes = std::size_t{32} << 20;
    constexpr int kKills = 50;
    std::vector<ModuleSpec> modules{Module(0, "bootloader", 1000), Module(1, "maincode", kImageBytes - 8192)};
    modules[1].breakCrc = true;  // the save has a CRC to mend
    modules[1].last = true;
    const Bytes original = BuildImage(modules, kImageBytes);
    Bytes expected = original;
    {
        ModuleTable table;
        WalkModuleChain(expected, table);
        ASSERT_EQ(FixModuleCrcs(table, expected), 0);
        ASSERT_NE(expected, original);
    }
    const Bytes older(4096, 0x6B);

    TempDir dir;
    const auto in = dir / "in.bin";
    const auto out = dir / "out.bin";
    ASSERT_TRUE(WriteFileAtomic(in, original));
    const std::string cli = std::string(ZELMOR_BINARY_DIR) + "/zelmor";

    // The quicker of two whole saves sets the span over which the kills are spread.
    std::chrono::microseconds whole = std::chrono::microseconds::max();
    for (int run = 0; run < 2; ++run) {
        WriteFileBytes(out, older);
        const auto begin = std::chrono::steady_clock::now();
        const pid_t pid = StartSave(cli, in, out);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin));
        ASSERT_TRUE(ReadWholeFile(out).value_or(Bytes{}) == expected);
    }

    // SIGKILL cannot be caught; the signals a user or the system sends to end a program can.
    constexpr int kSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    int killedBeforeEnd = 0, sawOld = 0, sawNew = 0;
    for (int k = 0; k < kKills; ++k) {
        const int signal_number = kSignals[k % 4];
        WriteFileBytes(out, older);
        const pid_t pid = StartSave(cli, in, out);
        ASSERT_GT(pid, 0);
        // Spread over the whole save, with a little jitter between rounds.
        SleepMicroseconds(whole.count() * k / kKills + (k * 7919) % 997);
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) {
            ++killedBeforeEnd;
            EXPECT_EQ(WTERMSIG(status), signal_number) << "the process ends by the signal it was sent";
        }

        const auto input = ReadWholeFile(in);
        ASSERT_TRUE(input && *input == original) << "input changed by kill " << k;
        const Bytes target = ReadWholeFile(out).value_or(Bytes{});
        const bool isOld = target == older, isNew = target == expected;
        ASSERT_TRUE(isOld || isNew) << "kill " << k << " left a target of " << target.size() << " bytes";
        sawOld += isOld;
        sawNew += isNew;
        // Only SIGKILL may leave the temporary file behind, and never anything else.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "in.bin" || name == "out.bin") continue;
            EXPECT_EQ(name.rfind(".out.bin.tmp", 0), 0u) << name;
            EXPECT_EQ(signal_number, SIGKILL) << strsignal(signal_number) << " left " << name;
            std::filesystem::remove(entry.path());
        }
    }
    RecordProperty("wholeSaveMicroseconds", static_cast<int>(whole.count()));
    RecordProperty("killedBeforeEnd", killedBeforeEnd);
    // How many kills landed before the end depends on the machine's load; it is recorded,
    // not asserted. The first kills come within microseconds of the start and always do.
    EXPECT_GT(sawOld, 0);
}

}  // namespace
}  // namespace zelmor::testing
