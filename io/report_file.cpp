#include "io/report_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace lossless {

namespace {

using Stage = FileError::Stage;

FileError writing_error(int error) { return FileError{Stage::writing, error}; }

using Pieces = std::span<const std::string_view>;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ---- What a signal handler removes -------------------------------------------------------

// Each is set and cleared only while the signals below are blocked. A directory of -1
// means there is nothing of that kind to remove.
volatile sig_atomic_t temporary_directory = -1;
char temporary_name[32];
volatile sig_atomic_t created_directory = -1;
char created_name[NAME_MAX + 1];
struct stat created_file;

// A report this run created stays only once it holds something: an empty one goes.
void remove_created_if_empty(int directory) {
    struct stat now {};
    if (::fstatat(directory, created_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
        same_inode(now, created_file) && now.st_size == 0) {
        ::unlinkat(directory, created_name, 0);
    }
}

extern "C" void remove_leftovers_and_die(int signal_number) {
    if (temporary_directory >= 0) ::unlinkat(temporary_directory, temporary_name, 0);
    if (created_directory >= 0) remove_created_if_empty(created_directory);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Every signal whose default action ends the process and that a handler may catch,
// except those a fault raises on the instruction that caused it.
std::vector<int> ending_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals()) sigaddset(&set, s);
    return set;
}

// Handlers go only where the signal would end the process as it stands.
void install_handlers() {
    for (int s : ending_signals()) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = remove_leftovers_and_die;
        sigemptyset(&handler.sa_mask);
        ::sigaction(s, &handler, nullptr);
    }
}

class BlockedSignals {
public:
    BlockedSignals() {
        static const sigset_t set = ending_signal_set();
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t old_;
};

// ---- Writing ------------------------------------------------------------------------------

std::size_t total_size(Pieces pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    return size;
}

// Gathers the pieces a writev at a time, as many as one call takes.
std::optional<FileError> write_all(int fd, Pieces pieces) {
    std::vector<iovec> batch;
    std::size_t next = 0;  // the first piece not in `batch`
    std::size_t done = 0;  // bytes of that piece already written
    while (next < pieces.size()) {
        batch.clear();
        for (std::size_t k = next; k < pieces.size() && batch.size() < IOV_MAX; ++k) {
            const std::string_view piece = pieces[k].substr(k == next ? done : 0);
            if (!piece.empty()) batch.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
        if (batch.empty()) break;
        const ssize_t wrote = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return writing_error(errno);
        }
        auto left = static_cast<std::size_t>(wrote);
        while (next < pieces.size() && left >= pieces[next].size() - done) {
            left -= pieces[next].size() - done;
            ++next;
            done = 0;
        }
        done += left;
    }
    return std::nullopt;
}

// Concurrent runs writing one file in place take turns, so it ends up as one whole report.
void lock_exclusively(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A regular file gets room for the whole report before its first byte changes, and loses
// its old tail only after the last one; signals wait until it is whole.
std::optional<FileError> write_regular_in_place(int fd, Pieces bytes) {
    const auto size = static_cast<off_t>(total_size(bytes));
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        ::raise(SIGXFSZ);  // as the write that would pass the limit does
        return writing_error(EFBIG);
    }
    const BlockedSignals blocked;
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        return writing_error(errno);
    }
    if (auto error = write_all(fd, bytes)) return error;
    if (::ftruncate(fd, size) != 0) return writing_error(errno);
    return std::nullopt;
}

std::optional<FileError> write_in_place(Fd fd, const struct stat& info, Pieces bytes) {
    lock_exclusively(fd.get());
    auto error = S_ISREG(info.st_mode) ? write_regular_in_place(fd.get(), bytes) : write_all(fd.get(), bytes);
    if (::close(fd.release()) != 0 && !error) error = writing_error(errno);
    return error;
}

// `/dev/stdout`, or another name of the file standard output writes to, continues that
// output rather than starting the file anew: what the caller writes after it is kept.
bool is_standard_output(int fd, const struct stat& info) {
    if (fd == STDOUT_FILENO) return false;  // standard output was closed: the report took its number
    struct stat output {};
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(STDOUT_FILENO, &output) == 0 &&
           same_inode(output, info);
}

std::optional<FileError> write_standard_output(Pieces bytes) {
    lock_exclusively(STDOUT_FILENO);
    auto error = write_all(STDOUT_FILENO, bytes);
    ::flock(STDOUT_FILENO, LOCK_UN);
    return error;
}

// ---- Opening ------------------------------------------------------------------------------

// A name split into the directory that holds it ("" for the current one) and its last part.
std::pair<std::string, std::string> split_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

