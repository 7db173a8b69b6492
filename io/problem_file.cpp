#include "io/problem_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lossless {

std::variant<ProblemFile, FileError> read_problem_file(const std::string& path) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError{FileError::Stage::opening, errno};
    const auto close = [&](int descriptor) {
        if (!standard_input) ::close(descriptor);
    };
    ProblemFile file{{}, false, 0, 0};
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        file.regular = S_ISREG(info.st_mode);
        file.device = info.st_dev;
        file.inode = info.st_ino;
        if (file.regular && info.st_size > 0) file.text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            return FileError{FileError::Stage::reading, error};
        }
        file.text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return file;
}

bool is_same_regular_file(const ProblemFile& problem, const std::string& path) {
    struct stat info {};
    if (path == "-") return false;  // standard output
    if (!problem.regular || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return info.st_dev == problem.device && info.st_ino == problem.inode;
}

}  // namespace lossless
