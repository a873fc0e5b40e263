#pragma once

#include <string>

namespace korvo::test
{
// Value of a "--name=value" argument given to the test executable (after GoogleTest's own
// arguments are taken out); empty when absent.
std::string testOption (const std::string& name);
} // namespace korvo::test
