/*
 * Applies the sampler settings to the processor. Preview and commit share one clamp, but preview
 * stores straight into the live configuration while commit sends a changed copy through the undo
 * history. The two switches flip their flags directly and then notify the host.
 */
#include "plugin/ui/editor/commands/SamplerSettingsCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"

#include <cmath>

namespace
{
// 0.8 becomes 0.5 and -1 becomes 0. NaN and infinity also become 0; they are tested first because
// limiting cannot be relied on to catch NaN.
float clampFade (float seconds) noexcept
{
    return std::isfinite (seconds) ? juce::jlimit (0.0f, SamplerSettingsCommands::maxFadeOutSeconds, seconds) : 0.0f;
}
} // namespace

void SamplerSettingsCommands::previewDefaultFadeOut (float seconds)
{
    commands.getProcessor().samplerEngineConfig.chopFadeOutSeconds.store (clampFade (seconds));
}

void SamplerSettingsCommands::commitDefaultFadeOut (float seconds)
{
    auto& processor = commands.getProcessor();
    Model::SamplerEngineConfig record = processor.samplerEngineConfig;
    const auto value = clampFade (seconds);
    if (record.chopFadeOutSeconds.load() == value)
        return;
    record.chopFadeOutSeconds = value;
    commands.performUndoable (UndoableStateCommand::makeSamplerEngineConfigAction (processor.commandTarget(), record),
                              "Chop Fade Out Change");
}

void SamplerSettingsCommands::toggleGainStage()
{
    auto& effects = commands.getProcessor().processingEffects;
    // The flag means "disabled", so true switches the stage off.
    effects.disableGainReduction.store (! effects.disableGainReduction.load());
    commands.notifyHostStateChanged();
}

void SamplerSettingsCommands::toggleLimiter()
{
    auto& effects = commands.getProcessor().processingEffects;
    effects.disableLimiter.store (! effects.disableLimiter.load());
    commands.notifyHostStateChanged();
}
