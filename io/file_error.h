// Why a file could not be opened, read or written: the errno value, not a message.
#pragma once

namespace lossless {

struct FileError {
    enum class Stage { opening, reading, writing } stage;
    int error;  // errno value
};

}  // namespace lossless
