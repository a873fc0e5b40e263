#pragma once

#include "plugin/files/stems/StemHelperSettings.h"
#include "shared/stem-protocol/StemSeparationBackend.h"

#include <atomic>
#include <memory>

namespace StemSeparation
{
// Runs every separation in a fresh stem program: starts it with the job on its command line,
// waits for its turn, shares the source and receives the stems through five shared-memory
// sections and follows its progress. Every way a job can fail ends in false and a text that
// names the step; no program and no section outlives the call.
class StemHelperBackend final : public StemSeparationBackend
{
public:
    explicit StemHelperBackend (const StemHelperSettings& settings);
    ~StemHelperBackend() override = default;

    bool checkInstalled (juce::String& error) override;
    StemModelInfo modelInfo() const override;
    bool separate (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                   const std::function<void (int)>& progress, const std::function<bool()>& cancel) override;
    bool separateAndRelease (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                             const std::function<void (int)>& progress, const std::function<bool()>& cancel) override;

    // True while the job waits behind another separation, which may take as long as that one
    // runs; readable from any thread, so the wait can be shown and cancelled.
    bool isWaitingForItsTurn() const noexcept { return waitingForTurn.load(); }

    const StemHelperSettings& getSettings() const noexcept { return settings; }

private:
    struct Job;
    // False, with the reason, when the runtime or the model could be changed by another user.
    bool checkTrusted (juce::String& error) const;
    enum class ReadResult
    {
        gotLine,
        cancelled,
        helperGone,
        timedOut,
        stopped
    };

    bool runHelperJob (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>* toRelease, double sourceRate,
                       StemSeparationResult& result, const std::function<void (int)>& progress,
                       const std::function<bool()>& cancel);
    bool runStartedJob (Job& job, const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>* toRelease,
                        StemSeparationResult& result, const std::function<void (int)>& progress,
                        const std::function<bool()>& cancel, int channels, int stemFrames);
    ReadResult readProtocolLine (Job& job, const std::function<bool()>& cancel, int timeoutMs, juce::StringArray& tokens);
    bool waitForLine (Job& job, const std::function<bool()>& cancel, int timeoutMs, const juce::String& expected,
                      const juce::String& step, juce::StringArray& tokens);

    StemHelperSettings settings;
    std::atomic<bool> waitingForTurn { false };
};

std::unique_ptr<StemHelperBackend> createStemSeparationBackend();
} // namespace StemSeparation
