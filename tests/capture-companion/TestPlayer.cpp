// A playing client for the capture tests: plays one float WAV on one stream, then, when given a
// second file, waits and plays it on a new stream of the same process. Given "--after FILE"
// first, its stream plays silence until that file exists, so that a test can start listening
// before the sound starts however slowly the machine runs.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// The float WAV files of the tests: 'data' chunk of 32-bit float stereo samples.
bool readFloatWav (const char* path, std::vector<float>& samples)
{
    FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
        bytes.insert (bytes.end(), buffer, buffer + n);
    std::fclose (f);
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const unsigned size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | (unsigned) bytes[at + 7] << 24;
        if (std::memcmp (&bytes[at], "data", 4) == 0 && at + 8 + size <= bytes.size())
        {
            samples.resize (size / 4);
            std::memcpy (samples.data(), &bytes[at + 8], samples.size() * 4);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

bool play (const char* path, const char* name, const char* startFile = nullptr)
{
    std::vector<float> samples;
    if (! readFloatWav (path, samples))
        return false;
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 48000, 2 };
    pa_buffer_attr attr {};
    attr.maxlength = (unsigned) -1;
    // Two seconds queued (of eight-byte frames): a player that a busy machine leaves waiting
    // for its turn does not run dry, and the sound it plays has no gaps the server filled.
    attr.tlength = 48000 * 8 * 2;
    attr.prebuf = attr.minreq = attr.fragsize = (unsigned) -1;
    int error = 0;
    pa_simple* s = pa_simple_new (nullptr, name, PA_STREAM_PLAYBACK, "korvo_test", path, &spec, nullptr, &attr, &error);
    if (s == nullptr)
        return false;
    if (startFile != nullptr)
    {
        // Twenty-millisecond blocks at the stream's own pace, for at most a minute.
        const std::vector<float> silence (48000 / 50 * 2, 0.0f);
        for (int block = 0; block < 50 * 60 && ::access (startFile, F_OK) != 0; ++block)
            if (pa_simple_write (s, silence.data(), silence.size() * 4, &error) != 0)
            {
                pa_simple_free (s);
                return false;
            }
    }
    const bool ok = pa_simple_write (s, samples.data(), samples.size() * 4, &error) == 0 && pa_simple_drain (s, &error) == 0;
    pa_simple_free (s);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    const char* startFile = nullptr;
    if (argc >= 3 && std::strcmp (argv[1], "--after") == 0)
    {
        startFile = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3)
        return 2;
    if (! play (argv[2], argv[1], startFile))
        return 1;
    if (argc >= 5)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (std::atoi (argv[3])));
        if (! play (argv[4], argv[1]))
            return 1;
    }
    return 0;
}
