#pragma once

#include "plugin/state/effects/EffectTypeTable.h"
#include "plugin/state/effects/EffectsRack.h"

namespace korvo::test
{
// Settings under which the units that stay quiet by default do their full work.
inline void makeEveryUnitWork (Model::EffectsRack& rack)
{
    rack.EqBandGainDb = { 0.0f, 3.0f, -4.0f, 2.0f, 5.0f, -3.0f, 2.0f, 0.0f };
    rack.FreqShiftHz = 100.0f;
    rack.AirEnhancerMidAmount = rack.AirEnhancerHighAmount = 0.5f;
    rack.BitCrushAmount = 0.5f;
    rack.FormantSemitones = 5.0f;
    rack.NoiseWhite = rack.NoiseDust = rack.NoiseStatic = 0.5f;
}

// Every type the product lets sound, shown, switched on and working.
inline Model::EffectsRack everyEffectOn()
{
    Model::EffectsRack rack;
    for (EffectType type = 0; type < numEffectTypes; ++type)
    {
        rack.shown[(size_t) type] = ! isHiddenEffectType (type);
        rack.setEnabled (type, ! isHiddenEffectType (type));
    }
    makeEveryUnitWork (rack);
    return rack;
}
} // namespace korvo::test
