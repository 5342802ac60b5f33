#include "heappeak.h"

#include <atomic>
#include <cstddef>

namespace {
// The bytes held by the process, as counted since the counting began, and the highest level since
// the last reset. Relaxed atomics: only the measuring thread reads them, and only in between.
std::atomic<qint64> g_level{0};
std::atomic<qint64> g_peak{0};
std::atomic<bool> g_measuring{false};

void added(qint64 bytes)
{
    const qint64 level = g_level.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (g_measuring.load(std::memory_order_relaxed) && level > g_peak.load(std::memory_order_relaxed))
        g_peak.store(level, std::memory_order_relaxed);
}

void removed(qint64 bytes)
{
    g_level.fetch_sub(bytes, std::memory_order_relaxed);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                              void (*freeHook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *p);
}

namespace {
void mallocHook(const volatile void *, size_t size)
{
    added(qint64(size));
}
void freeHook(const volatile void *p)
{
    removed(qint64(__sanitizer_get_allocated_size(p)));
}
bool installHooks()
{
    // Blocks allocated before the hooks are not counted on their way out either: the level may go
    // below zero, which a measurement relative to its start does not mind.
    return __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook) != 0;
}
} // namespace

#else

#include <malloc.h>

#include <cerrno>

// The C library's allocator under its own names (glibc), wrapped so that every block is counted.
extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *p);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        added(qint64(malloc_usable_size(p)));
    return p;
}

void free(void *p)
{
    if (!p)
        return;
    removed(qint64(malloc_usable_size(p)));
    __libc_free(p);
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p)
        added(qint64(malloc_usable_size(p)));
    return p;
}

void *realloc(void *p, size_t size)
{
    const qint64 before = p ? qint64(malloc_usable_size(p)) : 0;
    void *q = __libc_realloc(p, size);
    if (q) {
        removed(before);
        added(qint64(malloc_usable_size(q)));
    } else if (size == 0 && p) {
        removed(before); // freed
    }
    return q;
}

void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (p)
        added(qint64(malloc_usable_size(p)));
    return p;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
} // extern "C"

namespace {
bool installHooks()
{
    return true;
}
} // namespace

#endif

namespace {
qint64 g_start = 0;
} // namespace

HeapPeak::HeapPeak()
{
    static const bool installed = installHooks();
    Q_UNUSED(installed)
    g_start = g_level.load(std::memory_order_relaxed);
    g_peak.store(g_start, std::memory_order_relaxed);
    g_measuring.store(true, std::memory_order_relaxed);
}

HeapPeak::~HeapPeak()
{
    g_measuring.store(false, std::memory_order_relaxed);
}

qint64 HeapPeak::peakBytes() const
{
    return g_peak.load(std::memory_order_relaxed) - g_start;
}

qint64 HeapPeak::heldBytes() const
{
    return g_level.load(std::memory_order_relaxed) - g_start;
}
