#include "base/json_string.h"

namespace lossless {

namespace {

void append_code_point(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

// The escape of `byte`, or null when it stands as it is.
const char* short_escape(char byte) {
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, HighBytes high) {
    out += '"';
    for (const char ch : text) {
        // Where char is signed, 0xe9 would be negative and pass the test below 0x20 as a control
        // character.
        const auto byte = static_cast<unsigned char>(ch);
        if (const char* escape = short_escape(ch)) {
            out += escape;
        } else if (byte < 0x20 || (byte >= 0x7f && high == HighBytes::as_code_points)) {
            append_code_point(out, byte);
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace lossless
