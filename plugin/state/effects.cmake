korvo_add_sources(KorvoSampler
    EffectTypeTable.cpp
    EffectsRack.cpp)
