/*
 * Packs a trigger's track, saved flag, chop and frame index into one integer and reads them back.
 */
#include "plugin/engine/triggers/TriggerCode.h"

namespace
{
    std::uint32_t chopByte (int chop) noexcept
    {
        switch (chop)
        {
            case -2: return 0xFEu;
            case -3: return 0xFDu;
            case -4: return 0xFCu;
            // makeTriggerCode has checked the range by now, so only 0 to 251 gets here and cannot
            // collide with the special bytes.
            default: return static_cast<std::uint32_t> (chop);
        }
    }

    std::uint32_t bitsOf (TriggerCode code) noexcept
    {
        return static_cast<std::uint32_t> (code);
    }
}

TriggerCode makeTriggerCode (int track, bool saved, int chop, int frameIndex) noexcept
{
    const auto special = chop == -2 || chop == -3 || chop == -4;
    if (track < 0 || track > 15 || (! special && (chop < 0 || chop > 251)) || frameIndex < 0 || frameIndex > 127)
        return -1;

    // Saved chop 5 on track 3 with frame 0 gives 4096 + 768 + 5 = 4869. A valid code fills at most
    // 20 bits, so it is never negative and cannot be mistaken for -1.
    const auto bits = (saved ? 1u : 0u) << 12
                    | static_cast<std::uint32_t> (frameIndex) << 13
                    | static_cast<std::uint32_t> (track) << 8
                    | chopByte (chop);
    return static_cast<TriggerCode> (bits);
}

int triggerTrack (TriggerCode code) noexcept
{
    return static_cast<int> ((bitsOf (code) >> 8) & 0xFu);
}

bool triggerIsSaved (TriggerCode code) noexcept
{
    return ((bitsOf (code) >> 12) & 1u) != 0;
}

int triggerFrameIndex (TriggerCode code) noexcept
{
    return static_cast<int> ((bitsOf (code) >> 13) & 0x7Fu);
}

int triggerChop (TriggerCode code) noexcept
{
    switch (const auto low = bitsOf (code) & 0xFFu)
    {
        case 0xFEu: return -2;
        case 0xFDu: return -3;
        case 0xFCu: return -4;
        default: return static_cast<int> (low);
    }
}
