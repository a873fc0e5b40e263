#pragma once

namespace korvo::test
{
// Makes thread starts fail, on every thread, for as long as it lives: of the threads started
// meanwhile, the first `allowed` start and every later one fails with EAGAIN (std::thread then
// throws std::system_error), as when the system's thread limit is reached.
//
// The sanitizers start threads through their own hook, so there nothing is refused and tests
// check supported() first.
class InjectedThreadStartFailure
{
public:
    explicit InjectedThreadStartFailure (int allowed) noexcept;
    ~InjectedThreadStartFailure() noexcept;

    InjectedThreadStartFailure (const InjectedThreadStartFailure&) = delete;
    InjectedThreadStartFailure& operator= (const InjectedThreadStartFailure&) = delete;

    // Thread starts refused so far.
    int refusals() const noexcept;

    static bool supported() noexcept;
};
} // namespace korvo::test
