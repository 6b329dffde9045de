// The one writer: what it refuses to replace (an input by any name, anything that is not
// a regular file), what it keeps of a replaced file (mode, owner), the read-back check,
// and that no temporary file outlives a failed write or a terminating signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fixtures/temp_dir.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld(100, 0x4F);
const Bytes kNew(3000, 0x4E);

// Every name in the folder but the ones expected: temporary files left behind.
std::vector<std::string> Strays(const TempDir& dir, const std::vector<std::string>& expected) {
    std::vector<std::string> strays;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) strays.push_back(name);
    }
    return strays;
}

mode_t Mode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

TEST(WriteFileAtomic, RefusesAnOutputThatIsAnInputByAnyName) {
    TempDir dir;
    WriteFileBytes(dir / "in.bin", kOld);
    WriteFileBytes(dir / "other.bin", kOld);
    std::filesystem::create_hard_link(dir / "in.bin", dir / "hard.bin");
    std::filesystem::create_symlink(dir / "in.bin", dir / "soft.bin");
    std::filesystem::create_directory(dir / "sub");
    const std::vector<std::filesystem::path> inputs{dir / "other.bin", dir / "soft.bin"};  // the input by a link
    for (const std::filesystem::path& target :
         {dir / "in.bin", dir / "hard.bin", dir / "soft.bin", dir / "sub" / ".." / "in.bin"}) {
        const Status written = WriteFileAtomic(target, kNew, WriteOptions{inputs, {}});
        ASSERT_FALSE(written) << target;
        EXPECT_EQ(written.error().code, ErrorCode::OutputIsInput) << target;
        EXPECT_EQ(CheckOutputTarget(target, inputs).error().code, ErrorCode::OutputIsInput) << target;
    }
    EXPECT_EQ(ReadFileBytes(dir / "in.bin"), kOld);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "soft.bin"));
    EXPECT_TRUE(Strays(dir, {"in.bin", "other.bin", "hard.bin", "soft.bin", "sub"}).empty());
    // A file that only looks alike is replaced.
    WriteFileBytes(dir / "twin.bin", kOld);
    EXPECT_TRUE(WriteFileAtomic(dir / "twin.bin", kNew, WriteOptions{inputs, {}}));
    EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), kNew);
}

TEST(WriteFileAtomic, RefusesTargetsThatAreNotRegularFilesAndLeavesThem) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("/dev/null", dir / "null-link");
    struct Case {
        std::filesystem::path target;
        bool (*still)(const std::filesystem::path&);
    };
    const std::vector<Case> cases{
        {dir / "fifo", [](const std::filesystem::path& p) { return std::filesystem::is_fifo(p); }},
        {dir / "folder", [](const std::filesystem::path& p) { return std::filesystem::is_directory(p); }},
        {dir / "null-link", [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
        {"/dev/null", [](const std::filesystem::path& p) { return std::filesystem::is_character_file(p); }},
    };
    for (const Case& c : cases) {
        const Status written = WriteFileAtomic(c.target, kNew);
        ASSERT_FALSE(written) << c.target;
        EXPECT_EQ(written.error().code, ErrorCode::NotRegularFile) << c.target;
        EXPECT_NE(written.error().message.find(c.target.string()), std::string::npos) << written.error().message;
        EXPECT_TRUE(c.still(c.target)) << c.target << " was replaced";
    }
    EXPECT_TRUE(Strays(dir, {"fifo", "folder", "null-link"}).empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST(WriteFileAtomic, KeepsTheReplacedFilesModeAndOwner) {
    TempDir dir;
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
        const auto target = dir / ("mode" + std::to_string(mode));
        WriteFileBytes(target, kOld);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomic(target, kNew));
        EXPECT_EQ(Mode(target) & 07777, mode);
        EXPECT_EQ(ReadFileBytes(target), kNew);
    }
    // A new file gets 0666 less the umask.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(WriteFileAtomic(dir / "fresh", kNew));
    ::umask(mask);
    EXPECT_EQ(Mode(dir / "fresh") & 07777, mode_t{0640});

    if (::geteuid() != 0) GTEST_SKIP() << "keeping another owner needs root";
    const auto owned = dir / "owned";
    WriteFileBytes(owned, kOld);
    ASSERT_EQ(::chown(owned.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(owned.c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileAtomic(owned, kNew));
    struct stat info {};
    ASSERT_EQ(::stat(owned.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(WriteFileAtomic, VerifySeesTheBytesReadBackAndCanKeepTheOldFile) {
    TempDir dir;
    const auto target = dir / "out.bin";
    WriteFileBytes(target, kOld);
    Bytes seen;
    ASSERT_TRUE(WriteFileAtomic(target, kNew, WriteOptions{{}, [&](ByteView written) -> Status {
                                    seen.assign(written.begin(), written.end());
                                    return {};
                                }}));
    EXPECT_EQ(seen, kNew);
    EXPECT_EQ(ReadFileBytes(target), kNew);

    WriteFileBytes(target, kOld);
    const Status refused = WriteFileAtomic(target, kNew, WriteOptions{{}, [](ByteView) -> Status {
                                               return Fail(ErrorCode::CorruptData, "written image does not walk");
                                           }});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::CorruptData);
    EXPECT_EQ(refused.error().message, "written image does not walk");
    EXPECT_EQ(ReadFileBytes(target), kOld);
    EXPECT_TRUE(Strays(dir, {"out.bin"}).empty());
}

// 0 when writing `target` under a file size limit of 1000 bytes fails as it should.
int WriteBeyondFileSizeLimit(const std::filesystem::path& target) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Status written = WriteFileAtomic(target, kNew);
    return !written && written.error().code == ErrorCode::Io ? 0 : 1;
}

// A write cut short (a file size limit below the output's size) and a folder that does
// not exist: an error, the old file kept, nothing left beside it.
TEST(WriteFileAtomic, FailedWritesLeaveNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "out.bin";
    WriteFileBytes(target, kOld);
    EXPECT_EXIT(std::_Exit(WriteBeyondFileSizeLimit(target)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(target), kOld);
    EXPECT_TRUE(Strays(dir, {"out.bin"}).empty());
    EXPECT_FALSE(WriteFileAtomic(dir / "missing" / "out.bin", kNew));
}

// Writes `target` and raises `signal_number` while the temporary file exists.
void WriteRaising(const std::filesystem::path& target, int signal_number) {
    const VerifyWritten raise_signal = [signal_number](ByteView) -> Status {
        ::raise(signal_number);
        return {};
    };
    (void)WriteFileAtomic(target, kNew, WriteOptions{{}, raise_signal});
}

// A terminating signal that arrives while the temporary file exists removes it and still
// ends the process by that signal; the old target stays.
TEST(WriteFileAtomic, TerminatingSignalsRemoveTheTemporaryFile) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const auto target = dir / "out.bin";
        WriteFileBytes(target, kOld);
        EXPECT_EXIT((WriteRaising(target, signal_number), std::_Exit(0)), ::testing::KilledBySignal(signal_number), "")
            << strsignal(signal_number);
        EXPECT_EQ(ReadFileBytes(target), kOld);
        EXPECT_TRUE(Strays(dir, {"out.bin"}).empty()) << strsignal(signal_number);
    }
}

}  // namespace
}  // namespace zelmor
