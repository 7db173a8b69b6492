/*
 * Chooses between writing a report in place and writing a temporary file that is renamed over it.
 * A Temporary owns the new file from create() until renamed(), and its destructor removes the file
 * on an early return. The same file is registered in two globals for the signal handler, which
 * covers the exits no destructor sees. Those globals change only under BlockedSignals, so the
 * handler finds them either both set or both cleared.
 */
#include "driver/report_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace lossless {

namespace {

using Stage = ReportError::Stage;

// The temporary file the signal handler removes; set only while signals are blocked.
char* pending_temporary = nullptr;
// The handler tests this flag before it uses pending_temporary, so a nonzero value must mean that
// the pointer is valid.
volatile sig_atomic_t temporary_exists = 0;
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Makes only calls that POSIX allows inside a signal handler. Restoring the default action and
// raising the signal again lets the parent process see a death by that signal rather than a normal
// exit.
extern "C" void remove_temporary_and_die(int signal_number) {
    if (temporary_exists) ::unlink(pending_temporary);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install_handlers() {
    for (int s : fatal_signals) {
        struct sigaction current {};
        // A signal that was already ignored stays ignored, as SIGHUP is under nohup.
        if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = remove_temporary_and_die;
        sigemptyset(&handler.sa_mask);
        ::sigaction(s, &handler, nullptr);
    }
}

class BlockedSignals {
public:
    BlockedSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : fatal_signals) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    // Puts back the mask saved by the constructor rather than unblocking, so a signal the caller
    // had blocked stays blocked.
    ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t old_;
};

std::optional<ReportError> write_all(int fd, std::string_view bytes) {
    // write may take fewer bytes than asked: if 4 of 10 go out, the loop continues with the other
    // 6. An interrupted call that wrote nothing is repeated.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return ReportError{Stage::writing, errno};
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return std::nullopt;
}

std::optional<ReportError> write_and_close(int fd, std::string_view bytes) {
    auto error = write_all(fd, bytes);
    // Some file systems report a failed write only at close, so its result counts too; an earlier
    // write error is kept.
    if (::close(fd) != 0 && !error) error = ReportError{Stage::writing, errno};
    return error;
}

std::optional<ReportError> write_in_place(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ReportError{Stage::opening, errno};
    return write_and_close(fd, bytes);
}

// The path a write would land on: the target of a symbolic link, else `path` itself.
std::string final_target(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

mode_t new_file_mode() {
    // The umask can be read only by setting it, so it is zeroed and put back at once. A umask of
    // 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A hidden temporary name beside `target`, with the XXXXXX that mkstemp replaces.
std::string temporary_template(const std::string& target) {
    // "out/r.txt" gives "out/.r.txt.XXXXXX". The temporary file shares the target's directory
    // because rename cannot cross file systems.
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory + "." + base + ".XXXXXX";
}

// Unlinks the temporary file when the write does not get as far as the rename.
class Temporary {
public:
    explicit Temporary(std::string name) : name_(std::move(name)) {}
    ~Temporary() {
        if (fd_ >= 0) ::close(fd_);
        if (!created_) return;
        const BlockedSignals blocked;
        ::unlink(name_.c_str());
        forget();
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool create() {
        // Blocked so that no signal can arrive after the file is created but before the handler
        // knows its name.
        const BlockedSignals blocked;
        fd_ = ::mkstemp(name_.data());
        if (fd_ < 0) return false;
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        created_ = true;
        pending_temporary = name_.data();
        temporary_exists = 1;
        return true;
    }
    // The caller now closes the descriptor; the -1 left behind keeps the destructor from closing
    // it a second time.
    int release_fd() { return std::exchange(fd_, -1); }
    const std::string& name() const { return name_; }
    // After the rename the name is the report's: nothing is left to remove.
    void renamed() {
        const BlockedSignals blocked;
        created_ = false;
        forget();
    }

private:
    static void forget() {
        temporary_exists = 0;
        pending_temporary = nullptr;
    }
    std::string name_;
    int fd_ = -1;
    bool created_ = false;
};

}  // namespace

std::optional<ReportError> write_report_file(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        if (auto error = write_all(STDOUT_FILENO, bytes)) return error;
        return std::nullopt;
    }
    const std::string target = final_target(path);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    // For an existing target, a file that is not regular or has a second link rules out renaming;
    // for a failed stat, any error other than a missing file does.
    if (exists ? (!S_ISREG(info.st_mode) || info.st_nlink > 1) : errno != ENOENT) {
        return write_in_place(path, bytes);
    }
    // Renaming would replace a report the user may not write; refuse it as opening would.
    if (exists && ::access(target.c_str(), W_OK) != 0) return ReportError{Stage::opening, errno};

    install_handlers();
    Temporary temporary(temporary_template(target));
    if (!temporary.create()) return write_in_place(path, bytes);
    const int fd = temporary.release_fd();
    // The owner is set before the mode, because changing the owner can clear the set-user-ID and
    // set-group-ID bits. The mode needs setting in both cases, since mkstemp creates the file for
    // its owner alone.
    if (exists) {
        if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
            // Not ours to give away: the report becomes the writer's, as a new one would.
        }
        ::fchmod(fd, info.st_mode & 07777);
    } else {
        ::fchmod(fd, new_file_mode());
    }
    // Closing comes before the rename, so a late write error still leaves the old report in place.
    if (auto error = write_and_close(fd, bytes)) return error;
    if (::rename(temporary.name().c_str(), target.c_str()) != 0) return ReportError{Stage::writing, errno};
    temporary.renamed();
    return std::nullopt;
}

}  // namespace lossless
