/*
 * Replaces the process's allocation, mutex, file-opening, thread-joining and sleeping functions
 * with versions that tally a call and then forward it to the real one. Each hook goes through
 * note, which charges the call to the calling thread's own counters if a guard has armed them, or
 * to one shared atomic set if the thread's name matches the watched prefix. A guard arms its
 * thread on construction, restores the earlier state on destruction, and in between reports the
 * sum of both sets. Which hooks exist depends on the sanitizer in use, so operator new and delete
 * count for themselves just where malloc is not hooked.
 */
#include "support/AudioThreadGuard.h"
#include "support/InjectedAllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <new>
#include <pthread.h>
#include <sys/prctl.h>

struct korvo::test::AudioThreadGuard::Counters
{
    // Gates the six tallies below: while it is false, a call on this thread leaves them untouched.
    bool armed = false;
    std::int64_t allocations = 0;
    std::int64_t deallocations = 0;
    std::int64_t locks = 0;
    std::int64_t fileOpens = 0;
    std::int64_t threadJoins = 0;
    std::int64_t sleeps = 0;
};

namespace
{
// Trivially constructed so that it is usable from operator new during start-up.
thread_local korvo::test::AudioThreadGuard::Counters counters;

// The watched threads' counts, and which threads they are: a thread looks at its own name once
// per watch (prctl reads it without allocating).
struct WatchedCounters
{
    // Atomic because several watched threads may add to them at once while the guard's thread
    // reads them.
    std::atomic<std::int64_t> allocations { 0 }, deallocations { 0 }, locks { 0 }, fileOpens { 0 }, threadJoins { 0 },
        sleeps { 0 };
};
WatchedCounters watched;
// Null means that no watch is running. Only the pointer is kept, so the string must outlive the
// guard that was given it. There is one slot for the whole process, so guards with names must not
// overlap: whichever is destroyed first ends the watch for both.
std::atomic<const char*> watchedName { nullptr };
// Goes up by one with each watch, which makes every thread's cached answer stale. The first watch
// is number 1, so a thread whose watchSeen is still 0 is sure to look at its name.
std::atomic<unsigned> watchNumber { 0 };
thread_local unsigned watchSeen = 0;
thread_local bool threadWatched = false;

// Runs inside malloc and the lock hooks, so it must neither allocate nor lock, or it would
// re-enter them. The answer is cached per watch: a thread that renames itself after its first
// hooked call keeps the old answer until the next watch begins.
bool isWatchedThread() noexcept
{
    const auto* name = watchedName.load (std::memory_order_acquire);
    if (name == nullptr)
        return false;
    const auto number = watchNumber.load (std::memory_order_acquire);
    if (watchSeen != number)
    {
        // Linux thread names take at most 16 bytes with their terminator, so the zeroed buffer
        // always ends in a null. Comparing only the prefix's length lets "Korvo watched" match
        // "Korvo watched 1".
        char own[17] = {};
        threadWatched = prctl (PR_GET_NAME, own, 0, 0, 0) == 0 && std::strncmp (own, name, std::strlen (name)) == 0;
        watchSeen = number;
    }
    return threadWatched;
}

// Charges a call to one set at most. An armed thread uses its own counters even if its name
// matches the watch, so the guard's sum never holds the same call twice. The member pointers must
// name the same kind of event in both structs.
void note (std::int64_t korvo::test::AudioThreadGuard::Counters::*counter,
           std::atomic<std::int64_t> WatchedCounters::*watchedCounter) noexcept
{
    if (counters.armed)
        ++(counters.*counter);
    else if (isWatchedThread())
        (watched.*watchedCounter).fetch_add (1, std::memory_order_relaxed);
}

using Counters = korvo::test::AudioThreadGuard::Counters;

void noteAllocation() noexcept
{
    note (&Counters::allocations, &WatchedCounters::allocations);
}

// Freeing null does nothing, so it is not counted as a deallocation.
void noteDeallocation (void* p) noexcept
{
    if (p != nullptr)
        note (&Counters::deallocations, &WatchedCounters::deallocations);
}

#if ! KORVO_THREAD_SANITIZER
void noteLock() noexcept
{
    note (&Counters::locks, &WatchedCounters::locks);
}
#endif

// Outside the sanitizer builds the C allocator itself is hooked (below), which sees the
// framework's own malloc-based buffers too; operator new then counts through it. The sanitizers
// own malloc, so there operator new counts for itself.
#if KORVO_SANITIZED_BUILD
constexpr bool cAllocatorHooked = false;
#else
constexpr bool cAllocatorHooked = true;
#endif

// With the C allocator hooked, counting here as well would record one new expression as two
// allocations, since allocateOrThrow goes on to call malloc.
void noteNewAllocation() noexcept
{
    if (! cAllocatorHooked)
        noteAllocation();
}

void noteDeleteDeallocation (void* p) noexcept
{
    if (! cAllocatorHooked)
        noteDeallocation (p);
}

using korvo::test::InjectedAllocationFailure;

// Where malloc is hooked, an injected refusal arrives as a null from malloc and ends in the throw
// at the bottom; elsewhere the refusal has to be asked for here. A size of zero becomes one byte,
// so null can only mean failure.
void* allocateOrThrow (std::size_t size)
{
    noteNewAllocation();
    if (! cAllocatorHooked && InjectedAllocationFailure::refuses (size))
        throw std::bad_alloc();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteNewAllocation();
    if (! cAllocatorHooked && InjectedAllocationFailure::refuses (size))
        throw std::bad_alloc();
    auto align = static_cast<std::size_t> (alignment);
    // posix_memalign rejects alignments smaller than a pointer, so on a 64-bit system a request
    // for 4 is raised to 8.
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

// Serves every form of operator delete, aligned ones included, because memory from posix_memalign
// is given back with plain free.
void release (void* p) noexcept
{
    noteDeleteDeallocation (p);
    std::free (p);
}
} // namespace

namespace korvo::test
{
// wasArmed is read before arming, so a guard nested in another on the same thread leaves that
// thread armed when it goes. Both share one set of counters, and the inner guard's reset clears
// what the outer one had counted.
AudioThreadGuard::AudioThreadGuard() noexcept
    : owner (&counters), wasArmed (counters.armed)
{
    reset();
    owner->armed = true;
}

AudioThreadGuard::AudioThreadGuard (const char* alsoThreadsNamed) noexcept : AudioThreadGuard()
{
    watchesThreads = alsoThreadsNamed != nullptr;
    if (! watchesThreads)
        return;
    // The number must change before the name is published. A thread that reads the new name with
    // acquire then also sees the new number, and so cannot reuse its answer from an earlier watch.
    watchNumber.fetch_add (1, std::memory_order_acq_rel);
    watchedName.store (alsoThreadsNamed, std::memory_order_release);
}

AudioThreadGuard::~AudioThreadGuard() noexcept
{
    // Goes through owner, which points at a thread_local of the constructing thread, so the guard
    // must not outlive that thread.
    owner->armed = wasArmed;
    if (watchesThreads)
        watchedName.store (nullptr, std::memory_order_release);
}

namespace
{
// Relaxed reads give no ordering, so an exact total needs the caller to have synchronised with the
// watched threads first.
std::int64_t watchedCount (bool watches, const std::atomic<std::int64_t>& count) noexcept
{
    return watches ? count.load (std::memory_order_relaxed) : 0;
}
} // namespace

std::int64_t AudioThreadGuard::allocations() const noexcept { return owner->allocations + watchedCount (watchesThreads, watched.allocations); }
std::int64_t AudioThreadGuard::deallocations() const noexcept { return owner->deallocations + watchedCount (watchesThreads, watched.deallocations); }
std::int64_t AudioThreadGuard::locks() const noexcept { return owner->locks + watchedCount (watchesThreads, watched.locks); }
std::int64_t AudioThreadGuard::fileOpens() const noexcept { return owner->fileOpens + watchedCount (watchesThreads, watched.fileOpens); }
std::int64_t AudioThreadGuard::threadJoins() const noexcept { return owner->threadJoins + watchedCount (watchesThreads, watched.threadJoins); }
std::int64_t AudioThreadGuard::sleeps() const noexcept { return owner->sleeps + watchedCount (watchesThreads, watched.sleeps); }

// Must follow the same condition as the hooks for open, pthread_join and the sleeps, so that tests
// skip where those counters would stay at zero.
bool AudioThreadGuard::blockingCallsCounted() noexcept
{
#if KORVO_SANITIZED_BUILD
    return false;
#else
    return true;
#endif
}

// The stores are separate, so a watched thread still at work can add to one counter while the
// others are being cleared. Let the watched threads come to rest first.
void AudioThreadGuard::reset() noexcept
{
    owner->allocations = 0;
    owner->deallocations = 0;
    owner->locks = 0;
    owner->fileOpens = 0;
    owner->threadJoins = 0;
    owner->sleeps = 0;
    if (watchesThreads)
        for (auto* count : { &watched.allocations, &watched.deallocations, &watched.locks, &watched.fileOpens,
                             &watched.threadJoins, &watched.sleeps })
            count->store (0, std::memory_order_relaxed);
}

bool AudioThreadGuard::locksCounted() noexcept
{
#if KORVO_THREAD_SANITIZER
    return false;
#else
    return true;
#endif
}
} // namespace korvo::test

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

// Null from malloc goes straight back to the caller here instead of turning into an exception.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNewAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNewAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }

#if ! KORVO_THREAD_SANITIZER
// The hooks forward to glibc's own functions, found once before main runs.
namespace
{
using MutexFunction = int (*) (pthread_mutex_t*);

MutexFunction realFunction (const char* name) noexcept
{
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}

MutexFunction realLock = nullptr;
MutexFunction realTryLock = nullptr;

// Priority 101 is the earliest open to programs, so this runs ahead of ordinary static
// constructors. A lock taken even sooner finds the pointer null, and the hook then resolves it
// itself.
__attribute__ ((constructor (101))) void resolveMutexFunctions()
{
    realLock = realFunction ("pthread_mutex_lock");
    realTryLock = realFunction ("pthread_mutex_trylock");
}
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (realLock == nullptr)
        resolveMutexFunctions();
    noteLock();
    return realLock (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (realTryLock == nullptr)
        resolveMutexFunctions();
    // Counted whether or not the lock is obtained, so a failed attempt shows up as well.
    noteLock();
    return realTryLock (m);
}
}
#endif

#if ! KORVO_SANITIZED_BUILD
// glibc exports its allocator under these names, so the hooks forward without dlsym (which
// may itself allocate).
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// Counts before asking for a refusal, so a request that is refused still appears in the tally.
void* malloc (std::size_t size)
{
    noteAllocation();
    if (InjectedAllocationFailure::refuses (size))
        return nullptr;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    if (InjectedAllocationFailure::refuses (count * size))
        return nullptr;
    return __libc_calloc (count, size);
}

// Counts as one allocation and no deallocation, even if the block moves. A refusal returns before
// p is touched, so the caller still owns the old block.
void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    if (InjectedAllocationFailure::refuses (size))
        return nullptr;
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (InjectedAllocationFailure::refuses (size))
        return nullptr;
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (InjectedAllocationFailure::refuses (size))
        return nullptr;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // A power of two shares no bits with the number below it: 16 & 15 is 0 and passes, while 24 &
    // 23 is 16 and is rejected. This comes before the count, so an invalid call is not tallied.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    noteAllocation();
    if (InjectedAllocationFailure::refuses (size))
        return 12; // ENOMEM
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p)
{
    noteDeallocation (p);
    __libc_free (p);
}
}
#endif

