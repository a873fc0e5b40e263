#include "support/AudioThreadGuard.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

struct korvo::test::AudioThreadGuard::Counters
{
    bool armed = false;
    std::int64_t allocations = 0;
    std::int64_t deallocations = 0;
    std::int64_t locks = 0;
};

namespace
{
// Trivially constructed so that it is usable from operator new during start-up.
thread_local korvo::test::AudioThreadGuard::Counters counters;

void noteAllocation() noexcept
{
    if (counters.armed)
        ++counters.allocations;
}

void noteDeallocation (void* p) noexcept
{
    if (p != nullptr && counters.armed)
        ++counters.deallocations;
}

#if ! KORVO_THREAD_SANITIZER
void noteLock() noexcept
{
    if (counters.armed)
        ++counters.locks;
}
#endif

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    noteDeallocation (p);
    std::free (p);
}
} // namespace

namespace korvo::test
{
AudioThreadGuard::AudioThreadGuard() noexcept
    : owner (&counters), wasArmed (counters.armed)
{
    reset();
    owner->armed = true;
}

AudioThreadGuard::~AudioThreadGuard() noexcept { owner->armed = wasArmed; }

std::int64_t AudioThreadGuard::allocations() const noexcept { return owner->allocations; }
std::int64_t AudioThreadGuard::deallocations() const noexcept { return owner->deallocations; }
std::int64_t AudioThreadGuard::locks() const noexcept { return owner->locks; }

void AudioThreadGuard::reset() noexcept
{
    owner->allocations = 0;
    owner->deallocations = 0;
    owner->locks = 0;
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

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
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
    noteLock();
    return realTryLock (m);
}
}
#endif
