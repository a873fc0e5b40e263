#include "plugin/ui/editor/web/CancellableWebStream.h"


juce::WebInputStream* CancellableWebStream::open (const juce::URL& address, bool post, int timeoutMs)
{
    const juce::ScopedLock guard (lock);
    if (juce::Thread::currentThreadShouldExit())
        return nullptr;
    stream = std::make_unique<juce::WebInputStream> (address, post);
    stream->withNumRedirectsToFollow (0);
    stream->withConnectionTimeout (timeoutMs);
    return stream.get();
}

void CancellableWebStream::cancel()
{
    const juce::ScopedLock guard (lock);
    if (stream != nullptr)
        stream->cancel();
}

namespace WebFetch
{
bool isHttps (const juce::URL& address)
{
    return address.getScheme().equalsIgnoreCase ("https") && address.getDomain().isNotEmpty();
}

std::optional<juce::MemoryBlock> readBody (juce::WebInputStream& stream, const WebFetchLimits& limits, juce::uint32 startedMs)
{
    constexpr int blockSize = 8192;
    const auto announced = stream.getTotalLength();
    if (announced > limits.maxBytes)
        return std::nullopt;

    juce::MemoryOutputStream body (256);
    juce::HeapBlock<char> block (blockSize);
    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit() || stream.isError())
            return std::nullopt;
        if (juce::Time::getMillisecondCounter() - startedMs > (juce::uint32) limits.timeoutMs)
            return std::nullopt;
        if (stream.isExhausted())
            break;
        const auto got = stream.read (block.get(), blockSize);
        if (got <= 0)
            break;
        if ((juce::int64) body.getDataSize() + got > limits.maxBytes)
            return std::nullopt;
        body.write (block.get(), (size_t) got);
    }
    // A cancel closes the connection: what was read so far is not the whole body.
    if (juce::Thread::currentThreadShouldExit() || stream.isError())
        return std::nullopt;
    return body.getMemoryBlock();
}

juce::Image decodePicture (const juce::MemoryBlock& data, juce::String& failure)
{
    if (data.getSize() < 5)
    {
        failure = "Failed to read data from stream.";
        return {};
    }
    auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    if (! image.isValid())
        failure = "Failed to load image from data.";
    return image;
}
} // namespace WebFetch
