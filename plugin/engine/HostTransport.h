#pragma once

// The host's transport for the current block, written by the audio callback and read by the
// engine later in the same block.
struct HostTransport
{
    bool positionAvailable = false;
    bool playing = false;
    double bpm = 0.0;
    bool musicalPositionKnown = false;
    double ppqPosition = 0.0;
};
