// The writer's temporary name can already exist (another program's file): a terminating
// signal that arrives while the writer tries that name must not remove the other file.
//
// This file puts its own open() in front of the C library's for the whole test program:
// it passes every call through, except once, when asked, for the writer's exclusive
// create of a temporary name, which it makes collide with a file that is not the
// writer's, and raises SIGTERM in the middle of that create.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fixtures/temp_dir.h"

namespace {

volatile bool g_collide = false;
constexpr char kTheirs[] = "not the writer's";

// The mode argument is there only when the flags create a file.
int PassOn(const char* path, int flags, va_list arguments) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
    if (g_collide && (flags & O_EXCL) != 0 && std::strstr(path, ".tmp") != nullptr) {
        g_collide = false;
        const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (fd >= 0) {
            (void)!::write(fd, kTheirs, sizeof kTheirs - 1);
            ::close(fd);
        }
        ::raise(SIGTERM);
    }
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = PassOn(path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = PassOn(path, flags, arguments);
    va_end(arguments);
    return fd;
}

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(WriteFileAtomic, ASignalWhileATakenTemporaryNameIsTriedLeavesThatFile) {
    TempDir dir;
    const auto target = dir.path() / "out.bin";
    const std::vector<std::uint8_t> old(100, 0x4F);
    WriteFileBytes(target, old);
    EXPECT_EXIT(
        {
            g_collide = true;
            (void)WriteFileAtomic(target, std::vector<std::uint8_t>(3000, 0x4E));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(ReadFileBytes(target), old);
    // The other program's file is still there, whole.
    std::vector<std::string> theirs;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path() != target) {
            const auto bytes = ReadFileBytes(entry.path());
            theirs.push_back(std::string(bytes.begin(), bytes.end()));
        }
    EXPECT_EQ(theirs, std::vector<std::string>{kTheirs});
}

}  // namespace
}  // namespace zelmor
