#pragma once

#include "plugin/dsp/effects/EffectsChain.h"

#include <functional>
#include <memory>

namespace effects_test
{
// A rack on which only one type has a slot and is enabled.
inline Model::EffectsRack rackWithOnly (EffectType type, const std::function<void (Model::EffectsRack&)>& edit = {})
{
    Model::EffectsRack rack;
    rack.shown.fill (false);
    rack.shown[(size_t) type] = true;
    rack.setEnabled (type, true);
    if (edit)
        edit (rack);
    return rack;
}

inline std::unique_ptr<EffectsChain> preparedChain (const Model::EffectsRack& rack, double fs = 48000.0, int block = 512,
                                                    int channels = 2, bool playsHidden = false)
{
    auto chain = std::make_unique<EffectsChain>();
    chain->playsHiddenTypes = playsHidden;
    chain->setRack (rack);
    chain->prepare (fs, block, channels);
    return chain;
}
} // namespace effects_test
