// lossless-floor PROBLEM REPORT: the least any run must do, done as fast as a reader can,
// for the benchmark to measure against. It maps the problem, splits and trims every
// name, gives each distinct name an integer id (kept per occurrence, as a tableau needs
// them), and writes the echo of both sections: runs of lines the echo leaves unchanged go
// out straight from the mapping with writev. No test is run; the verdict line is left out.
//
// One pass over the mapping, holding nothing per line: a rebuilt line is made at once
// from its own names, whose bytes are those of the name's first appearance. Names go into
// an open-addressing table of 24-byte slots that hold names of up to 15 bytes inline, so a
// lookup touches one cache line; each name is hashed (with a seed per run) when it is
// split, its slot prefetched, and looked up 16 names later, so the misses overlap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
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

struct Name {
    const char* text;
    std::size_t size;
};

class Table {
public:
    explicit Table(std::size_t expected) : seed_(random_seed()) { allocate(expected); }
    ~Table() { ::munmap(slots_, bytes_); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    std::uint64_t hash(const char* p, std::size_t n) const {
        std::uint64_t h = seed_ ^ n;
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
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_], 1); }

    std::uint32_t id_of(Name name, std::uint64_t hash) {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
            Slot& slot = slots_[s];
            if (slot.id == 0) {
                if (2 * (names_.size() + 1) > mask_) {
                    grow();
                    return id_of(name, hash);
                }
                slot.tag = tag;
                slot.size = name.size < 255 ? static_cast<std::uint8_t>(name.size) : 255;
                std::memcpy(slot.inline_name, name.text, name.size < 15 ? name.size : 15);
                names_.push_back(name);
                slot.id = static_cast<std::uint32_t>(names_.size());
                return slot.id - 1;
            }
            if (slot.tag != tag) continue;
            if (name.size < 16 && slot.size == name.size) {
                if (std::memcmp(slot.inline_name, name.text, name.size) == 0) return slot.id - 1;
                continue;
            }
            const Name& other = names_[slot.id - 1];
            if (other.size == name.size && std::memcmp(other.text, name.text, name.size) == 0) return slot.id - 1;
        }
    }

private:
    static std::uint64_t random_seed() {
        std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
        if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) seed ^= ::getpid();
        return seed;
    }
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
    void grow() {
        Slot* old = slots_;
        const std::size_t old_slots = mask_ + 1;
        const std::size_t old_bytes = bytes_;
        allocate(old_slots);
        for (std::size_t k = 0; k < old_slots; ++k) {
            if (old[k].id == 0) continue;
            const Name& name = names_[old[k].id - 1];
            std::size_t s = hash(name.text, name.size) & mask_;
            while (slots_[s].id != 0) s = (s + 1) & mask_;
            slots_[s] = old[k];
        }
        ::munmap(old, old_bytes);
    }

    std::uint64_t seed_;
    Slot* slots_;
    std::size_t mask_;
    std::size_t bytes_;
    std::vector<Name> names_;  // per id: its first appearance
};

// Names wait here between their hash and their lookup, so that their slots are in cache.
class Interner {
public:
    // `bytes`: the size of the text, which bounds the names in it.
    explicit Interner(std::size_t bytes) : table_(bytes / 256) { ids_.reserve(bytes / 8 + 16); }

    void add(Name name) {
        const std::uint64_t h = table_.hash(name.text, name.size);
        table_.prefetch(h);
        Pending& next = pending_[count_++ % ahead];
        if (count_ > ahead) ids_.push_back(table_.id_of(next.name, next.hash));
        next = {name, h};
    }
    // Every name's id, in the order of the text.
    const std::vector<std::uint32_t>& finish() {
        for (std::size_t k = count_ > ahead ? count_ - ahead : 0; k < count_; ++k) {
            const Pending& p = pending_[k % ahead];
            ids_.push_back(table_.id_of(p.name, p.hash));
        }
        count_ = 0;
        return ids_;
    }

private:
    static constexpr std::size_t ahead = 16;
    struct Pending {
        Name name;
        std::uint64_t hash;
    };
    Table table_;
    Pending pending_[ahead] = {};
    std::size_t count_ = 0;
    std::vector<std::uint32_t> ids_;
};

Name trim(const char* a, const char* b) {
    while (a < b && is_space(*a)) ++a;
    while (b > a && is_space(b[-1])) --b;
    return {a, static_cast<std::size_t>(b - a)};
}

// The trimmed pieces of [begin, end) between commas, onto `out`; true when none had
// anything to trim.
bool split_names(const char* begin, const char* end, std::vector<Name>& out) {
    bool untrimmed = true;
    for (;;) {
        const char* comma = static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(end - begin)));
        const char* stop = comma ? comma : end;
        const Name name = trim(begin, stop);
        untrimmed = untrimmed && name.text == begin && name.text + name.size == stop;
        out.push_back(name);
        if (!comma) return untrimmed;
        begin = comma + 1;
    }
}

