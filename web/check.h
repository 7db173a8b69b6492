// What lossless.html asks of the checks, in one call: problem text in, JSON out.
#pragma once

#include <string>

namespace lossless {

// The problem's account and its report as one JSON document:
//   {"account": <the account lossless-explain --json writes>, "report": "..."}
// The report is the exact bytes `lossless` writes for the problem (é is the single
// byte 0xE9, names are copied as they are), one byte per character: character code k
// stands for byte k, so the page can save it unchanged whatever the names hold.
std::string check_problem(std::string text);

}  // namespace lossless
