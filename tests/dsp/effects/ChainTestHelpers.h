/*
 * Builds effect racks and prepared chains for the chain tests and names the storage that a chain
 * holds. The names come in a fixed order, separated by spaces, so tests can compare them as one
 * string.
 */
#pragma once

#include "plugin/dsp/effects/EffectsChain.h"

#include <functional>
#include <memory>
#include <string>

namespace effects_test
{
// A rack on which only one type has a slot and is enabled.
inline Model::EffectsRack rackWithOnly (EffectType type, const std::function<void (Model::EffectsRack&)>& edit = {})
{
    Model::EffectsRack rack;
    rack.shown.fill (false);
    rack.shown[(size_t) type] = true;
    rack.setEnabled (type, true);
    // Runs last, so an edit can override what was set above. An empty function counts as false and
    // is skipped.
    if (edit)
        edit (rack);
    return rack;
}

// The storage a chain holds, by name, for the storage tests' messages and checks.
inline std::string heldStorage (const EffectsChain& chain)
{
    std::string held;
    const auto add = [&held] (bool holds, const char* name) {
        if (holds)
            held += held.empty() ? name : std::string (" ") + name;
    };
    add (chain.delayUnit().hasLine(), "delay");
    add (chain.chorusUnit().hasLine(), "chorus");
    add (chain.flangerUnit().hasLine(), "flanger");
    const auto& reverb = chain.reverbUnit();
    add (reverb.hall() != nullptr, "hall");
    add (reverb.spring() != nullptr, "spring");
    add (reverb.plate() != nullptr, "plate");
    add (reverb.shimmer() != nullptr, "shimmer");
    return held;
}

inline std::unique_ptr<EffectsChain> preparedChain (const Model::EffectsRack& rack, double fs = 48000.0, int block = 512,
                                                    int channels = 2, bool playsHidden = false)
{
    auto chain = std::make_unique<EffectsChain>();
    // The flag and the rack are both in place before prepare runs, so the chain is prepared with
    // its final contents already known.
    chain->playsHiddenTypes = playsHidden;
    chain->setRack (rack);
    chain->prepare (fs, block, channels);
    return chain;
}
} // namespace effects_test
