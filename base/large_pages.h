// Storage for the large arrays of a run. Past 4 MiB an array is a mapping of its own,
// advised onto huge pages where the kernel grants them: on 4 kB pages, the page faults
// and TLB misses of a problem of a million lines cost a fifth of its time, and a
// prefetch into a table of many megabytes that misses the TLB waits for the page walk.
// Smaller arrays come from the ordinary allocators. A mapping starts zeroed and its
// pages are only touched when written.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>

#include <climits>
#endif

namespace lossless {

// Arrays above this size are mapped on their own.
inline constexpr std::size_t mapped_bytes = std::size_t{4} << 20;

// `bytes` of zeroed memory mapped on their own, on huge pages where granted; nullptr
// where there is no mapping (not Linux). Throws std::bad_alloc when the mapping fails.
inline void* map_large(std::size_t bytes) {
#ifdef __linux__
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
#else
    (void)bytes;
    return nullptr;
#endif
}

// Returns a mapping of `bytes` that map_large made.
inline void unmap_large([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef __linux__
    ::munmap(p, bytes);
#endif
}

template <typename T>
struct LargePages {
    using value_type = T;

    LargePages() = default;
    template <typename U>
    LargePages(const LargePages<U>&) noexcept {}  // converts: containers rebind it

    T* allocate(std::size_t count) {
        if (count > mapped_bytes / sizeof(T)) {
            if (void* p = map_large(count * sizeof(T))) return static_cast<T*>(p);
        }
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* p, std::size_t count) noexcept {
#ifdef __linux__
        if (count > mapped_bytes / sizeof(T)) {
            unmap_large(p, count * sizeof(T));
            return;
        }
#endif
        std::allocator<T>().deallocate(p, count);
    }

    friend bool operator==(const LargePages&, const LargePages&) { return true; }
};

// A vector whose storage, once large, lies on huge pages.
template <typename T>
using LargeVector = std::vector<T, LargePages<T>>;

// A zero-filled array of a trivial type, for a table probed at random: large, a mapping
// of its own (which writes no zeros up front); small, from calloc.
template <typename T>
class ZeroedArray {
public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t count) : size_(count), bytes_(count * sizeof(T)) {
        if (count == 0) return;
        void* p = bytes_ > mapped_bytes ? map_large(bytes_) : nullptr;
        mapped_ = p != nullptr;
        if (!mapped_) p = std::calloc(count, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
    }
    ~ZeroedArray() {
        if (data_ == nullptr) return;
        if (mapped_) {
            unmap_large(data_, bytes_);
        } else {
            std::free(data_);
        }
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        swap(other);
        return *this;
    }
    void swap(ZeroedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(bytes_, other.bytes_);
        std::swap(mapped_, other.mapped_);
    }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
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

}  // namespace lossless
