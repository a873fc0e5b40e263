// Makes the framework's web streams trust the test's own certificate authority, and nothing
// else, in the process that links or preloads this file. Certificates are still verified: only
// the list of trusted authorities changes, and only when the test names its file.
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdlib>

extern "C" CURL* curl_easy_init()
{
    using Init = CURL* (*) ();
    static const auto real = reinterpret_cast<Init> (dlsym (RTLD_NEXT, "curl_easy_init"));
    CURL* handle = real != nullptr ? real() : nullptr;
    if (handle == nullptr)
        return handle;
    if (const char* authority = std::getenv ("KORVO_TEST_CA_FILE"); authority != nullptr && *authority != '\0')
    {
        curl_easy_setopt (handle, CURLOPT_CAINFO, authority);
        curl_easy_setopt (handle, CURLOPT_CAPATH, nullptr);
    }
    return handle;
}
