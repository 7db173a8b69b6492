// Writing the report file where a plain open and write would, so that it is never seen
// half written and the old report is never lost.
//
// The path is first opened for writing, without truncation, with the kernel's own checks:
// a symbolic link is followed only where the kernel follows it (a dangling one creates its
// target), and any error that open gives is the error returned. What happens next depends
// on the file that was opened:
//
// - A regular file with one link is replaced whole: the bytes go to a temporary file with
//   a short name in the directory that holds the opened file, which is renamed over it
//   once every byte is written, the file has closed without error, and the name still
//   holds the file that was opened (else the whole write starts again from the open).
//   The temporary carries the file's owner, group (each where allowed), permission bits,
//   ACL and extended attributes; a new report carries what the kernel gave the empty file
//   it created, so umask and default ACL apply as for any new file. When the temporary
//   cannot be made for want of space or inodes, the old report stays as it was.
// - The report is written in place, through the descriptor that was opened, when it is the
//   same file as standard output (then through standard output itself), is not a regular
//   file, has several hard links, sits in a directory where no new file can be created, or
//   cannot be renamed over (another user's file in a sticky directory, a mount point). In-
//   place writes hold an exclusive flock; a regular file gets its space reserved before
//   its first byte changes and is cut to length only after the last one.
// - Catchable signals that end the process remove the temporary file (and a new report
//   that is still empty) before the process dies of them; they wait while a regular file
//   is written in place. Nothing is synced to disk.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/file_error.h"

namespace lossless {

// Writes `bytes` as the report at `path`; "-" is standard output.
std::optional<FileError> write_report_file(const std::string& path, std::string_view bytes);
// The same, for bytes given as pieces to write one after another.
std::optional<FileError> write_report_file(const std::string& path, std::span<const std::string_view> bytes);

}  // namespace lossless
