/*
 * Returns the compiler's date and time for this translation unit.
 */
#include "plugin/core/diagnostics/BuildStamp.h"

const char* BuildStamp::date() noexcept { return __DATE__; }
const char* BuildStamp::time() noexcept { return __TIME__; }
