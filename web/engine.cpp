// The checks as WebAssembly for lossless.html: the page passes the problem's bytes and
// reads back the JSON of check_problem(). The result stays valid until the next call.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "web/check.h"

namespace {
std::string result;
}

// `closure` (of `closure_size` bytes, possibly none) names the attributes whose closure
// the account follows.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lossless_check(const char* text, std::size_t size, const char* closure,
                                                           std::size_t closure_size) {
    result.clear();
    result.shrink_to_fit();
    try {
        result = lossless::check_problem(std::string(text, size), std::string_view(closure, closure_size));
    } catch (const std::bad_alloc&) {
        result = R"({"error":"out of memory"})";
    } catch (const std::exception&) {
        result = R"({"error":"unexpected error"})";
    }
    return result.c_str();
}
