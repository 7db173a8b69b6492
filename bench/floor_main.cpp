// lossless-floor PROBLEM REPORT: the least any run must do, done as fast as a reader can,
// for the benchmark to measure against. It maps the problem, splits and trims every
// name, gives each distinct name an integer id, and writes the echo of both sections:
// runs of lines the echo leaves unchanged go out straight from the mapping with writev.
// No test is run; the verdict line is left out.
//
// Names go into an open-addressing table of 24-byte slots that hold names of up to 15
// bytes inline, so a lookup touches one cache line; names are hashed a window ahead of
// their lookup and their slot prefetched, so the misses overlap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Slot {
    char inline_name[15];  // the name, when it fits; else its first bytes
    std::uint8_t size;     // 255: longer than 254, look at the mapping
    std::uint32_t id;      // 0: empty
    std::uint32_t tag;     // high bits of the hash
};
static_assert(sizeof(Slot) == 24);

std::uint64_t hash_of(const char* p, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + k, n - k);
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

struct Name {
    const char* text;
    std::uint32_t size;
    std::uint64_t hash;
};

class Table {
public:
    explicit Table(std::size_t expected) { allocate(expected); }
    ~Table() { ::munmap(slots_, bytes_); }
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_], 1); }

    std::uint32_t id_of(const Name& name, std::vector<Name>& names) {
        const auto tag = static_cast<std::uint32_t>(name.hash >> 32);
        for (std::size_t s = name.hash & mask_;; s = (s + 1) & mask_) {
            Slot& slot = slots_[s];
            if (slot.id == 0) {
                if (2 * (names.size() + 1) > mask_) {
                    grow(names);
                    return id_of(name, names);
                }
                slot.tag = tag;
                slot.size = name.size < 255 ? static_cast<std::uint8_t>(name.size) : 255;
                std::memcpy(slot.inline_name, name.text, name.size < 15 ? name.size : 15);
                names.push_back(name);
                slot.id = static_cast<std::uint32_t>(names.size());
                return slot.id - 1;
            }
            if (slot.tag != tag) continue;
            if (name.size < 16 && slot.size == name.size) {
                if (std::memcmp(slot.inline_name, name.text, name.size) == 0) return slot.id - 1;
                continue;
            }
            const Name& other = names[slot.id - 1];
            if (other.size == name.size && std::memcmp(other.text, name.text, name.size) == 0) return slot.id - 1;
        }
    }

private:
    void allocate(std::size_t expected) {
        std::size_t n = 1024;
        while (n < 2 * expected) n *= 2;
        mask_ = n - 1;
        bytes_ = n * sizeof(Slot);
        void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(p, bytes_, MADV_HUGEPAGE);
#endif
        slots_ = static_cast<Slot*>(p);
    }
    void grow(const std::vector<Name>& names) {
        Slot* old = slots_;
        const std::size_t old_slots = mask_ + 1;
        const std::size_t old_bytes = bytes_;
        allocate(old_slots);
        for (std::size_t k = 0; k < old_slots; ++k) {
            if (old[k].id == 0) continue;
            std::size_t s = names[old[k].id - 1].hash & mask_;
            while (slots_[s].id != 0) s = (s + 1) & mask_;
            slots_[s] = old[k];
        }
        ::munmap(old, old_bytes);
    }

    Slot* slots_;
    std::size_t mask_;
    std::size_t bytes_;
};

// The trimmed pieces of [begin, end) between commas.
void split_names(const char* begin, const char* end, std::vector<Name>& out) {
    for (;;) {
        const char* comma = static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(end - begin)));
        const char* stop = comma ? comma : end;
        const char* a = begin;
        const char* b = stop;
        while (a < b && is_space(*a)) ++a;
        while (b > a && is_space(b[-1])) --b;
        out.push_back({a, static_cast<std::uint32_t>(b - a), 0});
        if (!comma) return;
        begin = comma + 1;
    }
}

struct Line {
    const char* begin;  // raw, with its line feed
    const char* end;
    std::uint32_t first_name;
    std::uint32_t left_names;  // names before the arrow (all of a scheme's)
    std::uint32_t names;
    bool dependency;
};

