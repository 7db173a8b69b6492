#include "io/problem_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

namespace lossless {

namespace {

// The mapping of `size` bytes of `fd`, unmapped with its last owner; null when the file
// cannot be mapped (then it is read).
std::shared_ptr<const void> map_file(int fd, std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    return {p, [size](const void* mapped) { ::munmap(const_cast<void*>(mapped), size); }};
}

// The rest of `fd` read to its end, or the errno value of the failure.
std::variant<std::string, int> read_to_end(int fd, std::size_t expected) {
    std::string text;
    text.reserve(expected);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return text;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// What the SIGBUS handler needs, set before it is installed.
struct Shrinking {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char message[1024] = {};
    std::size_t length = 0;
};
Shrinking shrinking;

extern "C" void report_shrinking(int signal_number, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= shrinking.begin && address < shrinking.end) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, shrinking.message, shrinking.length);
        ::_exit(1);
    }
    // Not the problem's pages: the default action, once the handler returns.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void fail_on_shrinking(const ProblemFile& file, std::string_view message) {
    if (!file.mapped) return;
    shrinking.begin = reinterpret_cast<std::uintptr_t>(file.text.bytes.data());
    shrinking.end = shrinking.begin + file.text.bytes.size();
    const std::size_t length = std::min(message.size(), sizeof shrinking.message - 1);
    std::copy_n(message.data(), length, shrinking.message);
    shrinking.message[length] = '\n';
    shrinking.length = length + 1;
    struct sigaction handler {};
    handler.sa_sigaction = report_shrinking;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    ::sigaction(SIGBUS, &handler, nullptr);
}

std::variant<ProblemFile, FileError> read_problem_file(const std::string& path) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError{FileError::Stage::opening, errno};
    ProblemFile file{{}, {}, false};
    std::size_t size = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        file.identity = {S_ISREG(info.st_mode), info.st_dev, info.st_ino};
        if (file.identity.regular && info.st_size > 0) size = static_cast<std::size_t>(info.st_size);
    }
    // Standard input may stand anywhere in its file, so it is read from where it stands.
    if (!standard_input && size > 0) {
        if (auto mapped = map_file(fd, size)) {
            ::close(fd);
            file.text = {{static_cast<const char*>(mapped.get()), size}, std::move(mapped)};
            file.mapped = true;
            return file;
        }
    }
    auto text = read_to_end(fd, size);
    if (!standard_input) ::close(fd);
    if (const int* error = std::get_if<int>(&text)) return FileError{FileError::Stage::reading, *error};
    auto owned = std::make_shared<const std::string>(std::move(std::get<std::string>(text)));
    file.text = {*owned, std::move(owned)};
    return file;
}

bool is_same_regular_file(const FileIdentity& file, const std::string& path) {
    struct stat info {};
    if (path == "-") return false;  // standard output
    if (!file.regular || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return info.st_dev == file.device && info.st_ino == file.inode;
}

}  // namespace lossless
