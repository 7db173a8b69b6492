#include "problem/invisible.h"

#include <algorithm>
#include <iterator>

namespace lossless {

namespace {

struct Range {
    std::uint32_t low;
    std::uint32_t high;
};

constexpr Range invisible_ranges[] = {
    {0xA0, 0xA0},      // no-break space
    {0xAD, 0xAD},      // soft hyphen
    {0x2000, 0x200F},  // en quad .. hair space, zero-width space, joiners, direction marks
    {0x2028, 0x202F},  // line and paragraph separators, embeddings, narrow no-break space
    {0x205F, 0x2064},  // medium mathematical space, word joiner, invisible operators
    {0x3000, 0x3000},  // ideographic space
    {0xFEFF, 0xFEFF},  // byte-order mark, zero-width no-break space
};

}  // namespace

bool is_invisible(std::uint32_t code) {
    // (std::any_of: the WebAssembly build's library lacks most of std::ranges.)
    return std::any_of(std::begin(invisible_ranges), std::end(invisible_ranges),
                       [code](const Range range) { return code >= range.low && code <= range.high; });
}

std::size_t invisible_at(std::string_view text, std::size_t at) {
    // Every character of the table takes two or three bytes, and none is encoded past
    // those lengths, so only well-formed two- and three-byte sequences need reading.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (at >= text.size()) return 0;
    const unsigned char lead = byte(at);
    const auto continues = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF && continues(at + 1)) {
        return is_invisible(((lead & 0x1FU) << 6) | (byte(at + 1) & 0x3FU)) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF && continues(at + 1) && continues(at + 2)) {
        const std::uint32_t code = ((lead & 0x0FU) << 12) | ((byte(at + 1) & 0x3FU) << 6) | (byte(at + 2) & 0x3FU);
        return code >= 0x800 && is_invisible(code) ? 3 : 0;
    }
    return 0;
}

}  // namespace lossless
