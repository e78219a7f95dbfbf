// Memory: LocalAlloc and LocalFree. Every block is followed by guard bytes of a pattern
// that is not zero, as a checking heap lays them out: a reader that runs past the end of what it
// asked for meets them instead of the zeros that fresh memory often holds, and a block whose
// guard was written over is reported when it is freed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Requests above this are refused, as a machine without that much memory would.
constexpr SIZE_T kLargestAllocation = SIZE_T(1) << 30;

// Before the block: its size, padded so that the block stays aligned as malloc's are.
constexpr SIZE_T kHeader = 16;
constexpr SIZE_T kGuard = 16;
constexpr unsigned char kGuardByte = 0xFD;

void* allocate(SIZE_T bytes, bool zero) {
    if (bytes > kLargestAllocation) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + bytes + kGuard));
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(raw, &bytes, sizeof bytes);
    unsigned char* block = raw + kHeader;
    if (zero)
        std::memset(block, 0, bytes);
    std::memset(block + bytes, kGuardByte, kGuard);
    return block;
}

void release(void* memory) {
    if (!memory)
        return;
    auto* raw = static_cast<unsigned char*>(memory) - kHeader;
    SIZE_T bytes = 0;
    std::memcpy(&bytes, raw, sizeof bytes);
    const unsigned char* guard = static_cast<unsigned char*>(memory) + bytes;
    for (SIZE_T i = 0; i < kGuard; ++i) {
        if (guard[i] != kGuardByte) {
            std::fprintf(stderr, "LocalFree: a block of %zu bytes was written past its end\n",
                         static_cast<size_t>(bytes));
            std::abort();
        }
    }
    std::free(raw);
}

}  // namespace

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return allocate(uBytes, (uFlags & LMEM_ZEROINIT) != 0);
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    release(hMem);
    return nullptr;
}
