// Characters that show nothing or pass for a plain space. A name holding one can look
// like another name, or like nothing: the account shows such characters escaped and
// warns of them, both from this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lossless {

// True for the no-break, typographic and ideographic spaces, zero-width characters,
// joiners, direction marks and embeddings, invisible operators, the soft hyphen and
// the byte-order mark.
bool is_invisible(std::uint32_t code);

// The length of the UTF-8 sequence at `at` when it is one such character, else 0.
std::size_t invisible_at(std::string_view text, std::size_t at);

}  // namespace lossless
