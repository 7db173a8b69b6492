// An allocator for the large arrays of a run. Past 4 MiB an array is a mapping of its
// own, advised onto huge pages where the kernel grants them: on 4 kB pages, the page
// faults and TLB misses of a problem of a million lines cost a fifth of its time. Smaller
// arrays come from the default allocator.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>

#include <climits>
#endif

namespace lossless {

template <typename T>
struct LargePages {
    using value_type = T;
    static constexpr std::size_t mapped_bytes = std::size_t{4} << 20;

    LargePages() = default;
    template <typename U>
    LargePages(const LargePages<U>&) noexcept {}  // converts: containers rebind it

    T* allocate(std::size_t count) {
#ifdef __linux__
        if (count > mapped_bytes / sizeof(T)) {
            void* p = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            ::madvise(p, count * sizeof(T), MADV_HUGEPAGE);
#endif
            return static_cast<T*>(p);
        }
#endif
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* p, std::size_t count) noexcept {
#ifdef __linux__
        if (count > mapped_bytes / sizeof(T)) {
            ::munmap(p, count * sizeof(T));
            return;
        }
#endif
        std::allocator<T>().deallocate(p, count);
    }

    friend bool operator==(const LargePages&, const LargePages&) { return true; }
};

// Keeps the memory a run frees for the rest of the run: a run builds and drops tables the
// size of the problem one after another, and memory returned to the system and asked
// for again costs its pages' faults and zeroing anew (a tenth of the time at a million
// schemes). For a program's main, before it allocates.
inline void keep_freed_memory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

// A vector whose storage, once large, lies on huge pages.
template <typename T>
using LargeVector = std::vector<T, LargePages<T>>;

}  // namespace lossless
