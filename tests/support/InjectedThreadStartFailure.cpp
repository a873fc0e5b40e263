/*
 * Defines pthread_create itself, so that a thread start passes through refusesStart() before it
 * reaches the real function. The constructor and destructor switch refusals on and off through
 * process-wide atomics, so only one object may live at a time.
 */
#include "support/InjectedThreadStartFailure.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
std::atomic<bool> armed { false };
std::atomic<int> allowance { 0 };
std::atomic<int> refused { 0 };

bool refusesStart() noexcept
{
    if (! armed.load())
        return false;
    if (allowance.fetch_sub (1) > 0)
        return false;
    refused.fetch_add (1);
    return true;
}
} // namespace

namespace korvo::test
{
InjectedThreadStartFailure::InjectedThreadStartFailure (int allowed) noexcept
{
    allowance.store (allowed);
    refused.store (0);
    // Armed last, so no start is judged by an earlier object's allowance.
    armed.store (true);
}

InjectedThreadStartFailure::~InjectedThreadStartFailure() noexcept { armed.store (false); }

int InjectedThreadStartFailure::refusals() const noexcept { return refused.load(); }

bool InjectedThreadStartFailure::supported() noexcept
{
#if KORVO_SANITIZED_BUILD
    return false;
#else
    return true;
#endif
}
} // namespace korvo::test

#if ! KORVO_SANITIZED_BUILD
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    // RTLD_NEXT finds the next definition after this one in the search order; calling
    // pthread_create by name here would recurse.
    static const auto real = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    if (refusesStart())
        return EAGAIN;
    return real (thread, attributes, start, argument);
}
#endif
