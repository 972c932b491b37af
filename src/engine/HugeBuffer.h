#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// A fixed-size array of trivially copyable T for the sweeps' per-site words, kept where the
// kernel can back it with transparent huge pages: 2 MiB aligned and marked MADV_HUGEPAGE, so
// that a random access costs one TLB entry per 2 MiB rather than per 4 KiB. Where huge pages
// are not offered (or off Linux) it is ordinary memory. Throws std::bad_alloc when the memory
// cannot be had.
template <typename T>
class HugeBuffer {
public:
    static constexpr std::size_t hugePage = std::size_t{2} << 20;

    HugeBuffer() = default;
    explicit HugeBuffer(std::size_t elements) : count(elements) {
        if (count == 0) {
            return;
        }
#if defined(__linux__)
        // Large arrays get their own mapping, over-allocated to start on a huge page.
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= hugePage / 2) {
            const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
            const std::size_t mapped = rounded + hugePage;
            void* base =
                ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (base == MAP_FAILED) {
                throw std::bad_alloc();
            }
            mapping = Mapping(base, Unmap{mapped});
            void* aligned = base;
            std::size_t space = mapped;
            data = static_cast<T*>(std::align(hugePage, rounded, aligned, space));
            // Refused on kernels without transparent huge pages: ordinary pages then.
            (void)::madvise(data, rounded, MADV_HUGEPAGE);
            return;
        }
#endif
        owned = std::make_unique<T[]>(count);
        data = owned.get();
    }

    // Any unsigned index: the sweeps index with their own word type.
    template <typename Index>
    T& operator[](Index i) {
        return data[static_cast<std::size_t>(i)];
    }
    template <typename Index>
    const T& operator[](Index i) const {
        return data[static_cast<std::size_t>(i)];
    }
    std::size_t size() const {
        return count;
    }
    T* begin() {
        return data;
    }
    T* end() {
        return data + count;
    }

private:
    struct Unmap {
        std::size_t bytes = 0;
        void operator()(void* base) const {
#if defined(__linux__)
            ::munmap(base, bytes);
#else
            (void)base;
#endif
        }
    };
    using Mapping = std::unique_ptr<void, Unmap>;

    std::size_t count = 0;
    T* data = nullptr;
    Mapping mapping{nullptr, Unmap{}};
    std::unique_ptr<T[]> owned;
};

// Calls part(from, to) over 0 .. count in parts of 2^22, until `cancel` (if given) is set: a
// reset of the largest grids writes gigabytes, and a stop asked meanwhile need not wait for it
// (the sweep is then left part reset, for the caller to discard).
template <typename Part>
void inParts(std::size_t count, const std::atomic<bool>* cancel, Part part) {
    constexpr std::size_t length = std::size_t{1} << 22;
    for (std::size_t from = 0; from < count; from += length) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return;
        }
        part(from, std::min(count, from + length));
    }
}