#if ! KORVO_SANITIZED_BUILD
// Opening a file, joining a thread and sleeping all block; the hooks forward to glibc's own
// functions, found on first use.
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <time.h>

namespace
{
// The cache is the caller's own static, passed by reference, so dlsym runs only until that hook's
// pointer has been found.
template <typename Function>
Function nextFunction (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}


// If the flags share no bit with O_CREAT or O_TMPFILE, the variadic list is left unread, since
// reading an argument nobody passed is undefined, and 0 is forwarded.
mode_t modeArgument (int flags, va_list arguments) noexcept
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t> (va_arg (arguments, int)) : 0;
}

int openCounted (int (*&real) (const char*, int, ...), const char* name, const char* path, int flags, mode_t mode) noexcept
{
    // Counted before forwarding, so an open that fails counts too.
    note (&Counters::fileOpens, &WatchedCounters::fileOpens);
    return nextFunction (real, name) (path, flags, mode);
}
} // namespace

extern "C"
{
int open (const char* path, int flags, ...)
{
    static int (*real) (const char*, int, ...) = nullptr;
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeArgument (flags, arguments);
    va_end (arguments);
    return openCounted (real, "open", path, flags, mode);
}

int open64 (const char* path, int flags, ...)
{
    static int (*real) (const char*, int, ...) = nullptr;
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeArgument (flags, arguments);
    va_end (arguments);
    return openCounted (real, "open64", path, flags, mode);
}

int openat (int directory, const char* path, int flags, ...)
{
    static int (*real) (int, const char*, int, ...) = nullptr;
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeArgument (flags, arguments);
    va_end (arguments);
    note (&Counters::fileOpens, &WatchedCounters::fileOpens);
    return nextFunction (real, "openat") (directory, path, flags, mode);
}

FILE* fopen (const char* path, const char* mode)
{
    static FILE* (*real) (const char*, const char*) = nullptr;
    note (&Counters::fileOpens, &WatchedCounters::fileOpens);
    return nextFunction (real, "fopen") (path, mode);
}

int pthread_join (pthread_t thread, void** result)
{
    static int (*real) (pthread_t, void**) = nullptr;
    note (&Counters::threadJoins, &WatchedCounters::threadJoins);
    return nextFunction (real, "pthread_join") (thread, result);
}

int nanosleep (const struct timespec* duration, struct timespec* remaining)
{
    static int (*real) (const struct timespec*, struct timespec*) = nullptr;
    note (&Counters::sleeps, &WatchedCounters::sleeps);
    return nextFunction (real, "nanosleep") (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
{
    static int (*real) (clockid_t, int, const struct timespec*, struct timespec*) = nullptr;
    note (&Counters::sleeps, &WatchedCounters::sleeps);
    return nextFunction (real, "clock_nanosleep") (clock, flags, duration, remaining);
}
}
#endif
