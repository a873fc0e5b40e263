#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

// Two threads named "Reel Frame Encode" that each compress one frame image to a JPEG file while
// the session thread compresses a third. Made by the first reel in HD quality and kept until the
// recorder ends. The caller hands out jobs, does its own work and then waits for every job before
// it reuses the images.
class ReelFrameEncoder
{
public:
    static constexpr int workerCount = 2;

    struct Job
    {
        const juce::Image* image = nullptr;
        juce::File file;
        float quality = 0.85f;
        bool succeeded = false;
        double elapsedMs = 0.0;
        juce::MemoryBlock compressed; // reused from frame to frame
    };

    ReelFrameEncoder();
    ~ReelFrameEncoder();

    // Starts job on worker index (0 or 1); the job must stay alive until wait returns.
    void begin (int worker, Job& job);
    // Waits, without a limit, for the job the worker was given.
    void wait (int worker);

    // Writes one image: false when the file does not open or the writer fails.
    static bool writeJpeg (const juce::Image& image, const juce::File& file, float quality);
    static bool writeJpeg (const juce::Image& image, const juce::File& file, float quality, juce::MemoryBlock& scratch);
    // Runs writeJpeg and times it.
    static void run (Job& job);

private:
    class Worker;
    std::array<std::unique_ptr<Worker>, workerCount> workers;
};
