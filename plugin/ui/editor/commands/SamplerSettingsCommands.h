#pragma once

class EditorCommands;

// The sampler settings' edits: the default chop fade-out of every track (a drag previews it live
// and records one step from where it started), and the Gain Stage and Limiter switches, which
// are no undo steps but reach the host's saved state at once.
class SamplerSettingsCommands
{
public:
    static constexpr float maxFadeOutSeconds = 0.5f;

    explicit SamplerSettingsCommands (EditorCommands& root) : commands (root) {}

    void previewDefaultFadeOut (float seconds);
    // One "Chop Fade Out Change" step; none when the value is already stored.
    void commitDefaultFadeOut (float seconds);
    void toggleGainStage();
    void toggleLimiter();

private:
    EditorCommands& commands;
};