// The report as pieces of the mapping and of rebuilt text, joined where they touch.
class Echo {
public:
    void raw(const char* p, std::size_t n) {
        if (!out_.empty() && out_.back().iov_base == p - out_.back().iov_len) {
            out_.back().iov_len += n;
        } else {
            out_.push_back({const_cast<char*>(p), n});
            rebuilt_at_.push_back(no_offset);
        }
    }
    // Rebuilt text lives in one growing string, so its pieces are offsets until the end.
    void text(const char* p, std::size_t n) {
        if (out_.empty() || rebuilt_at_.back() == no_offset) {
            out_.push_back({nullptr, 0});
            rebuilt_at_.push_back(rebuilt_.size());
        }
        rebuilt_.append(p, n);
        out_.back().iov_len += n;
    }
    void text(const char* p) { text(p, std::strlen(p)); }
    void names(const Name* first, const Name* last) {
        for (const Name* n = first; n != last; ++n) {
            if (n != first) text(",");
            text(n->text, n->size);
        }
    }
    bool write(int fd) {
        for (std::size_t k = 0; k < out_.size(); ++k) {
            if (rebuilt_at_[k] != no_offset) out_[k].iov_base = rebuilt_.data() + rebuilt_at_[k];
        }
        for (std::size_t k = 0; k < out_.size(); k += 1024) {
            const int count = static_cast<int>(out_.size() - k < 1024 ? out_.size() - k : 1024);
            std::size_t want = 0;
            for (int j = 0; j < count; ++j) want += out_[k + static_cast<std::size_t>(j)].iov_len;
            if (::writev(fd, out_.data() + k, count) != static_cast<ssize_t>(want)) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t no_offset = ~std::size_t{0};
    std::vector<iovec> out_;
    std::vector<std::size_t> rebuilt_at_;  // per piece: its offset in `rebuilt_`, or no_offset
    std::string rebuilt_;
};

// One dependency line [a, b), trimmed and not empty: its names onto `names`, and how many
// stand left of the arrow; true when the echo is the line itself.
bool split_dependency(const char* a, const char* b, std::vector<Name>& names, std::size_t& left) {
    const auto size = static_cast<std::size_t>(b - a);
    const auto* arrow = static_cast<const char*>(memmem(a, size, "->", 2));
    if (!arrow) {
        split_names(a, b, names);
        left = names.size();
        return false;
    }
    const char* last = arrow;
    for (const char* p = arrow; p;) {
        last = p;
        p = static_cast<const char*>(memmem(p + 2, static_cast<std::size_t>(b - p - 2), "->", 2));
    }
    const Name lhs = trim(a, arrow);
    const Name rhs = trim(last + 2, b);
    bool untrimmed = split_names(lhs.text, lhs.text + lhs.size, names);
    left = names.size();
    untrimmed = split_names(rhs.text, rhs.text + rhs.size, names) && untrimmed;
    return untrimmed && last == arrow && lhs.text + lhs.size == arrow && rhs.text == arrow + 2;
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
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
        if (p == MAP_FAILED) return 1;
        text = static_cast<const char*>(p);
    }
    const char* const end = text + size;

    Interner interner(size);
    Echo echo;
    std::vector<Name> names;  // the current line's
    int section = 0;
    for (const char* at = text; at < end && section < 2;) {
        const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* stop = feed ? feed : end;
        const char* line = at;
        at = feed ? feed + 1 : end;
        const Name trimmed = trim(line, stop);
        if (trimmed.size == 0) {
            if (section++ == 0) echo.text("\n");
            continue;
        }
        names.clear();
        bool unchanged = feed && trimmed.text == line && trimmed.text + trimmed.size == stop;
        std::size_t left = 0;
        if (section == 0) {
            unchanged = split_names(trimmed.text, trimmed.text + trimmed.size, names) && unchanged;
            left = names.size();
        } else {
            unchanged = split_dependency(trimmed.text, trimmed.text + trimmed.size, names, left) && unchanged;
        }
        for (const Name& name : names) interner.add(name);
        if (unchanged) {
            echo.raw(line, static_cast<std::size_t>(at - line));
            continue;
        }
        echo.names(names.data(), names.data() + left);
        if (section == 1) {
            echo.text("->");
            // A dependency line without an arrow reads as its names on both sides.
            if (left == names.size()) echo.names(names.data(), names.data() + left);
            echo.names(names.data() + left, names.data() + names.size());
        }
        echo.text("\n");
    }
    if (section == 0) echo.text("\n");
    echo.text("\n");
    // The ids stand for the tableau a run builds from them.
    const std::size_t occurrences = interner.finish().size();

    const int report = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (report < 0 || !echo.write(report)) return 1;
    return ::close(report) == 0 && occurrences <= size + 1 ? 0 : 1;
}
