#include "PulseTestServer.h"

#include <gtest/gtest.h>

namespace
{
// The shared server stops when the test executable's tests have run.
class SharedServerEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { korvo::test::PulseTestServer::shared().stop(); }
};

const auto* registered = ::testing::AddGlobalTestEnvironment (new SharedServerEnvironment());
} // namespace