Fd open_directory(int at, const std::string& directory) {
    return Fd(::openat(at, directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The report as opened, and whether this run created it.
class OpenedReport {
public:
    OpenedReport(Fd fd, const struct stat& info) : fd_(std::move(fd)), info_(info) {}
    ~OpenedReport() {
        if (!created_) return;
        const BlockedSignals blocked;
        forget_created();
    }
    OpenedReport(OpenedReport&& other) noexcept
        : fd_(std::move(other.fd_)), info_(other.info_), created_(std::exchange(other.created_, false)) {}
    OpenedReport(const OpenedReport&) = delete;
    OpenedReport& operator=(const OpenedReport&) = delete;
    OpenedReport& operator=(OpenedReport&&) = delete;

    const struct stat& info() const { return info_; }
    int fd() const { return fd_.get(); }
    Fd take_fd() { return std::move(fd_); }

    // Called with signals blocked, right after the file came into being at `path`.
    void created(const std::string& path) {
        auto [directory, name] = split_name(path);
        Fd dir = open_directory(AT_FDCWD, directory);
        if (dir.get() < 0 || name.size() >= sizeof created_name) return;
        std::memcpy(created_name, name.c_str(), name.size() + 1);
        created_file = info_;
        created_directory = dir.release();
        created_ = true;
    }
    // Takes back a new report that never received its bytes.
    void discard_created() {
        if (!created_) return;
        const BlockedSignals blocked;
        remove_created_if_empty(created_directory);
        forget_created();
    }

private:
    void forget_created() {
        ::close(created_directory);
        created_directory = -1;
        created_ = false;
    }
    Fd fd_;
    struct stat info_;
    bool created_ = false;
};

constexpr int report_flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;

// Opens `path` as `open(path, O_WRONLY | O_CREAT, 0666)` would, without truncating it.
// A first try with O_EXCL tells a file this run creates from one that was there.
std::variant<OpenedReport, FileError> open_report(const std::string& path) {
    {
        const BlockedSignals blocked;
        Fd fd(::open(path.c_str(), report_flags | O_EXCL, 0666));
        if (fd.get() >= 0) {
            struct stat info {};
            if (::fstat(fd.get(), &info) != 0) return writing_error(errno);
            OpenedReport report(std::move(fd), info);
            report.created(path);
            return report;
        }
        if (errno != EEXIST) return FileError{Stage::opening, errno};
    }
    Fd fd(::open(path.c_str(), report_flags, 0666));
    if (fd.get() < 0) return FileError{Stage::opening, errno};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return writing_error(errno);
    return OpenedReport(std::move(fd), info);
}

// ---- Finding the opened file's name -------------------------------------------------------

// A directory and a name in it that holds the file.
struct Place {
    Fd directory;
    std::string name;
};

bool holds(const Place& place, const struct stat& file) {
    struct stat now {};
    return ::fstatat(place.directory.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_inode(now, file);
}

// Follows `path` link by link, each read relative to the directory that holds it, so the
// kernel resolves every step and no path grows past what a link holds. Found only when
// the last name reached holds the file that was opened.
std::optional<Place> locate(const std::string& path, const struct stat& file) {
    auto [directory, name] = split_name(path);
    Place place{open_directory(AT_FDCWD, directory), name};
    std::string target(PATH_MAX, '\0');
    for (int links = 0; place.directory.get() >= 0 && links <= 40; ++links) {
        const ssize_t size = ::readlinkat(place.directory.get(), place.name.c_str(), target.data(), target.size());
        if (size < 0) {
            if (errno != EINVAL) return std::nullopt;  // EINVAL: not a link, the end of the chain
            if (!holds(place, file)) return std::nullopt;
            return place;
        }
        if (static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
        auto [next_directory, next_name] = split_name(target.substr(0, static_cast<std::size_t>(size)));
        if (!next_directory.empty()) place.directory = open_directory(place.directory.get(), next_directory);
        place.name = next_name;
    }
    return std::nullopt;
}

// ---- Replacing ----------------------------------------------------------------------------

// Short, so that any name the report may have leaves room for it.
void random_temporary_name(char (&name)[32]) {
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz012345";
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(::getpid());
    }
    std::strcpy(name, ".lossless-");
    char* tail = name + std::strlen(name);
    for (int k = 0; k < 10; ++k, bits >>= 5) *tail++ = digits[bits & 31];
    *tail = '\0';
}

// The temporary file, removed unless it was renamed over the report.
class Temporary {
public:
    explicit Temporary(int directory) : directory_(directory) {}
    ~Temporary() {
        if (fd_.get() >= 0) ::close(fd_.release());
        if (!exists_) return;
        const BlockedSignals blocked;
        ::unlinkat(directory_, name_, 0);
        temporary_directory = -1;
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // 0, or the errno value of the failure.
    int create() {
        for (int tries = 0; tries < 100; ++tries) {
            random_temporary_name(name_);
            const BlockedSignals blocked;
            fd_ = Fd(::openat(directory_, name_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (fd_.get() >= 0) {
                std::memcpy(temporary_name, name_, sizeof name_);
                temporary_directory = directory_;
                exists_ = true;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    int fd() const { return fd_.get(); }
    std::optional<FileError> write_and_close(Pieces bytes) {
        auto error = write_all(fd_.get(), bytes);
        if (::close(fd_.release()) != 0 && !error) error = writing_error(errno);
        return error;
    }
    // 0, or the errno value of the failure.
    int rename_to(const std::string& name) {
        const BlockedSignals blocked;
        if (::renameat(directory_, name_, directory_, name.c_str()) != 0) return errno;
        exists_ = false;
        temporary_directory = -1;
        return 0;
    }

private:
    int directory_;
    char name_[32] = {};
    Fd fd_;
    bool exists_ = false;
};

std::vector<std::string> attribute_names(int fd) {
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return {};
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        list.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        std::vector<std::string> names;
        for (std::size_t at = 0, end = list.find('\0'); end != std::string::npos; end = list.find('\0', at)) {
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    return {};
}

std::optional<std::string> attribute_value(int fd, const std::string& name) {
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) return value.substr(0, static_cast<std::size_t>(got));
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

// Attributes that vouch for the old bytes, or that a write takes away, stay behind.
bool attribute_survives_a_write(const std::string& name) {
    return name != "security.capability" && name != "security.ima" && name != "security.evm";
}

// The ACL (system.posix_acl_access) and every other extended attribute the writer may
// copy; an ACL the temporary inherited from its directory goes unless the report had it.
void copy_extended_attributes(int from, int to) {
    const std::vector<std::string> kept = attribute_names(from);
    for (const std::string& name : attribute_names(to)) {
        if (name.rfind("security.", 0) != 0 && std::ranges::find(kept, name) == kept.end()) {
            ::fremovexattr(to, name.c_str());
        }
    }
    for (const std::string& name : kept) {
        if (!attribute_survives_a_write(name)) continue;
        if (auto value = attribute_value(from, name)) ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0);
    }
}

struct Kept {
    bool owner;
    bool group;
};

// Owner and group each where allowed.
Kept copy_owner(const struct stat& from, int to) {
    return {::fchown(to, from.st_uid, static_cast<gid_t>(-1)) == 0,
            ::fchown(to, static_cast<uid_t>(-1), from.st_gid) == 0};
}

// Group bits meant for a group the file no longer has shrink to what everyone may do, and
// set-id bits stay only with the owner and group they were set for.
void copy_mode(const struct stat& from, Kept kept, int to) {
    mode_t mode = from.st_mode & 07777;
    if (!kept.group) mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
    if (!kept.owner || !kept.group) mode &= ~(S_ISUID | S_ISGID);
    ::fchmod(to, mode);
}

enum class Replaced { done, moved, refused };

// Rename refused: the file is another user's in a sticky directory, a mount point, or
// otherwise out of the directory's hands; a plain write would still reach it.
bool rename_refused(int error) { return error == EPERM || error == EBUSY || error == EXDEV || error == EACCES; }
// No new file may be created in the directory, though the report itself is writable.
bool creation_refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::variant<Replaced, FileError> replace(const Place& place, const OpenedReport& report, Pieces bytes) {
    Temporary temporary(place.directory.get());
    if (const int error = temporary.create()) {
        if (creation_refused(error)) return Replaced::refused;
        return writing_error(error);
    }
    // Before any byte, so the report is never readable by more than it was.
    const Kept kept = copy_owner(report.info(), temporary.fd());
    copy_extended_attributes(report.fd(), temporary.fd());
    copy_mode(report.info(), kept, temporary.fd());
    if (auto error = temporary.write_and_close(bytes)) return *error;
    if (!holds(place, report.info())) return Replaced::moved;
    if (const int error = temporary.rename_to(place.name)) {
        if (rename_refused(error)) return Replaced::refused;
        return writing_error(error);
    }
    return Replaced::done;
}

// Each attempt that finds the report's name taken by another file starts again from the
// open, as a later run would; the last one writes in place.
constexpr int attempts = 64;

}  // namespace

std::optional<FileError> write_report_file(const std::string& path, std::string_view bytes) {
    return write_report_file(path, Pieces(&bytes, 1));
}

std::optional<FileError> write_report_file(const std::string& path, std::span<const std::string_view> bytes) {
    if (path == "-") return write_all(STDOUT_FILENO, bytes);
    install_handlers();
    for (int attempt = 1;; ++attempt) {
        auto opened = open_report(path);
        if (auto* error = std::get_if<FileError>(&opened)) return *error;
        auto& report = std::get<OpenedReport>(opened);
        if (is_standard_output(report.fd(), report.info())) return write_standard_output(bytes);
        const auto in_place = [&]() -> std::optional<FileError> {
            const struct stat info = report.info();
            auto error = write_in_place(report.take_fd(), info, bytes);
            if (error) report.discard_created();
            return error;
        };
        if (!S_ISREG(report.info().st_mode) || report.info().st_nlink != 1) return in_place();
        const auto place = locate(path, report.info());
        if (!place) {
            if (attempt < attempts) continue;
            return in_place();
        }
        const auto replaced = replace(*place, report, bytes);
        if (const auto* error = std::get_if<FileError>(&replaced)) {
            report.discard_created();
            return *error;
        }
        switch (std::get<Replaced>(replaced)) {
            case Replaced::done:
                return std::nullopt;
            case Replaced::refused:
                return in_place();
            case Replaced::moved:
                if (attempt < attempts) continue;
                return in_place();
        }
    }
}

}  // namespace lossless
