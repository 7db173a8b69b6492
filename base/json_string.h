// A JSON string literal written straight into a buffer, byte for byte as
// nlohmann::json::dump() writes one: the long lists of an account are written so, where
// a tree of small strings per name would cost more than all the rest of the account.
#pragma once

#include <string>
#include <string_view>

namespace lossless {

// How bytes from 0x7f up are written: as they are (the text is UTF-8), or each as the
// code point of its value, \u0080 to \u00ff (the text is bytes, such as the report's
// Latin-1 verdict, which JSON cannot carry as they are).
enum class HighBytes { as_utf8, as_code_points };

// Appends `text` quoted, with quotes, backslashes and control characters escaped.
void append_json_string(std::string& out, std::string_view text, HighBytes high = HighBytes::as_utf8);

}  // namespace lossless
