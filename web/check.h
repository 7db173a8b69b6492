// What lossless.html asks of the checks, in one call: problem text in, JSON out.
#pragma once

#include <string>
#include <string_view>

namespace lossless {

// The problem's account and its report as one JSON document:
//   {"account": <the account lossless-explain --json writes>, "report": "..."}
// The report is the exact bytes `lossless` writes for the problem (é is the single
// byte 0xE9, names are copied as they are), one byte per character: character code k
// stands for byte k, so the page can save it unchanged whatever the names hold.
// `closure`, unless empty, is a comma-separated list of names whose closure the
// account takes step by step, as lossless-explain --closure does.
std::string check_problem(std::string text, std::string_view closure = {});

}  // namespace lossless
