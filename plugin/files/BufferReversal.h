#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Makes destination a reversed copy of source, channel by channel. False when owner (may be
// null) is asked to exit before the work is done: the destination is then partly reversed and
// must be discarded. An empty source gives an empty destination of its shape, even while exiting.
bool reverseAudioBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, juce::Thread* owner);
