#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/look/CustomComboBoxLookAndFeel.h"
#include "plugin/ui/dialogs/look/KorvoCheckbox.h"

#include <array>
#include <functional>
#include <memory>

// What the export dialog hands to the export runner.
struct ExportChoices
{
    juce::String source;        // "pool", or "full" and a track number 1..9
    juce::String format;        // "wav", "mp3", "ogg", "flac", "aiff" or "opus"
    juce::String destination;   // "zip" or "folder"
    int sampleRate = 0;         // 0: the track's own
    int bitDepth = 0;           // 0: the source's depth, or the format's best
    bool includeTails = false;
    bool gainStage = true;
    bool limiter = true;
};

// The choice of what to export and how: the source, the format, the rate, the depth, one archive
// or a folder, and three processing options. It shows only what the session offers, starts from
// the choices remembered in the settings file, and remembers what Export sends. It never closes
// itself and handles no key: only its two buttons end or advance it.
class AMExportDialog : public DialogFrame
{
public:
    static constexpr int numTracks = 9;
    static constexpr int dialogHeight = 586;
    static constexpr const char* exportDestinationKey = "exportDestination";
    static constexpr const char* exportSampleRateKey = "exportSampleRate";
    static constexpr const char* exportBitDepthKey = "exportBitDepth";
    static constexpr const char* exportIncludeTailsKey = "exportIncludeEffectTails";

    struct FormatItem
    {
        int id;
        const char* label;
        const char* key;
    };
    static const std::array<FormatItem, 6>& formatItems();

    // Reads the remembered choices; mp3Encoder says whether MP3 can be written here.
    AMExportDialog (juce::Component* associated, bool mp3Encoder);
    ~AMExportDialog() override;

    void resized() override;

    juce::String getSourceText() const;
    bool isSourceAvailable (int id) const;
    void refreshBitDepthChoices();
    void updateDestinationEnabled();
    void updateEffectTailsEnabled();
    // What Export would send now.
    ExportChoices currentChoices() const;

    juce::ComboBox& getSourceBox() const noexcept { return *sourceBox; }
    juce::ComboBox& getFormatBox() const noexcept { return *formatBox; }
    juce::ComboBox& getSampleRateBox() const noexcept { return *sampleRateBox; }
    juce::ComboBox& getBitDepthBox() const noexcept { return *bitDepthBox; }
    juce::ComboBox& getDestinationBox() const noexcept { return *destinationBox; }
    KorvoCheckbox& getGainStageBox() const noexcept { return *gainStageBox; }
    KorvoCheckbox& getLimiterBox() const noexcept { return *limiterBox; }
    KorvoCheckbox& getTailsBox() const noexcept { return *tailsBox; }

    // Set by the opener before the controls are made.
    juce::String exportSource { "pool" };
    std::array<bool, numTracks> trackHasAudio {}, trackHasSavedChops {}, trackHasTailEffects {};
    bool stemSeparationAvailable = false;
    bool gainStageDefault = true, limiterDefault = true;

    // Read from the settings file.
    const bool mp3EncoderAvailable;
    juce::String exportFormat { "wav" }, exportDestination { "folder" }, exportSampleRateChoice { "match" },
        exportBitDepthChoice { "match" };
    bool includeTailsDefault = false;

    std::function<void (const ExportChoices&)> onExport;
    std::function<void()> onCancel;

private:
    void createBody() override;
    void pressExport();
    juce::String formatKeyOf (int id) const;

    CustomComboBoxLookAndFeel comboLookAndFeel;
    std::unique_ptr<juce::ComboBox> sourceBox, formatBox, sampleRateBox, bitDepthBox, destinationBox;
    std::unique_ptr<KorvoCheckbox> gainStageBox, limiterBox, tailsBox;
};
