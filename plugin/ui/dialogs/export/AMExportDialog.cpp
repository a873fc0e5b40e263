/*
 * Builds the export form, restores the last choices from the settings and turns the controls into
 * an ExportChoices for onExport. The constructor reads the settings, createBody fills the controls
 * from them, and the source and format boxes then refresh the controls that depend on them. Ids
 * carry the meaning: source 1 is the pool and 11 to 19 are the nine tracks, a format's id is its
 * place in the table, and a bit depth's id is the depth plus one. The track flags, exportSource
 * and stemSeparationAvailable are read while the body is built, so they must be set before
 * createBody runs.
 */
#include "plugin/ui/dialogs/export/AMExportDialog.h"

#include "plugin/core/SettingsManager.h"
#include "plugin/engine/ExportBitDepths.h"
#include "plugin/ui/dialogs/confirm/AMConfirmDialog.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

namespace
{
// Each id must stay its index plus one, because formatKeyOf looks an entry up at id - 1.
const std::array<AMExportDialog::FormatItem, 6> formats { {
    { 1, "Wav", "wav" },
    { 2, "Mp3", "mp3" },
    { 3, "Ogg", "ogg" },
    { 4, "Flac", "flac" },
    { 5, "Aiff", "aiff" },
    { 6, "Opus", "opus" },
} };
} // namespace

const std::array<AMExportDialog::FormatItem, 6>& AMExportDialog::formatItems() { return formats; }

