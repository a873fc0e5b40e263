#pragma once

#include "core/ProcessorFixture.h"
#include "plugin/engine/RealtimeManager.h"

namespace korvo::test
{
// A processor prepared as a host prepares it (48 kHz, 512-sample blocks), with its engine after
// the first synchronisation, which built every processing object.
class EngineFixture : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        // A host sets the rate and block size before it prepares, and the callback reads them back.
        auto& p = makeProcessor();
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        engine = processor->getRealtimeManager();
        ASSERT_NE (engine, nullptr);
    }

    RealtimeManager* engine = nullptr;
};
} // namespace korvo::test
