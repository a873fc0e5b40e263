#pragma once

// When the plug-in was built, in the compiler's form: the date as "Mmm dd yyyy" (day padded with
// a space), the time as "hh:mm:ss". The texts live in a translation unit of their own so that
// refreshing them recompiles one tiny file.
struct BuildStamp
{
    static const char* date() noexcept;
    static const char* time() noexcept;
};
