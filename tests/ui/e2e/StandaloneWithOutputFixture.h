#pragma once

#include "capture-companion/PulseTestServer.h"
#include "ui/e2e/StandaloneAppFixture.h"

namespace korvo::test
{
// The real Standalone with an audio output open on a private sound server, as on a user's
// machine: without one, the no-output notice covers the info bar that these flows read.
class StandaloneWithOutputFixture : public StandaloneAppFixture
{
protected:
    using StandaloneAppFixture::StandaloneAppFixture;

    void SetUp() override
    {
        auto& server = PulseTestServer::shared();
        ASSERT_TRUE (server.start()) << server.failure();
        StandaloneAppFixture::SetUp();
    }
};
} // namespace korvo::test
