#pragma once

// Storage a unit makes only for a rack that plays through it, and keeps once made. make runs
// where allocating is allowed and not beside the processing thread; offer on any thread beside
// it, leaving what it made in a slot; take on the processing thread, which takes up what is
// offered without allocating, freeing or waiting.
class StorageSlot
{
public:
    virtual ~StorageSlot() = default;

    // True when it made the storage now (none was held).
    virtual bool make() = 0;
    // Nothing when the storage is held or an offer waits in the slot.
    virtual void offer() = 0;
    // True when the storage is held, taken up now or before.
    virtual bool take() noexcept = 0;
    virtual bool isHeld() const noexcept = 0;
};
