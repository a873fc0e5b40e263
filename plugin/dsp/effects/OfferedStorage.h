#pragma once

#include "plugin/dsp/effects/StorageSlot.h"

#include <atomic>
#include <memory>

// One unit's on-demand storage, made for a shape (the unit's channel count, sample rate or
// length) by a fit function that sizes and clears it. An offer made for a shape that a prepare
// has since replaced is never taken up: it waits in staleOffer until the next reshape frees it,
// since the processing thread frees nothing.
template <typename Storage, typename Shape>
class OfferedStorage final : public StorageSlot
{
public:
    using Fit = void (*) (Storage&, const Shape&);

    explicit OfferedStorage (Fit fitToShape, Shape initialShape = {}) : fit (fitToShape), shape (initialShape)
    {
        static_assert (std::atomic<Shape>::is_always_lock_free);
    }
    ~OfferedStorage() override { delete offered.exchange (nullptr); }
    OfferedStorage (const OfferedStorage&) = delete;
    OfferedStorage& operator= (const OfferedStorage&) = delete;

    // Not beside the processing thread: held storage is refitted to the new shape, offers dropped.
    void reshape (const Shape& newShape)
    {
        shape.store (newShape);
        staleOffer.reset();
        delete offered.exchange (nullptr);
        if (held != nullptr)
        {
            fit (held->storage, newShape);
            held->shape = newShape;
        }
    }

    bool make() override
    {
        if (held != nullptr)
            return false;
        held = build (shape.load());
        heldFlag.store (true, std::memory_order_release);
        return true;
    }

    void offer() override
    {
        if (isHeld() || offered.load() != nullptr)
            return;
        const auto madeFor = shape.load();
        auto made = build (madeFor);
        Made* none = nullptr;
        if (! offered.compare_exchange_strong (none, made.get()))
            return;
        made.release();
        // A reshape between reading the shape and the offer: take the offer back if it is still there.
        if (! (shape.load() == madeFor))
            delete offered.exchange (nullptr);
    }

    bool take() noexcept override
    {
        if (held != nullptr)
            return true;
        std::unique_ptr<Made> taken (offered.exchange (nullptr));
        if (taken == nullptr)
            return false;
        if (! (taken->shape == shape.load()))
        {
            // At most one offer of an earlier shape gets here between two reshapes (offer takes
            // back what it finds stale), and a reshape frees it.
            staleOffer = std::move (taken);
            return false;
        }
        held = std::move (taken);
        heldFlag.store (true, std::memory_order_release);
        return true;
    }

    bool isHeld() const noexcept override { return heldFlag.load (std::memory_order_acquire); }

    // The processing thread's view: the storage, or null until it is made or taken up.
    Storage* get() const noexcept { return held != nullptr ? &held->storage : nullptr; }

private:
    struct Made
    {
        Shape shape {};
        Storage storage;
    };

    std::unique_ptr<Made> build (const Shape& madeFor) const
    {
        auto made = std::make_unique<Made>();
        made->shape = madeFor;
        fit (made->storage, madeFor);
        return made;
    }

    Fit fit;
    std::unique_ptr<Made> held;
    std::atomic<Made*> offered { nullptr };
    std::unique_ptr<Made> staleOffer;
    std::atomic<bool> heldFlag { false };
    std::atomic<Shape> shape;
};
