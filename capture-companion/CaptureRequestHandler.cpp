/*
 * Gates a plug-in's messages behind a valid hello and passes each known request to the sink. Two
 * flags hold the state: established opens the gate, and refused shuts it for good, even after an
 * earlier success. Unknown message types are ignored.
 */
#include "capture-companion/CaptureRequestHandler.h"
#include "shared/capture-protocol/CaptureProtocol.h"

namespace KorvoCapture
{
namespace ids = KorvoCaptureIpc::ids;

CaptureRequestHandler::CaptureRequestHandler (const juce::String& t, Sink& s) : token (t), sink (s) {}

void CaptureRequestHandler::handle (const juce::ValueTree& message)
{
    if (refused)
        return;
    const auto type = message.getType();
    // Checked ahead of the established gate, so a repeated hello is verified again in full, and a
    // bad one ends an established session's requests.
    if (type == ids::hello)
    {
        handleHello (message);
        return;
    }
    if (! established)
        return;

    const auto identifier = [&message] { return message.getProperty (ids::processIdentifier).toString(); };
    if (type == ids::listProcesses)
        sink.processListRequested();
    else if (type == ids::requestProcessIcon)
        sink.processIconRequested (identifier());
    else if (type == ids::selectProcess)
        sink.processSelected (identifier());
    else if (type == ids::deselectProcess)
        sink.processDeselected();
    else if (type == ids::sharedMemoryMapped)
        sink.ringMapped();
    else if (type == ids::shutdownSession)
        sink.shutdownRequested();
}

void CaptureRequestHandler::handleHello (const juce::ValueTree& message)
{
    // The token is compared before the version, so a sender with the wrong token never learns
    // whether its version matches.
    if (! KorvoCaptureIpc::tokensMatch (token, message.getProperty (ids::authToken).toString()))
    {
        refused = true;
        sink.helloRefused (false);
        return;
    }
    if (KorvoCaptureIpc::readWireInt (message.getProperty (ids::protocolVersion), 0) != KorvoCaptureIpc::protocolVersionNumber)
    {
        refused = true;
        sink.helloRefused (true);
        return;
    }
    // Read before the flag is set: the first good hello gives true, later ones false.
    const bool first = ! established;
    established = true;
    // The host's id only decides which processes are hidden from the list.
    sink.helloAccepted (KorvoCaptureIpc::readWireInt (message.getProperty (ids::hostProcessId), 0), first);
}
} // namespace KorvoCapture
