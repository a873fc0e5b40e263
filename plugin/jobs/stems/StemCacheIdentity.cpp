/*
 * Turns a model's description into the text key that ties cached stems to it.
 */
#include "plugin/jobs/stems/StemCacheIdentity.h"

StemCacheIdentity StemCacheIdentity::fromModel (const StemSeparation::StemModelInfo& info)
{
    return { info.modelId, info.identityA, info.channels, info.sampleRate };
}

juce::String StemCacheIdentity::makeKey() const
{
    // Seven characters of identityA count: abcdef0123 gives m:abcdef0:pp2:44100.
    return modelId + ":" + identityA.substring (0, 7) + ":pp" + juce::String (channels) + ":" + juce::String (sampleRate);
}
