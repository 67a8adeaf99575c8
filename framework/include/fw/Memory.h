// Memory for the framework and the plug-in. The heap (FwAlloc, FwRealloc, FwFree) is the C run-time's
// malloc, realloc and free behind one door, which the framework's containers and strings and the plug-in's
// own buffers all go through, so that statically linked code (tests) can make any of those allocations
// fail. Large blocks are for a caller that fills a block whole (many records at once), so that the cost of
// getting memory is paid once per block and filling it costs as few page faults as the platform allows;
// smaller or short-lived memory belongs on the heap. And the sanitizer build can be told which bytes of
// memory the program holds but must not read (records deleted inside a block that lives on).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Test seam: a function asked before each heap allocation and each large block, with the bytes wanted;
// false makes that allocation fail as it fails without memory. Null (the default) asks nothing. Reachable
// only by code linked together with the framework; the plug-in's dynamic library does not export it.
typedef bool (*FwAllocationFilter)(size_t nBytes);
void FwSetAllocationFilter(FwAllocationFilter pfnFilter) noexcept;

namespace fwdetail
{
extern FwAllocationFilter g_pfnAllocationFilter;
inline bool MayAllocate(size_t nBytes) noexcept
{
    return g_pfnAllocationFilter == nullptr || g_pfnAllocationFilter(nBytes);
}
} // namespace fwdetail

// malloc, realloc and free; null without memory (realloc then leaves the block as it was).
inline void* FwAlloc(size_t nBytes) noexcept
{
    return fwdetail::MayAllocate(nBytes) ? std::malloc(nBytes) : nullptr;
}
inline void* FwRealloc(void* p, size_t nBytes) noexcept
{
    return fwdetail::MayAllocate(nBytes) ? std::realloc(p, nBytes) : nullptr;
}
inline void FwFree(void* p) noexcept
{
    std::free(p);
}

// The heap above as a standard allocator, for the plug-in's std::vector buffers.
template <class T> class CFwAllocator
{
public:
    typedef T value_type;
    CFwAllocator() noexcept = default;
    template <class U> CFwAllocator(const CFwAllocator<U>&) noexcept {}
    T* allocate(size_t nCount)
    {
        if (nCount > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = FwAlloc(nCount * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { FwFree(p); }
    template <class U> bool operator==(const CFwAllocator<U>&) const noexcept { return true; }
};

// The size of every large block, the backend's: on POSIX a huge page (an aligned mapping marked for
// transparent huge pages, so that filling it takes one fault instead of one per 4 KiB page); on Windows a
// heap block of 256 KiB.
size_t FwLargeBlockSize() noexcept;

// A block of FwLargeBlockSize() bytes, aligned for any object; null when there is no memory.
void* FwAllocLargeBlock() noexcept;

// Gives back a block FwAllocLargeBlock made.
void FwFreeLargeBlock(void* pBlock) noexcept;

// In the AddressSanitizer build: nBytes from p may not be read or written until they are unpoisoned
// (a read is reported as a use after poison); elsewhere nothing. The memory stays the caller's.
#if defined(__SANITIZE_ADDRESS__)
#define FW_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FW_POISONING 1
#endif
#endif

#ifdef FW_POISONING
extern "C" void __asan_poison_memory_region(void const volatile* p, size_t nBytes);
extern "C" void __asan_unpoison_memory_region(void const volatile* p, size_t nBytes);
inline void FwPoisonMemory(const void* p, size_t nBytes) noexcept
{
    __asan_poison_memory_region(p, nBytes);
}
inline void FwUnpoisonMemory(const void* p, size_t nBytes) noexcept
{
    __asan_unpoison_memory_region(p, nBytes);
}
inline constexpr bool kFwPoisoning = true;
#else
inline void FwPoisonMemory(const void*, size_t) noexcept {}
inline void FwUnpoisonMemory(const void*, size_t) noexcept {}
inline constexpr bool kFwPoisoning = false;
#endif
