/*
 * A text guarded by a spin lock that is held only while the handle is copied or swapped. Copying,
 * assigning and comparing all go through get and set, so no caller touches the text of a live
 * object unguarded.
 */
#include "plugin/state/AtomicText.h"

AtomicText::AtomicText (const juce::String& initial) : text (initial) {}

AtomicText::AtomicText (const char* initial) : text (initial) {}

AtomicText::AtomicText (const AtomicText& other) : text (other.get()) {}

AtomicText& AtomicText::operator= (const AtomicText& other)
{
    if (this != &other)
        set (other.get());
    return *this;
}

AtomicText& AtomicText::operator= (const juce::String& newText)
{
    set (newText);
    return *this;
}

AtomicText& AtomicText::operator= (const char* newText)
{
    set (juce::String (newText));
    return *this;
}

juce::String AtomicText::get() const
{
    const juce::SpinLock::ScopedLockType lock (guard);
    return text;
}

void AtomicText::set (const juce::String& newText)
{
    // Copied before locking, so the swap is the only work under the guard.
    auto replacement = newText;
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        std::swap (text, replacement);
    }
    // The old text's reference goes here, outside the guard.
}

bool operator== (const AtomicText& a, const AtomicText& b)
{
    // The guards are taken one after the other, never together, so opposite comparisons cannot
    // deadlock.
    return a.get() == b.get();
}