AMExportDialog::AMExportDialog (juce::Component* associated, bool mp3Encoder)
    : DialogFrame ("Export Audio", "Choose what to export and the format of the exported audio.", associated, "Cancel",
                   "Export", false),
      mp3EncoderAvailable (mp3Encoder)
{
    SettingsManager settings;
    const auto format = settings.getValue (SettingsManager::lastFormatUsedForExportKey);
    // A remembered mp3 falls back to wav when there is no encoder, since the format box then has
    // no mp3 entry to select.
    exportFormat = format.isEmpty() || (format == "mp3" && ! mp3EncoderAvailable) ? juce::String ("wav") : format;
    if (settings.getValue (exportDestinationKey) == "zip")
        exportDestination = "zip";
    const auto rate = settings.getValue (exportSampleRateKey);
    // Any other stored text leaves the default rate choice in place.
    if (rate == "match" || rate == "44100" || rate == "48000")
        exportSampleRateChoice = rate;
    // Taken unchecked here; refreshBitDepthChoices matches it against the depths the chosen format
    // offers.
    if (const auto depth = settings.getValue (exportBitDepthKey); depth.isNotEmpty())
        exportBitDepthChoice = depth;
    includeTailsDefault = settings.getValue (exportIncludeTailsKey) == "true";

    onPrimaryClicked = [this] { pressExport(); };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

AMExportDialog::~AMExportDialog()
{
    // The boxes hold a pointer to comboLookAndFeel, and JUCE expects a look to have no users left
    // when it is destroyed. A box is null if createBody never ran.
    for (auto* box : { sourceBox.get(), formatBox.get(), sampleRateBox.get(), bitDepthBox.get(), destinationBox.get() })
        if (box != nullptr)
            box->setLookAndFeel (nullptr);
    releaseBody();
}

juce::String AMExportDialog::formatKeyOf (int id) const
{
    // Id 5 reads formats[4], "aiff"; id 0, which a combo box gives when nothing is selected, reads
    // as wav.
    return id >= 2 && id <= 6 ? juce::String (formats[(size_t) id - 1].key) : juce::String ("wav");
}

bool AMExportDialog::isSourceAvailable (int id) const
{
    if (id == 1)
        return std::any_of (trackHasSavedChops.begin(), trackHasSavedChops.end(), [] (bool b) { return b; });
    // Id 14 is the fourth track, index 3.
    if (id >= 11 && id <= 19)
        return trackHasAudio[(size_t) (id - 11)];
    return false;
}

juce::String AMExportDialog::getSourceText() const
{
    // Id 14 gives "full4". Before the box is built the answer is "pool".
    const auto id = sourceBox != nullptr ? sourceBox->getSelectedId() : 1;
    return id >= 11 && id <= 19 ? "full" + juce::String (id - 10) : juce::String ("pool");
}

void AMExportDialog::createBody()
{
    const auto makeBox = [this] (const char* name) {
        auto box = std::make_unique<juce::ComboBox> (juce::String());
        box->setComponentID (name);
        box->setSize (428, 30);
        box->setLookAndFeel (&comboLookAndFeel);
        return box;
    };

    sourceBox = makeBox ("Export Source");
    sourceBox->addItem ("Export Performance Pool", 1);
    // Tracks without audio are left out, but the others keep their own ids: track D is 14 even if
    // A to C are missing.
    for (int k = 1; k <= numTracks; ++k)
        if (trackHasAudio[(size_t) k - 1])
            sourceBox->addItem ("Export Track " + trackLetter (k - 1), 10 + k);
    sourceBox->setItemEnabled (1, isSourceAvailable (1));
    auto sourceId = 1;
    // "full3" selects id 13. Comparing the text with the parsed number rejects forms such as
    // "full03" or "full3x", which getIntValue alone would accept.
    if (exportSource.startsWith ("full"))
        if (const auto k = exportSource.substring (4).getIntValue(); k >= 1 && k <= numTracks && exportSource.substring (4) == juce::String (k))
            sourceId = 10 + k;
    if (! isSourceAvailable (sourceId))
    {
        // The pool is the first fallback, then the lowest track that has audio.
        if (isSourceAvailable (1))
            sourceId = 1;
        else
            for (int id = 11; id <= 19; ++id)
                if (isSourceAvailable (id))
                {
                    sourceId = id;
                    break;
                }
    }
    // Still a track without audio only when no source is available at all. That track has no entry
    // in the box, so the disabled pool entry is shown.
    if (sourceId >= 11 && ! trackHasAudio[(size_t) (sourceId - 11)])
        sourceId = 1;
    sourceBox->setSelectedId (sourceId, juce::dontSendNotification);
    sourceBox->onChange = [this] {
        updateDestinationEnabled();
        updateEffectTailsEnabled();
    };

    formatBox = makeBox ("File Format");
    auto formatId = 1;
    for (const auto& item : formats)
    {
        // Skipping the entry doesn't shift the others, because items are selected by id and not by
        // position.
        if (item.id == 2 && ! mp3EncoderAvailable)
            continue;
        formatBox->addItem (item.label, item.id);
        if (exportFormat == item.key)
            formatId = item.id;
    }
    formatBox->setSelectedId (formatId, juce::dontSendNotification);
    formatBox->onChange = [this] { refreshBitDepthChoices(); };

    sampleRateBox = makeBox ("Sample Rate");
    sampleRateBox->addItem ("Match Original File", 1);
    sampleRateBox->addItem ("44.1 kHz", 2);
    sampleRateBox->addItem ("48 kHz", 3);
    sampleRateBox->setSelectedId (exportSampleRateChoice == "44100" ? 2 : exportSampleRateChoice == "48000" ? 3 : 1,
                                  juce::dontSendNotification);

    bitDepthBox = makeBox ("Bit Depth");
    // Needs formatBox with its selection already made, as the depths depend on the format.
    refreshBitDepthChoices();

    destinationBox = makeBox ("Destination");
    destinationBox->addItem ("Zip Files", 1);
    destinationBox->addItem ("Export All To Folder", 2);
    destinationBox->setSelectedId (exportDestination == "zip" ? 1 : 2, juce::dontSendNotification);
    updateDestinationEnabled();

    const auto makeCheckbox = [this] (const juce::String& label, bool ticked) {
        auto box = std::make_unique<KorvoCheckbox> (label, getButtonFont().withHeight (14.0f));
        box->setToggleState (ticked, juce::dontSendNotification);
        box->setSize (428, 22);
        return box;
    };
    gainStageBox = makeCheckbox (juce::String (1.5, 1) + " dB Reduction (Gain Stage)", gainStageDefault);
    gainStageBox->setName ({});
    gainStageBox->setComponentID ("Pre & Post Processing Effects");
    limiterBox = makeCheckbox ("Hard Limiter (Clip Prevention)", limiterDefault);
    tailsBox = makeCheckbox ("Include Effect Tails (Reverb & Delay)", includeTailsDefault);
    for (auto* box : { gainStageBox.get(), limiterBox.get(), tailsBox.get() })
        box->setName ({});
    // Reads sourceBox and changes tailsBox, so both must exist by now.
    updateEffectTailsEnabled();

    for (juce::Component* c : { (juce::Component*) sourceBox.get(), (juce::Component*) formatBox.get(),
                                (juce::Component*) sampleRateBox.get(), (juce::Component*) bitDepthBox.get(),
                                (juce::Component*) destinationBox.get(), (juce::Component*) gainStageBox.get(),
                                (juce::Component*) limiterBox.get(), (juce::Component*) tailsBox.get() })
        addCustomComponent (c);
}

void AMExportDialog::refreshBitDepthChoices()
{
    const auto key = formatKeyOf (formatBox->getSelectedId());
    const auto depths = exportFormatBitDepths (key);
    bitDepthBox->clear (juce::dontSendNotification);
    // The disabled box makes currentChoices report depth 0 and pressExport keep the stored depth.
    if (depths.fixedDepth)
    {
        bitDepthBox->addItem ("N/A (Quality Based Format)", 1);
        bitDepthBox->setSelectedId (1, juce::dontSendNotification);
        bitDepthBox->setEnabled (false);
        return;
    }
    bitDepthBox->setEnabled (true);
    bitDepthBox->addItem ("Match Original File / Use Best Quality", 1);
    // The shift by one keeps the depths clear of id 1: 16-bit gets id 17, and currentChoices
    // subtracts the one again.
    for (const auto d : depths.possibleBitDepths)
        bitDepthBox->addItem ("Force " + juce::String (d) + "-bit", d + 1);
    const auto stored = exportBitDepthChoice.getIntValue();
    const auto offered = std::find (depths.possibleBitDepths.begin(), depths.possibleBitDepths.end(), stored) != depths.possibleBitDepths.end();
    // "match" parses as 0 and so selects entry 1, as does a stored depth that this format lacks.
    bitDepthBox->setSelectedId (stored >= 1 && offered ? stored + 1 : 1, juce::dontSendNotification);
}

void AMExportDialog::updateDestinationEnabled()
{
    // Disabled only for a track source while stem separation is unavailable; the pool can be sent
    // to either destination.
    destinationBox->setEnabled (! (getSourceText().startsWith ("full") && ! stemSeparationAvailable));
}

void AMExportDialog::updateEffectTailsEnabled()
{
    const auto id = sourceBox->getSelectedId();
    auto enabled = false;
    if (id == 1)
        for (size_t t = 0; t < (size_t) numTracks; ++t)
            enabled = enabled || (trackHasSavedChops[t] && trackHasTailEffects[t]);
    else if (id >= 11 && id <= 19)
        enabled = trackHasTailEffects[(size_t) (id - 11)];
    tailsBox->setEnabled (enabled);
}

ExportChoices AMExportDialog::currentChoices() const
{
    ExportChoices choices;
    choices.source = getSourceText();
    choices.format = formatKeyOf (formatBox->getSelectedId());
    choices.destination = destinationBox->getSelectedId() == 1 ? "zip" : "folder";
    const auto rateId = sampleRateBox->getSelectedId();
    // 0 stands for matching the original file.
    choices.sampleRate = rateId == 2 ? 44100 : rateId == 3 ? 48000 : 0;
    const auto depthId = bitDepthBox->getSelectedId();
    choices.bitDepth = ! bitDepthBox->isEnabled() || depthId <= 1 ? 0 : depthId - 1;
    // A tick left in a disabled box doesn't count.
    choices.includeTails = tailsBox->isEnabled() && tailsBox->getToggleState();
    choices.gainStage = gainStageBox->getToggleState();
    choices.limiter = limiterBox->getToggleState();
    return choices;
}

void AMExportDialog::pressExport()
{
    // Without a receiver the press also leaves the settings untouched.
    if (! onExport)
        return;
    const auto choices = currentChoices();
    SettingsManager settings;
    settings.setValue (SettingsManager::lastFormatUsedForExportKey, choices.format);
    // Only what the user could choose is remembered: a box or option that was disabled keeps the
    // value stored before.
    if (destinationBox->isEnabled())
        settings.setValue (exportDestinationKey, choices.destination);
    settings.setValue (exportSampleRateKey, choices.sampleRate != 0 ? juce::String (choices.sampleRate) : juce::String ("match"));
    if (bitDepthBox->isEnabled())
        settings.setValue (exportBitDepthKey, choices.bitDepth >= 1 ? juce::String (choices.bitDepth) : juce::String ("match"));
    if (tailsBox->isEnabled())
        settings.setValue (exportIncludeTailsKey, tailsBox->getToggleState() ? "true" : "false");
    // Comes last, so the choices are already stored when the callback runs.
    onExport (choices);
}

void AMExportDialog::resized()
{
    if (getWidth() != width || getHeight() != dialogHeight)
    {
        // Changing the size calls resized again, and that call does the layout.
        setSize (width, dialogHeight);
        return;
    }
    if (auto* cancel = getCancelButton(); cancel != nullptr && getPrimaryButton() != nullptr)
    {
        // Centres both buttons and the 10 px between them as one block.
        const auto x = ((width - 2) - (buttonWidth + 10 + buttonWidth)) / 2;
        cancel->setTopLeft (x, dialogHeight - 16 - buttonHeight);
        getPrimaryButton()->setTopLeft (x + buttonWidth + 10, dialogHeight - 16 - buttonHeight);
    }
    const std::pair<juce::Component*, int> rows[] = {
        { sourceBox.get(), 157 },   { formatBox.get(), 215 },    { sampleRateBox.get(), 273 }, { bitDepthBox.get(), 331 },
        { destinationBox.get(), 389 }, { gainStageBox.get(), 451 }, { limiterBox.get(), 477 },  { tailsBox.get(), 503 },
    };
    // Controls that createBody has not made yet are skipped. Combo rows step by 58 px and checkbox
    // rows by 26, so a new row means moving those below it and checking dialogHeight.
    for (const auto& [control, y] : rows)
        if (control != nullptr)
            control->setBounds (36, y, 428, control == gainStageBox.get() || control == limiterBox.get() || control == tailsBox.get() ? 22 : 30);
}
