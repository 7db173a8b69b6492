// lossless-floor PROBLEM REPORT: the least any run must do, for the benchmark to measure
// against: read the problem in one go, split and trim every name, give each distinct
// name an integer id, and write the echo of both sections with a single write. No test
// is run; the verdict line is left out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

struct Floor {
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::string_view> names;  // by id
    std::vector<std::uint32_t> lists;     // ids of every list, each list ended by a marker
    static constexpr std::uint32_t end = 0xFFFFFFFF;

    void add_names(std::string_view text) {
        for (;;) {
            const std::size_t comma = text.find(',');
            const std::string_view name = trim(text.substr(0, comma));
            const auto [at, added] = ids.try_emplace(name, static_cast<std::uint32_t>(names.size()));
            if (added) names.push_back(name);
            lists.push_back(at->second);
            if (comma == std::string_view::npos) break;
            text = text.substr(comma + 1);
        }
        lists.push_back(end);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc <= 2) {
        std::fputs("usage: lossless-floor PROBLEM REPORT\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    std::string text;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(in);

    Floor floor;
    floor.ids.reserve(text.size() / 64);
    std::string_view rest = text;
    std::size_t sections = 0;
    std::vector<std::size_t> section_ends;
    while (!rest.empty() && sections < 2) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, feed));
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        if (line.empty()) {
            section_ends.push_back(floor.lists.size());
            ++sections;
        } else if (sections == 0) {
            floor.add_names(line);
        } else {
            const std::size_t arrow = line.find("->");
            floor.add_names(trim(line.substr(0, arrow)));
            floor.add_names(arrow == std::string_view::npos ? line : trim(line.substr(line.rfind("->") + 2)));
        }
    }
    while (section_ends.size() < 2) section_ends.push_back(floor.lists.size());

    std::string echo;
    echo.reserve(text.size() + 2);
    bool first = true, left = true;
    for (std::size_t k = 0; k < floor.lists.size(); ++k) {
        if (k == section_ends[0]) echo += '\n';
        const std::uint32_t id = floor.lists[k];
        if (id == Floor::end) {
            const bool dependency = k >= section_ends[0];
            echo += dependency && left ? "->" : "\n";
            if (dependency) left = !left;
            first = true;
            continue;
        }
        if (!first) echo += ',';
        echo += floor.names[id];
        first = false;
    }
    if (section_ends[0] == floor.lists.size()) echo += '\n';
    echo += '\n';
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || ::write(out, echo.data(), echo.size()) != static_cast<ssize_t>(echo.size())) return 1;
    return ::close(out) == 0 ? 0 : 1;
}