// Whether the echo of `line` is its raw text.
bool unchanged(const Line& line, const std::vector<Name>& names) {
    if (line.dependency && line.left_names == line.names) return false;  // no arrow: echoed twice
    const char* at = line.begin;
    for (std::uint32_t k = 0; k < line.names; ++k) {
        if (k != 0) {
            const char* separator = line.dependency && k == line.left_names ? "->" : ",";
            const std::size_t n = std::strlen(separator);
            if (static_cast<std::size_t>(line.end - at) < n || std::memcmp(at, separator, n) != 0) return false;
            at += n;
        }
        const Name& name = names[line.first_name + k];
        if (name.text != at) return false;
        at += name.size;
    }
    return at < line.end && *at == '\n' && at + 1 == line.end;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc <= 2) {
        std::fputs("usage: lossless-floor PROBLEM REPORT\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0) return 1;
    const auto size = static_cast<std::size_t>(info.st_size);
    const char* text = "";
    if (size > 0) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
        if (p == MAP_FAILED) return 1;
        text = static_cast<const char*>(p);
    }
    const char* const end = text + size;

    // Split every line of both sections into names.
    std::vector<Name> pieces;
    pieces.reserve(size / 6 + 16);
    std::vector<Line> lines;
    lines.reserve(size / 24 + 16);
    std::size_t scheme_lines = 0;
    int section = 0;
    for (const char* at = text; at < end && section < 2;) {
        const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* stop = feed ? feed : end;
        const char* a = at;
        const char* b = stop;
        while (a < b && is_space(*a)) ++a;
        while (b > a && is_space(b[-1])) --b;
        Line line{at, feed ? feed + 1 : end, static_cast<std::uint32_t>(pieces.size()), 0, 0, section == 1};
        at = feed ? feed + 1 : end;
        if (a == b) {
            ++section;
            continue;
        }
        if (section == 0) {
            split_names(a, b, pieces);
            ++scheme_lines;
            line.left_names = static_cast<std::uint32_t>(pieces.size() - line.first_name);
        } else {
            const void* arrow = memmem(a, static_cast<std::size_t>(b - a), "->", 2);
            const char* first = arrow ? static_cast<const char*>(arrow) : b;
            const char* last = first;
            for (const char* p = first; p && p + 2 <= b;) {
                last = p;
                p = static_cast<const char*>(memmem(p + 2, static_cast<std::size_t>(b - p - 2), "->", 2));
            }
            const char* left_end = first;
            while (left_end > a && is_space(left_end[-1])) --left_end;
            split_names(a, left_end, pieces);
            line.left_names = static_cast<std::uint32_t>(pieces.size() - line.first_name);
            const char* right = arrow ? last + 2 : a;
            while (right < b && is_space(*right)) ++right;
            split_names(right, b, pieces);
        }
        line.names = static_cast<std::uint32_t>(pieces.size() - line.first_name);
        lines.push_back(line);
    }

    // Number the names: hash a window ahead and prefetch, then look up.
    constexpr std::size_t ahead = 16;
    Table table(size / 256);
    std::vector<Name> names;
    std::vector<std::uint32_t> ids(pieces.size());
    for (std::size_t k = 0; k < pieces.size() && k < ahead; ++k) {
        pieces[k].hash = hash_of(pieces[k].text, pieces[k].size);
        table.prefetch(pieces[k].hash);
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k + ahead < pieces.size()) {
            Name& next = pieces[k + ahead];
            next.hash = hash_of(next.text, next.size);
            table.prefetch(next.hash);
        }
        ids[k] = table.id_of(pieces[k], names);
    }

    // The echo: unchanged runs of lines from the mapping, the rest rebuilt.
    std::string rebuilt;
    std::vector<iovec> out;
    const auto emit_raw = [&](const char* p, std::size_t n) {
        if (!out.empty() && out.back().iov_base != nullptr &&
            static_cast<const char*>(out.back().iov_base) + out.back().iov_len == p) {
            out.back().iov_len += n;
        } else {
            out.push_back({const_cast<char*>(p), n});
        }
    };
    std::vector<std::size_t> rebuilt_at;  // per iovec with a null base: its offset in `rebuilt`
    const auto emit_text = [&](const std::string& piece) {
        if (out.empty() || out.back().iov_base != nullptr) {
            out.push_back({nullptr, 0});
            rebuilt_at.push_back(rebuilt.size());
        }
        rebuilt += piece;
        out.back().iov_len += piece.size();
    };
    std::string scratch;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k == scheme_lines) emit_text("\n");
        const Line& line = lines[k];
        if (unchanged(line, pieces)) {
            emit_raw(line.begin, static_cast<std::size_t>(line.end - line.begin));
            continue;
        }
        scratch.clear();
        for (std::uint32_t j = 0; j < line.names; ++j) {
            if (j != 0) scratch += line.dependency && j == line.left_names ? "->" : ",";
            const Name& name = names[ids[line.first_name + j]];
            scratch.append(name.text, name.size);
        }
        if (line.dependency && line.names == line.left_names) {
            scratch += "->";  // a dependency line without an arrow: its left side twice
            for (std::uint32_t j = 0; j < line.names; ++j) {
                if (j != 0) scratch += ',';
                const Name& name = names[ids[line.first_name + j]];
                scratch.append(name.text, name.size);
            }
        }
        scratch += '\n';
        emit_text(scratch);
    }
    if (scheme_lines == lines.size()) emit_text("\n");
    emit_text("\n");
    std::size_t next_rebuilt = 0;
    for (iovec& v : out) {
        if (v.iov_base == nullptr) v.iov_base = rebuilt.data() + rebuilt_at[next_rebuilt++];
    }
    const int report = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (report < 0) return 1;
    for (std::size_t k = 0; k < out.size(); k += 1024) {
        const int count = static_cast<int>(out.size() - k < 1024 ? out.size() - k : 1024);
        std::size_t want = 0;
        for (int j = 0; j < count; ++j) want += out[k + static_cast<std::size_t>(j)].iov_len;
        if (::writev(report, out.data() + k, count) != static_cast<ssize_t>(want)) return 1;
    }
    return ::close(report) == 0 ? 0 : 1;
}
