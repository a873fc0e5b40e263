#pragma once

#include <array>
#include <functional>

// Triggers and releases that the engine's task ring refused, kept in order and sent again on the
// next poll. When the queue is full the oldest waiting trigger makes room, so a release is given
// up only when nothing but releases wait and a held note does not stick because the ring was busy.
// Message thread only; a fixed array, no allocation after construction.
class PlayRequestQueue
{
public:
    static constexpr int capacity = 32;

    enum class Kind
    {
        triggerChop,
        triggerSavedChop,
        releaseChop,
        releaseSavedChop
    };

    struct Request
    {
        Kind kind = Kind::triggerChop;
        int track = -1;
        int index = -1;
    };

    // Hands one request to the engine; false when the ring refused it.
    using Sender = std::function<bool (const Request&)>;

    explicit PlayRequestQueue (Sender sendToEngine) : send (std::move (sendToEngine)) {}

    // Sends at once unless earlier requests still wait; otherwise queues behind them.
    void submit (const Request&);
    // Sends what waits, in order, up to the first refusal.
    void retry();

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const Request& at (int i) const noexcept { return items[(size_t) ((head + i) % capacity)]; }

    static bool isRelease (Kind kind) noexcept { return kind == Kind::releaseChop || kind == Kind::releaseSavedChop; }

private:
    void push (const Request&);
    void removeAt (int i);

    Sender send;
    std::array<Request, capacity> items {};
    int head = 0, count = 0;
};
