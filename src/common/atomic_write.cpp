// The one writer of outputs: target checks, the temporary file beside the target, the
// replaced file's mode and owner, the read-back check, the rename, and the removal of the
// temporary file on failure or on a terminating signal.
#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "common/file_io.h"

namespace zelmor {
namespace {

// --- temporary files a terminating signal removes ----------------------------------
//
// The handler may only use async-signal-safe calls, so the names of the temporary files
// being written live in fixed slots: a slot is claimed, filled, then armed; the handler
// unlinks every armed name, puts the signal's previous action back and raises it again.

constexpr std::size_t kTempSlots = 32;
enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotArmed = 2 };

struct TempSlot {
    std::atomic<int> state{kSlotFree};
    char name[PATH_MAX]{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads slot states");

std::array<TempSlot, kTempSlots> g_slots;
constexpr std::array<int, 3> kCleanedSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, kCleanedSignals.size()> g_previous{};

extern "C" void RemoveTempFilesThenReraise(int signal_number) {
    const int saved_errno = errno;
    for (TempSlot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kSlotArmed) ::unlink(slot.name);
    for (std::size_t k = 0; k < kCleanedSignals.size(); ++k)
        if (kCleanedSignals[k] == signal_number) ::sigaction(signal_number, &g_previous[k], nullptr);
    errno = saved_errno;
    ::raise(signal_number);
}

// Installed once, and only for signals whose action is still the default one (ending the
// process): an ignored signal stays ignored and a program's own handler stays in charge.
void InstallSignalCleanup() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (std::size_t k = 0; k < kCleanedSignals.size(); ++k) {
            struct sigaction current {};
            if (::sigaction(kCleanedSignals[k], nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            g_previous[k] = current;
            struct sigaction cleanup {};
            cleanup.sa_handler = RemoveTempFilesThenReraise;
            sigemptyset(&cleanup.sa_mask);
            for (const int other : kCleanedSignals) sigaddset(&cleanup.sa_mask, other);
            ::sigaction(kCleanedSignals[k], &cleanup, nullptr);
        }
    });
}

// The temporary file of one write: created beside the target, removed unless it was
// renamed into place, and named in a signal slot while it exists.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { Remove(); }

    Status Create(const std::filesystem::path& target, mode_t mode) {
        InstallSignalCleanup();
        const std::filesystem::path folder =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        // The temporary name must fit where the target's fits: a target name of up to 255
        // bytes keeps at most kTempStemBytes of it (cut on a UTF-8 character boundary).
        constexpr std::size_t kTempStemBytes = 200;
        std::string stem = target.filename().string();
        if (stem.size() > kTempStemBytes) {
            std::size_t end = kTempStemBytes;
            while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
            stem.resize(end);
        }
        std::random_device entropy;
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            name_ = (folder / ("." + stem + ".tmp" + std::to_string(entropy()))).string();
            // The name is armed only once open(O_EXCL) has made the file ours: a name that
            // already exists belongs to someone else. The cleaned signals wait meanwhile, so
            // no moment has our file without its name in a slot.
            sigset_t cleaned, previous;
            sigemptyset(&cleaned);
            for (const int other : kCleanedSignals) sigaddset(&cleaned, other);
            ::pthread_sigmask(SIG_BLOCK, &cleaned, &previous);
            fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            const int err = errno;
            if (fd_ >= 0) Arm();
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            if (fd_ < 0 && err != EEXIST) return Fail(ErrorCode::Io, "无法创建文件 " + FileErrorText(target, err));
        }
        exists_ = fd_ >= 0;
        if (fd_ < 0) return Fail(ErrorCode::Io, "无法创建文件 " + FileErrorText(target, EEXIST));
        return {};
    }

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

