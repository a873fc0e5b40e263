/*
 * Turns the companion's messages into calls on sink. handle() picks the branch by message type,
 * reads the properties with fallbacks for missing values and passes plain values on; a type it
 * does not know is dropped without a call. Ring announcements and icons go through
 * handleRingReady() and iconOf(), which check the payload first.
 */
#include "plugin/capture/CaptureReplyHandler.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRingHeader.h"

#include <cstring>

namespace ids = KorvoCaptureIpc::ids;
using KorvoCaptureIpc::readWireInt;

void CaptureReplyHandler::handle (const juce::ValueTree& message)
{
    const auto type = message.getType();
    const auto text = [&message] (const juce::Identifier& id) { return message.getProperty (id).toString(); };
    const auto number = [&message] (const juce::Identifier& id) { return readWireInt (message.getProperty (id), 0); };

    if (type == ids::helloOk)
    {
        if (number (ids::protocolVersion) == KorvoCaptureIpc::protocolVersionNumber)
            sink.helloAccepted (text (ids::sessionId), number (ids::captureAuthorization), number (ids::companionProcessId));
        else
            sink.helloOfAnotherVersion();
    }
    else if (type == ids::sharedMemoryReady)
    {
        handleRingReady (message);
    }
    else if (type == ids::processList)
    {
        std::vector<CaptureProcessEntry> processes;
        processes.reserve ((size_t) message.getNumChildren());
        for (const auto& child : message)
            processes.push_back ({ child.getProperty (ids::processIdentifier).toString(), child.getProperty (ids::processDisplayName).toString(),
                                   readWireInt (child.getProperty (ids::processPid), 0), (bool) child.getProperty (ids::processIsProducingAudio, false) });
        sink.processListReceived (std::move (processes));
    }
    else if (type == ids::processIcon)
    {
        // An icon without an identifier belongs to no process and is dropped. One with unusable
        // pixels is still reported, with a null image.
        const auto identifier = text (ids::processIdentifier);
        if (identifier.isNotEmpty())
            sink.processIconReceived (identifier, iconOf (message));
    }
    else if (type == ids::captureState)
    {
        // Without a selected target, identifier and rate are passed as empty and 0, whatever the
        // message holds; the authorization is passed on either way.
        const bool selected = (bool) message.getProperty (ids::isTargetSelected, false);
        sink.captureStateReceived (selected ? text (ids::processIdentifier) : juce::String(),
                                   selected ? KorvoCaptureIpc::readWireSampleRate (message.getProperty (ids::targetSampleRate)) : 0.0,
                                   number (ids::captureAuthorization));
    }
    else if (type == ids::errorReport)
    {
        sink.errorReported (number (ids::errorCode), text (ids::errorMessage));
    }
    else if (type == ids::targetProcess)
    {
        // The fallback of -1 makes a missing pid fail the test below, while a pid of 0 passes.
        const int pid = readWireInt (message.getProperty (ids::processPid), -1);
        const auto name = text (ids::processDisplayName);
        if (pid >= 0 && name.isNotEmpty())
            sink.targetProcessReceived (text (ids::processIdentifier), name, pid);
    }
}

// An announcement with no name, no size or another role is ignored silently, while one with a
// wrong name form or size is reported as refused. A valid name is "/kvb." and 24 lowercase hex
// digits, 29 characters in all.
void CaptureReplyHandler::handleRingReady (const juce::ValueTree& message)
{
    const int role = readWireInt (message.getProperty (ids::sharedMemoryRole), -1);
    const auto name = message.getProperty (ids::sharedMemoryName).toString();
    const auto bytes = KorvoCaptureIpc::readWireInt64 (message.getProperty (ids::sharedMemoryBytes), 0);
    if (name.isEmpty() || bytes <= 0 || role != 0)
        return;
    // Only a ring of the companion's making: its name form and its size.
    const bool plausible = name.length() == 29 && name.startsWith ("/kvb.") && name.substring (5).containsOnly ("0123456789abcdef")
                           && (std::uint64_t) bytes == KorvoCaptureIpc::ringSectionBytes();
    if (plausible)
        sink.ringAnnounced (name, (std::uint64_t) bytes);
    else
        sink.ringRefused();
}

juce::Image CaptureReplyHandler::iconOf (const juce::ValueTree& message)
{
    const int width = readWireInt (message.getProperty (ids::processIconWidth), 0);
    const int height = readWireInt (message.getProperty (ids::processIconHeight), 0);
    const auto* pixels = message.getProperty (ids::processIconPixels).getBinaryData();
    const auto pixelBytes = pixels != nullptr ? pixels->getSize() : 0;
    // This must come before the copy, which reads width * height * 4 bytes from the payload: 4096
    // for an icon of 32 by 32.
    if (! KorvoCaptureIpc::iconPayloadUsable (width, height, pixelBytes))
        return {};

    // The image is not cleared, because the loop below writes each row in full.
    juce::Image image (juce::Image::ARGB, width, height, false);
    {
        // Rows are copied one by one, since a line of the image may be longer in memory than width
        // * 4. The inner scope ends the write access before the image is returned.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        const auto* source = static_cast<const juce::uint8*> (pixels->getData());
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), source + (size_t) y * (size_t) width * 4, (size_t) width * 4);
    }
    return image;
}
