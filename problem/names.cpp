/*
 * Trims by narrowing a view over the caller's bytes, copying nothing, with a whitespace test that
 * ignores the locale.
 */
#include "problem/names.h"

namespace lossless {

bool is_space(char byte) {
    switch (byte) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return true;
        default:
            return false;
    }
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) ++begin;
    // The end stops at begin, so two spaces give begin = end = 2 and an empty view.
    std::size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace lossless