    // Closes the file, reporting a failed close (a write the kernel could not finish).
    int Close() {
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

    // After the rename the name is the target's: nothing is left to remove.
    void Renamed() {
        exists_ = false;
        Disarm();
    }

private:
    void Arm() {
        for (TempSlot& slot : g_slots) {
            int expected = kSlotFree;
            if (name_.size() >= sizeof slot.name ||
                !slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire))
                continue;
            std::memcpy(slot.name, name_.c_str(), name_.size() + 1);
            slot.state.store(kSlotArmed, std::memory_order_release);
            slot_ = &slot;
            return;
        }
        // Every slot in use: this write goes on without signal cleanup.
    }
    void Disarm() {
        if (slot_) slot_->state.store(kSlotFree, std::memory_order_release);
        slot_ = nullptr;
    }
    void Remove() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        if (exists_) ::unlink(name_.c_str());
        exists_ = false;
        Disarm();
    }

    std::string name_;
    int fd_ = -1;
    bool exists_ = false;
    TempSlot* slot_ = nullptr;
};

Status WriteAll(int fd, ByteView bytes, const std::filesystem::path& target) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return Fail(ErrorCode::Io, "无法写入文件 " + FileErrorText(target, errno));
        done += static_cast<std::size_t>(put);
    }
    return {};
}

// The temporary file's bytes as they now read back from the file.
Result<std::vector<std::uint8_t>> ReadBack(int fd, std::size_t size, const std::filesystem::path& target) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(ErrorCode::Io, "无法读回文件 " + FileErrorText(target, errno));
        if (got == 0) return Fail(ErrorCode::Io, "无法读回文件 " + target.string() + ": 文件变短了");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// The folder's entry for the renamed file reaches the disk as well; where a file system
// cannot flush a folder, the rename itself has still happened.
void SyncFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Status CheckOutputTarget(const std::filesystem::path& path, std::span<const std::filesystem::path> inputs) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return {};  // nothing there yet (or a dangling link, which is replaced)
    for (const std::filesystem::path& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev && in.st_ino == target.st_ino)
            return Fail(ErrorCode::OutputIsInput, "输出文件不能是输入文件: " + path.string());
    }
    if (!S_ISREG(target.st_mode))
        return Fail(ErrorCode::NotRegularFile, "输出目标不是普通文件,不会替换它: " + path.string());
    return {};
}

Status WriteFileAtomic(const std::filesystem::path& path, ByteView bytes, const WriteOptions& options) {
    if (auto refused = CheckOutputTarget(path, options.inputs); !refused) return refused;
    struct stat replaced {};
    const bool replacing = ::stat(path.c_str(), &replaced) == 0;

    // A new file gets the usual 0666 less the umask; a replaced one first only its owner's
    // access, then, once its owner is set, the replaced file's permission bits.
    TempFile temp;
    if (auto created = temp.Create(path, replacing ? 0600 : 0666); !created) return created;
    if (replacing) {
        if (::geteuid() == 0 && ::fchown(temp.fd(), replaced.st_uid, replaced.st_gid) != 0)
            return Fail(ErrorCode::Io, "无法设定文件的所有者 " + FileErrorText(path, errno));
        if (::fchmod(temp.fd(), replaced.st_mode & 07777) != 0)
            return Fail(ErrorCode::Io, "无法设定文件的权限 " + FileErrorText(path, errno));
    }
    if (auto written = WriteAll(temp.fd(), bytes, path); !written) return written;
    if (::fsync(temp.fd()) != 0) return Fail(ErrorCode::Io, "无法写入文件 " + FileErrorText(path, errno));
    if (options.verify) {
        const auto back = ReadBack(temp.fd(), bytes.size(), path);
        if (!back) return unexpected(back.error());
        if (auto verified = options.verify(*back); !verified) return verified;
    }
    if (const int err = temp.Close(); err != 0) return Fail(ErrorCode::Io, "无法写入文件 " + FileErrorText(path, err));
    // The target may have changed while the bytes were written.
    if (auto refused = CheckOutputTarget(path, options.inputs); !refused) return refused;
    if (std::rename(temp.name().c_str(), path.c_str()) != 0)
        return Fail(ErrorCode::Io, "无法保存文件 " + FileErrorText(path, errno));
    temp.Renamed();
    SyncFolder(path);
    return {};
}

}  // namespace zelmor
