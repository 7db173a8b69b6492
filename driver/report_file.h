// Writing the report file so that it is never seen half written.
//
// When the report is (or will be) a regular file with one link, the bytes go to a new
// temporary file beside it, which is renamed over the report once every byte is written
// and the file has closed without error. Until then the old report stays as it was,
// whatever happens to the run; of two runs writing the same report, the last rename
// wins and each leaves a whole report. A symbolic link is followed, and stays a link.
// The report keeps its permission bits (and, where allowed, its owner); a new one gets
// 0666 less the umask. SIGINT, SIGTERM and SIGHUP remove the temporary file before the
// process dies of the signal. Nothing is synced to disk: after a power loss the report
// may hold either version, or, on some file systems, be empty.
//
// Where renaming is impossible or wrong, the file is written in place: a terminal, a
// pipe or any other file that is not regular, a file with several hard links, and a
// directory in which no new file can be created.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lossless {

struct ReportError {
    enum class Stage { opening, writing } stage;
    int error;  // errno value
};

// Writes `bytes` as the report at `path`; "-" is standard output.
std::optional<ReportError> write_report_file(const std::string& path, std::string_view bytes);

}  // namespace lossless
