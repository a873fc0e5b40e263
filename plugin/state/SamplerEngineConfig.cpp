/*
 * Compares, stores and restores the sampler's fade times by looping over one table that ties a
 * property name to a config member and its upper limit. The writer, the reader and the comparison
 * share that table, so a new fade time needs a row there to take part in all three.
 */
#include "plugin/state/SamplerEngineConfig.h"

#include "plugin/state/tree/StateTreeProperties.h"

namespace
{
struct FadeField
{
    const char* name;
    // Pointer to member: it names a field without an object, and config.*f.field applies it to a
    // given config.
    AtomicValue<float> Model::SamplerEngineConfig::*field;
    float maximum;
};

using Config = Model::SamplerEngineConfig;

const FadeField fadeFields[] {
    { "chopFadeInSeconds", &Config::chopFadeInSeconds, Config::maxChopFadeInSeconds },
    { "chopFadeOutSeconds", &Config::chopFadeOutSeconds, Config::maxChopFadeOutSeconds },
    { "declickFadeSeconds", &Config::declickFadeSeconds, Config::maxDeclickFadeSeconds },
    { "loopCrossfadeSeconds", &Config::loopCrossfadeSeconds, Config::maxLoopCrossfadeSeconds },
    { "retriggerCrossfadeSeconds", &Config::retriggerCrossfadeSeconds, Config::maxRetriggerCrossfadeSeconds },
};
} // namespace

namespace Model
{
bool operator== (const SamplerEngineConfig& a, const SamplerEngineConfig& b)
{
    for (const auto& f : fadeFields)
        if ((a.*f.field).load() != (b.*f.field).load())
            return false;
    return true;
}
} // namespace Model

juce::ValueTree writeSamplerEngineConfigTree (const Model::SamplerEngineConfig& config)
{
    juce::ValueTree tree { "SamplerEngineConfigTree" };
    tree.setProperty (StateTree::version, 1, nullptr);
    for (const auto& f : fadeFields)
        tree.setProperty (f.name, static_cast<double> ((config.*f.field).load()), nullptr);
    return tree;
}

bool readSamplerEngineConfigTree (const juce::ValueTree& tree, Model::SamplerEngineConfig& config)
{
    if (! StateTree::isVersionedTree (tree, "SamplerEngineConfigTree"))
        return false;

    bool allPresent = true;
    // The read stands left of && so that it still runs after an earlier property was missing.
    for (const auto& f : fadeFields)
        allPresent = readFloatPropertyAtomic (tree, f.name, config.*f.field) && allPresent;

    // Runs over all rows, found or not: a stored chopFadeInSeconds of 0.8 ends as 0.5, and -1 ends
    // as 0. Clamping does not change the returned result.
    for (const auto& f : fadeFields)
    {
        auto& field = config.*f.field;
        field.store (juce::jlimit (0.0f, f.maximum, field.load()));
    }
    return allPresent;
}
