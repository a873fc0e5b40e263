#pragma once

#include <juce_core/juce_core.h>

// A text field of a model record. The handle is replaced whole: a reader on another thread gets
// the old or the new text, never a mixture, and never a reference that the writer has already
// released. The guard is held only for a reference-count change, so no text is freed or
// allocated under it; the audio thread should still not read texts.
class AtomicText
{
public:
    AtomicText() = default;
    AtomicText (const juce::String& initial);
    AtomicText (const char* initial);
    AtomicText (const AtomicText& other);
    AtomicText& operator= (const AtomicText& other);
    AtomicText& operator= (const juce::String& newText);
    AtomicText& operator= (const char* newText);

    juce::String get() const;
    void set (const juce::String& newText);

    operator juce::String() const { return get(); }

private:
    mutable juce::SpinLock guard;
    juce::String text;
};

bool operator== (const AtomicText& a, const AtomicText& b);
inline bool operator!= (const AtomicText& a, const AtomicText& b) { return ! (a == b); }
