// Memory: LocalAlloc and LocalFree. Every block is followed by guard bytes of a pattern
// that is not zero, as a checking heap lays them out: a reader that runs past the end of what it
// asked for meets them instead of the zeros that fresh memory often holds, and a block whose
// guard was written over is reported when it is freed.
//
// Small blocks, the commonest kind (a device's hardware IDs, a line of text), are kept by the
// thread that freed them for its next request of the same size class, so that a loop that takes
// and gives back a block each round does not go to the C heap each time. A kept block is
// unusable to a memory checker until it is handed out again.
#include <windows.h>

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Requests above this are refused, as a machine without that much memory would.
constexpr SIZE_T kLargestAllocation = SIZE_T(1) << 30;

// Before the block: its size and its room, padded so that the block stays aligned as malloc's are.
constexpr SIZE_T kHeader = 16;
constexpr SIZE_T kGuard = 16;
constexpr uint64_t kGuardWord = 0xFDFDFDFDFDFDFDFDull;
static_assert(kGuard == 2 * sizeof(uint64_t));

struct Header {
    SIZE_T bytes;  // asked for
    SIZE_T room;   // what the block holds, its guard not included
};
static_assert(sizeof(Header) == kHeader);

// Small blocks come in classes of room 32, 64, ... 256 bytes; each thread keeps a few of each.
constexpr SIZE_T kClassStep = 32;
constexpr SIZE_T kClasses = 8;
constexpr SIZE_T kLargestSmall = kClassStep * kClasses;
constexpr unsigned kKeptPerClass = 8;

SIZE_T class_of(SIZE_T room) {
    return (room - 1) / kClassStep;
}

// The room of the blocks of a class.
SIZE_T room_of(SIZE_T cls) {
    return (cls + 1) * kClassStep;
}

// The blocks one thread keeps, a list for each class linked through the blocks' headers. Plain
// data, so that it can still be asked after the thread's clean-up has run (by a destructor that
// runs later on the thread): it then keeps nothing.
struct KeptBlocks {
    struct List {
        unsigned char* first;
        unsigned count;
    };
    List lists[kClasses];
    bool closed;

    static unsigned char* pop(List& list) {
        unsigned char* raw = list.first;
        std::memcpy(&list.first, raw, sizeof list.first);
        --list.count;
        return raw;
    }
    // A kept block of this class's room (its raw start), or null.
    unsigned char* take(SIZE_T cls) {
        List& list = lists[cls];
        if (!list.first)
            return nullptr;
        unsigned char* raw = pop(list);
        ASAN_UNPOISON_MEMORY_REGION(raw + kHeader, room_of(cls) + kGuard);
        return raw;
    }
    // Keeps a block of this class's room; false when the class has enough.
    bool keep(unsigned char* raw, SIZE_T cls);
    void free_all() {
        for (auto& list : lists) {
            while (list.first) {
                unsigned char* raw = pop(list);
                ASAN_UNPOISON_MEMORY_REGION(raw + kHeader,
                                            room_of(static_cast<SIZE_T>(&list - lists)) + kGuard);
                std::free(raw);
            }
        }
        closed = true;
    }
};

thread_local constinit KeptBlocks t_kept{};

// Gives the thread's kept blocks back to the C heap when the thread ends.
struct KeptBlocksCleanup {
    ~KeptBlocksCleanup() { t_kept.free_all(); }
};
thread_local KeptBlocksCleanup t_cleanup;

bool KeptBlocks::keep(unsigned char* raw, SIZE_T cls) {
    List& list = lists[cls];
    if (closed || list.count == kKeptPerClass)
        return false;
    if (!list.first)
        static_cast<void>(&t_cleanup);  // the first block kept: the clean-up is due
    // The link lives in the header; the rest is closed to a memory checker.
    std::memcpy(raw, &list.first, sizeof list.first);
    ASAN_POISON_MEMORY_REGION(raw + kHeader, room_of(cls) + kGuard);
    list.first = raw;
    ++list.count;
    return true;
}

void* allocate(SIZE_T bytes, bool zero) {
    if (bytes > kLargestAllocation) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    unsigned char* raw = nullptr;
    SIZE_T room = bytes;
    if (bytes <= kLargestSmall) {
        const SIZE_T cls = class_of(bytes ? bytes : 1);
        room = room_of(cls);
        raw = t_kept.take(cls);
    }
    if (!raw)
        raw = static_cast<unsigned char*>(std::malloc(kHeader + room + kGuard));
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const Header header{bytes, room};
    std::memcpy(raw, &header, sizeof header);
    unsigned char* block = raw + kHeader;
    if (zero)
        std::memset(block, 0, bytes);
    std::memcpy(block + bytes, &kGuardWord, sizeof kGuardWord);
    std::memcpy(block + bytes + sizeof kGuardWord, &kGuardWord, sizeof kGuardWord);
    return block;
}

void release(void* memory) {
    if (!memory)
        return;
    auto* raw = static_cast<unsigned char*>(memory) - kHeader;
    Header header;
    std::memcpy(&header, raw, sizeof header);
    const unsigned char* guard = static_cast<unsigned char*>(memory) + header.bytes;
    uint64_t words[2];
    std::memcpy(words, guard, sizeof words);
    if (words[0] != kGuardWord || words[1] != kGuardWord) {
        std::fprintf(stderr, "LocalFree: a block of %zu bytes was written past its end\n",
                     static_cast<size_t>(header.bytes));
        std::abort();
    }
    if (header.room <= kLargestSmall && t_kept.keep(raw, class_of(header.room)))
        return;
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
