/*
 * Builds one long text from the processor's state. create() restarts the member text, then the
 * add... methods append their lines to it in a fixed order, and the engine section, handed in
 * ready-made through Sources, comes last. Pools, racks, chop points and the stem table are taken
 * through the processor's copy... methods and formatted from the copy, while single settings and
 * status values are loaded one at a time, so the report is no single snapshot and two lines may
 * show slightly different moments. The free helpers turn values into text and clamp stored counts
 * before these index fixed arrays.
 */
#include "plugin/core/diagnostics/DiagnosticsReport.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/ProductNames.h"
#include "plugin/core/diagnostics/BuildStamp.h"
#include "plugin/core/diagnostics/DiagnosticsText.h"
#include "plugin/core/diagnostics/PatternLabels.h"

#include <cmath>

namespace
{
using T = DiagnosticsText;

constexpr const char* applicationText = ProductNames::pluginName;

// An empty value would leave a label with nothing after it, so a placeholder takes its place and a
// reader can tell a missing value from a line that was cut short.
juce::String noneIfEmpty (const juce::String& text) { return T::orPlaceholder (text, "(none)"); }

// A default-constructed File has an empty path, so a folder or file that is not set comes out as
// "(none)".
juce::String pathOrNone (const juce::File& file) { return noneIfEmpty (file.getFullPathName()); }

// A recorded path names an existing folder only when it is absolute; a relative one is not
// resolved against whatever the working folder happens to be.
bool isExistingFolder (const juce::String& path)
{
    // The tests run from left to right and stop at the first that fails, so a File is built only
    // from an absolute path; juce::File asserts in debug builds when given a relative one.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

juce::String signedDecimal (float value)
{
    // Only zero and above get the plus sign here; a negative number brings its own minus. 2.5
    // gains a leading "+", while -2.5 is left as it is.
    return (value >= 0.0f ? "+" : "") + T::decimals (value, 1);
}

// Settings of one enabled effect, directly after its name.
juce::String effectSettingsText (const Model::EffectsRack& r, EffectType type)
{
    const auto d1 = [] (float v) { return T::decimals (v, 1); };
    const auto d2 = [] (float v) { return T::decimals (v, 2); };
    const auto plain = [] (float v) { return T::plain (v); };

    // Every case starts its text with "*(", so in the chain an asterisk after a name marks an
    // effect that is switched on. A new effect type needs a case of its own, or it falls to the
    // default.
    switch (type)
    {
        case EffectTypes::filter:
        {
            // Modes 1 and 2 have their own names; 0 and any other value print as LP.
            const auto mode = r.FilterMode == 1 ? "HP" : (r.FilterMode == 2 ? "BP" : "LP");
            return "*(" + juce::String (mode) + " " + plain (r.FilterCutoffHz) + "Hz Q" + d2 (r.FilterResonance) + ")";
        }
        case EffectTypes::distortion:
            // The first piece must be a juce::String: the two neighbours are plain character
            // pointers, which cannot be joined with +.
            return juce::String ("*(") + (r.DistortionType != 0 ? "Hard" : "Soft") + " drv" + d2 (r.DistortionDrive) + " mix"
                   + d2 (r.DistortionMix) + ")";
        case EffectTypes::chorus:
            return "*(" + d2 (r.ChorusRate) + "Hz dep" + d2 (r.ChorusDepth) + " mix" + d2 (r.ChorusMix) + ")";
        case EffectTypes::delay:
            return "*(" + plain (r.DelayTimeMs) + "ms fb" + d2 (r.DelayFeedback) + " mix" + d2 (r.DelayMix) + ")";
        case EffectTypes::reverb:
            return "*(sz" + d2 (r.ReverbSize) + " dmp" + d2 (r.ReverbDamping) + " mix" + d2 (r.ReverbMix) + ")";
        case EffectTypes::eq:
        {
            constexpr int low = 0;
            // The outer bands are counted apart from the inner ones, because what makes them
            // active depends on their type.
            constexpr int high = Model::EffectsRack::numEqBands - 1;
            // The absolute value makes cuts count as well as boosts: -3 dB is active, while 0.005
            // dB is below the threshold and counts as flat.
            const auto hasGain = [&r] (int band) { return std::abs (r.EqBandGainDb[(size_t) band]) > 0.01f; };

            int active = 0;
            for (int band = low + 1; band < high; ++band)
                active += hasGain (band) ? 1 : 0;
            // With type 0 the band's frequency decides and its gain is ignored: at 20 Hz it is not
            // counted, at 30 Hz it is. With any other type the gain decides, as for the inner
            // bands.
            active += (r.EqLowBandType == 0 ? r.EqBandFreqHz[(size_t) low] > 20.5f : hasGain (low)) ? 1 : 0;
            // The mirror image at the top of the range: with type 0, 20000 Hz is not counted and
            // 12000 Hz is, since the frequency has to lie below 19999.5.
            active += (r.EqHighBandType == 0 ? r.EqBandFreqHz[(size_t) high] < 19999.5f : hasGain (high)) ? 1 : 0;

            // The slope label is asked for with the shape as well, since the same slope number can
            // read differently for another shape.
            const auto bandText = [] (int shape, int slope) {
                return PatternLabels::eqBandShapeLabel (shape) + PatternLabels::eqBandSlopeLabel (shape, slope);
            };
            return "*(" + juce::String (active) + " active bands, lo" + bandText (r.EqLowBandType, r.EqLowBandSlope) + " hi"
                   + bandText (r.EqHighBandType, r.EqHighBandSlope) + ")";
        }
        case EffectTypes::compressor:
            return "*(thr" + d1 (r.CompressorThresholdDb) + " rat" + d1 (r.CompressorRatio) + " atk" + d1 (r.CompressorAttackMs)
                   + " rel" + plain (r.CompressorReleaseMs) + " mk" + d1 (r.CompressorMakeupDb) + " mix" + d2 (r.CompressorMix)
                   + ")";
        case EffectTypes::tapesat:
            return "*(drv" + d2 (r.TapeSatDrive) + " tone" + plain (r.TapeSatToneHz) + " mix" + d2 (r.TapeSatMix) + ")";
        case EffectTypes::phaser:
            return "*(" + d2 (r.PhaserRate) + "Hz dep" + d2 (r.PhaserDepth) + " ctr" + plain (r.PhaserCentreHz) + " fb"
                   + d2 (r.PhaserFeedback) + " mix" + d2 (r.PhaserMix) + ")";
        case EffectTypes::flanger:
            return "*(" + d2 (r.FlangerRate) + "Hz dep" + d2 (r.FlangerDepth) + " fb" + d2 (r.FlangerFeedback) + " mix"
                   + d2 (r.FlangerMix) + ")";
        case EffectTypes::freqshift:
            return juce::String ("*(") + (r.FreqShiftHz >= 0.0f ? "+" : "") + plain (r.FreqShiftHz) + "Hz mix" + d2 (r.FreqShiftMix)
                   + ")";
        case EffectTypes::tremolo:
            return "*(" + d1 (r.TremoloRate) + "Hz dep" + d2 (r.TremoloDepth) + ")";
        case EffectTypes::autopan:
            return "*(" + d1 (r.AutoPanRate) + "Hz dep" + d2 (r.AutoPanDepth) + ")";
        case EffectTypes::lofi:
            return "*(rate" + plain (r.LoFiRateHz) + "Hz)";
        case EffectTypes::air:
            // The word "link" appears only while the link is on; nothing marks it as off.
            return "*(mid" + d2 (r.AirEnhancerMidAmount) + " high" + d2 (r.AirEnhancerHighAmount)
                   + (r.AirEnhancerLink ? " link" : "") + " trim" + d1 (r.AirEnhancerTrimDb) + "dB)";
        case EffectTypes::bitcrush:
            return "*(crush" + juce::String (T::truncatedPercent (r.BitCrushAmount)) + "%)";
        case EffectTypes::formant:
            // Zero gets no plus sign here, unlike the frequency shift above, where zero does.
            return juce::String ("*(") + (r.FormantSemitones > 0.0f ? "+" : "") + d1 (r.FormantSemitones) + "st)";
        case EffectTypes::noise:
            return "*(wht" + juce::String (T::truncatedPercent (r.NoiseWhite)) + "% dst"
                   + juce::String (T::truncatedPercent (r.NoiseDust)) + "% sta"
                   + juce::String (T::truncatedPercent (r.NoiseStatic)) + "%)";
        default:
            // An enabled effect without a case adds nothing to its name, so in the chain it looks
            // the same as one that is switched off.
            return {};
    }
}

// Describes one saved chop in brackets, or returns an empty text when nothing about it differs
// from the defaults, which keeps a large pool's listing short. The two engine fades are passed in
// because a chop's own fade is worth showing only when it differs from them. The index counts from
// zero and is printed from one.
juce::String savedChopEntry (const SavedChop& chop, int index, float engineFadeIn, float engineFadeOut)
{
    // Mode 2 shows the lane counts even when the lanes are short. In the other modes a count above
    // 2 in a single lane is enough, so a chop whose lanes all hold 2 or fewer shows none.
    const auto showAutomation = chop.playbackMode == 2 || chop.speedLane.count > 2 || chop.pitchLane.count > 2
                                || chop.tempoLane.count > 2 || chop.volumeLane.count > 2;
    // A negative fade means the chop follows the engine's, so it is never its own. With an engine
    // fade of 0.005 s, -1 and 0.005 give false and 0.01 gives true. The exact comparison is meant
    // for values that were copied, not computed.
    const auto ownFade = [] (float fade, float engineFade) { return fade >= 0.0f && fade != engineFade; };
    const auto showEnvelope = ! isNeutralChopEnvelope (chop) || ownFade (chop.chopFadeInSeconds, engineFadeIn)
                              || ownFade (chop.chopFadeOutSeconds, engineFadeOut);

    // Every property the entry can print has to be tested here. One added below but left out of
    // this list would stay hidden for a chop in which nothing else was changed.
    const auto atDefaults = chop.playbackMode == 0 && chop.speedSemitoneOffset == 0.0f && chop.pitchSemitoneOffset == 0.0f
                            && chop.bpmPlusMinusOffset == 0.0f && chop.volumeDbOffset == 0.0f && ! chop.isReversed
                            && ! chop.holdToSustain && ! chop.fullRangeAutomation && ! showAutomation && ! showEnvelope;
    if (atDefaults)
        return {};

    juce::String entry;
    // The leading space lets the caller string entries together without a separator of its own.
    entry << " [" << (index + 1) << ": spd" << signedDecimal (chop.speedSemitoneOffset) << " pit"
          << signedDecimal (chop.pitchSemitoneOffset) << " bpm" << signedDecimal (chop.bpmPlusMinusOffset) << " vol"
          << signedDecimal (chop.volumeDbOffset);
    if (chop.isReversed)
        entry << " rev";
    if (chop.holdToSustain)
        entry << " hold";
    if (chop.fullRangeAutomation)
        entry << " full";
    // Mode 1 is "adv" and 2 is "auto"; 0 and any other value read "simple". The word is printed
    // for every chop that gets an entry, so the lane counts that may follow always stand directly
    // behind it.
    entry << (chop.playbackMode == 1 ? " adv" : (chop.playbackMode == 2 ? " auto" : " simple"));

    // All four counts are printed once one lane qualifies, so a chop with only a speed lane of 5
    // still shows the pitch, tempo and volume counts next to it.
    if (showAutomation)
        entry << "(s" << chop.speedLane.count << " p" << chop.pitchLane.count << " t" << chop.tempoLane.count << " v"
              << chop.volumeLane.count << ")";

    if (showEnvelope)
    {
        // Widened to double before the multiplication, so the scaling to milliseconds adds no
        // float rounding of its own: 0.25 s becomes 250.
        const auto milliseconds = [] (float seconds) { return T::plain (static_cast<double> (seconds) * 1000.0); };
        // Attack, decay, release and fade-out are in milliseconds, but sustain is a level and is
        // scaled to percent, so 0.75 reads as 75. A negative fade-out prints "inh" instead of a
        // negative time.
        entry << " {a" << milliseconds (chop.envelopeAttackSeconds) << " d" << milliseconds (chop.envelopeDecaySeconds) << " s"
              << T::plain (static_cast<double> (chop.envelopeSustainLevel) * 100.0) << " r"
              << milliseconds (chop.envelopeReleaseSeconds) << " fo"
              << (chop.chopFadeOutSeconds < 0.0f ? juce::String ("inh")
                                                 : T::decimals (static_cast<double> (chop.chopFadeOutSeconds) * 1000.0, 1))
              << "}";
    }
    return entry + "]";
}

// Limits a stored count to what the array behind it can hold, so loops that run up to the result
// stay in bounds whatever the count says. With a capacity of 32, -1 gives 0, 7 stays 7 and 40
// gives 32.
int usedCount (std::int32_t count, int capacity) noexcept { return juce::jlimit (0, capacity, static_cast<int> (count)); }

// Takes seconds, as the engine settings store them, and scales them as a double: 0.005 s is
// written as 5 milliseconds with its unit.
juce::String millisecondsText (float seconds)
{
    return T::decimals (static_cast<double> (seconds) * 1000.0, 1) + " ms";
}

// The controller number is read only for a controller binding; for the other sources it plays no
// part in the text. A source that is neither controller nor pitch bend reads "none".
juce::String midiSourceText (const MidiBinding& binding)
{
    if (binding.source == MidiBinding::sourceController)
        return "CC" + juce::String (binding.cc);
    if (binding.source == MidiBinding::sourcePitchBend)
        return "PitchBend";
    return "none";
}

// Draws the pattern as a grid with one line per row, "X" for a set step and "." for an empty one.
// Each row starts with its own line break, so the grid hangs below the label it is added to.
juce::String drumPatternText (const Model::DrumMachine& drums)
{
    juce::String rows;
    // A metronome uses only the first two rows, which also have their own labels; the remaining
    // rows are left out.
    const int numRows = drums.isMetronome ? 2 : numDrumRows;
    for (int row = 0; row < numRows; ++row)
    {
        rows << "\n    " << (drums.isMetronome ? PatternLabels::metronomeRowLabel (row) : PatternLabels::drumRowLabel (row)) << " ";
        const auto& steps = drums.pattern[(size_t) row];
        // Runs over all numDrumSteps steps whatever the machine's stepCount is, so steps stored
        // beyond the pattern's current length are shown too.
        for (int step = 0; step < numDrumSteps; ++step)
        {
            // The divider comes before the step with index 16, which puts steps 0 to 15 on its
            // left.
            if (step == 16)
                rows << "|";
            rows << (steps[(size_t) step] ? "X" : ".");
        }
    }
    return rows;
}
} // namespace

// An audio processor cannot be copied, so the report works on the caller's own and must not
// outlive it. The sources are moved in and belong to the report, which reads them as they were
// when it was made.
DiagnosticsReport::DiagnosticsReport (PluginProcessor& p, Sources s) : processor (p), sources (std::move (s)) {}

// Lists the whole chain in processing-list order, switched-off effects included, since their place
// matters too. Only enabled ones carry settings: with the first of two effects on, the result has
// the form "A*(...) > B".
juce::String DiagnosticsReport::effectsChainSummary (const Model::EffectsRack& rack)
{
    juce::StringArray effects;
    for (const auto type : rack.order)
    {
        auto effect = effectDisplayName (type);
        if (rack.isEnabled (type))
            effect << effectSettingsText (rack, type);
        effects.add (effect);
    }
    return effects.joinIntoString (" > ");
}

// Joins the entries of the chops in use. Chops at their defaults give empty texts but keep their
// number, so gaps tell which they are: if only the second of three chops was changed, the result
// is a single entry that starts with " [2:".
juce::String DiagnosticsReport::savedChopPoolEntries (const Model::SavedChops& pool, float engineChopFadeInSeconds,
                                                       float engineChopFadeOutSeconds)
{
    juce::String entries;
    for (int i = 0; i < usedCount (pool.count, Model::SavedChops::maxChops); ++i)
        entries << savedChopEntry (pool.chops[(size_t) i], i, engineChopFadeInSeconds, engineChopFadeOutSeconds);
    return entries;
}

// Label and value are joined as they are, so a label brings its own colon and space. The line
// break goes in front, which is why the text must already hold its heading, and why a value may
// start with a line break to put a block below its label.
void DiagnosticsReport::add (const char* label, const juce::String& value)
{
    text << "\n" << label << value;
}

// Assigning the heading drops the text of an earlier call, so a second call gives a fresh report
// rather than a longer one. The order of the calls below is the order of the sections, and each of
// them only appends.
juce::String DiagnosticsReport::create()
{
    text = "Debug Info: \n\n-- Processor --";
    addBuildAndSystem();
    addCapture();
    addSessionAndProject();
    addStemTracks();
    addEngineSettingsAndDrums();
    addMidiChopsAndPerformance();
    addTracks();
    addReelDialogsAndCounters();
    text << "\n" << sources.engineSection;
    return text;
}

void DiagnosticsReport::addBuildAndSystem()
{
    auto& status = processor.runtimeStatus;
    // Taken as one copy, so the file name and path printed below come from the same reading.
    const auto imported = status.copyImportedFileInfo();

    auto frameworkVersion = juce::SystemStats::getJUCEVersion();
    // JUCE puts its own name in front of the version. Those five characters are cut because the
    // label already says it; a text without them is left whole.
    if (frameworkVersion.startsWith ("JUCE "))
        frameworkVersion = frameworkVersion.substring (5);

    const auto q = DiagnosticsText::quietNaN();

    add ("Built: ", DiagnosticsText::buildTimeText());
    add ("Application: ", applicationText);
    add ("Version: ", JucePlugin_VersionString);
    add ("Format: ", processor.getWrapperTypeName());
    add ("OS: ", juce::SystemStats::getOperatingSystemName());
    add ("DAW: ", processor.getHostDescription());
    add ("Channel Layout: ", processor.getInputLayoutDescription());
    add ("Sample Rate: ", T::plain (status.sampleRate.load()));
    add ("Prepare To Play Samples Per Block: ", juce::String (status.preparedBlockSize.load()));
    add ("Current Samples In Block: ", juce::String (status.currentBlockSize.load()));
    add ("Max Samples Per Block: ", juce::String (status.maxBlockSize.load()));
    add ("Input Channels: ", juce::String (processor.getTotalNumInputChannels()));
    add ("Output Channels: ", juce::String (processor.getTotalNumOutputChannels()));
    add ("Imported Sample Rate: ", T::plain (status.activeTrackSampleRate.load()));
    add ("Imported Bit Depth: ", juce::String (status.activeTrackBitDepth.load()));
    add ("Imported File Name: ", imported.fileName);
    add ("Imported File Path: ", imported.filePath);
    add ("Fast Resample: ", T::onOff (status.fastResampleOnImport.load()));
    add ("Chop Skip Playback: ", T::onOff (status.chopSkipPlayback.load()));
    add ("Processor: ", juce::SystemStats::getCpuVendor());
    add ("Architecture: ", "64");
    add ("RAM: ", juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
    add ("JUCE: ", frameworkVersion);
    add ("Build Type: ", "Release");
    add ("Fast Math: ", "No");
    // All three answers are worded so that "Yes" means the test recognised the NaN. That is why
    // the isfinite result is turned round: it is false for a NaN. The checks tell whether the
    // compiler's floating-point settings still let NaN be found at run time.
    add ("NaN Detected: std::isnan ", T::yesNo (std::isnan (q)) + ", std::isfinite " + (std::isfinite (q) ? "No" : "Yes")
                                          + ", x != x " + T::yesNo (q != q));
    add ("Build Date: ", BuildStamp::date());
    add ("Build Time: ", BuildStamp::time());
}

void DiagnosticsReport::addCapture()
{
    auto& status = processor.runtimeStatus;
    // The authorization and the error code each feed two lines below. Loading them once keeps
    // those lines in agreement even if the state changes while the report is written.
    const auto authorization = status.captureAuthorization.load();
    const auto errorCode = status.captureErrorCode.load();

    // Three outcomes: no take is held, a take is held and named, or the flag is set but the
    // processor has no take to name. The last is spelled out because the flag and the file are
    // separate pieces of state.
    juce::String heldTake ("none");
    if (status.captureTakeHeld.load())
        heldTake = T::orPlaceholder (processor.getHeldCaptureTake(), "flagged, no file");

    add ("Capture Companion Available: ", T::yesNo (status.captureCompanionAvailable.load()));
    add ("Capture System Supported: ", T::yesNo (status.captureSystemSupported.load()) + " (needs "
                                           + FileLocations::getMinimumCaptureSystemName() + " or later)");
    add ("Capture Session Connected: ", T::yesNo (status.captureSessionConnected.load()));
    add ("Capture Launch In Progress: ", T::yesNo (status.captureLaunchInProgress.load()));
    // The ring flag counts only together with a capture manager; without one the answer is "No"
    // whatever the flag holds.
    add ("Capture PCM Ring Attached: ", T::yesNo (sources.hasCaptureManager && sources.captureRingMapped));
    add ("Capture Is Recording: ", T::yesNo (status.captureRecording.load()));
    // Without a manager there is no state to show, and "n/a" keeps that apart from a real state
    // number such as 0.
    add ("Capture Phase: ", sources.hasCaptureManager ? juce::String (sources.captureTakeState) : juce::String ("n/a"));
    add ("Capture Recorded Seconds: ", juce::String (status.captureRecordedSeconds.load()));
    add ("Capture Ring Overruns: ", juce::String (status.captureRingOverruns.load()));
    add ("Capture Take Rendering: ", T::yesNo (status.captureTakeRendering.load()));
    add ("Capture Held Take: ", heldTake);
    add ("Capture Error Code: ", juce::String (errorCode));
    // The detail text is used only when a client exists; a missing client and an empty detail both
    // read "none".
    add ("Capture Error Detail: ", sources.hasCaptureClient ? T::orPlaceholder (sources.captureErrorDetail, "none")
                                                            : juce::String ("none"));
    add ("Capture Authorization: ", DiagnosticsText::captureAuthorizationText (authorization));
    // Either sign alone is enough, so a block shows up even when only the authorization or only
    // the error code has recorded it.
    add ("Capture Permission Blocked: ", T::yesNo (authorization == 5 || errorCode == 12));
    add ("Capture Companion Path: ",
         T::orPlaceholder (FileLocations::getCaptureCompanionExecutablePath().getFullPathName(), "not installed"));
    add ("Capture Monitor Active: ", T::yesNo (status.captureMonitorActive.load()));
    add ("Capture Monitor Level: ", T::plain (status.captureMonitorVolume.load()));
    add ("Capture Monitor Fill Ms: ", juce::String (status.captureMonitorFillMs.load()));
    add ("Capture Monitor Target Ms: ", "60");
    add ("Capture Monitor Trim Ppm: ", juce::String (status.captureMonitorTrimPpm.load()));
    add ("Capture Monitor Underruns: ", juce::String (status.captureMonitorUnderruns.load()));
    add ("Capture Monitor Laps: ", juce::String (status.captureMonitorLaps.load()));
}

void DiagnosticsReport::addSessionAndProject()
{
    auto& status = processor.runtimeStatus;
    // The track is picked once. The settings read through the reference and the stem state further
    // down then belong to the same track, even if the user switches tracks meanwhile.
    const auto active = processor.activeTrackIndex();
    const auto& track = processor.track (active);
    const auto reverbType = track.reverb.ReverbType.load();
    const auto playbackMode = processor.playbackMode.playbackMode.load();
    const auto sessionNumber = processor.session.sessionNumber.load();
    const auto sessionFolder = processor.getCurrentSessionFolder();
    // Derived from the folder fetched just above rather than from a second query, so the folder
    // and project lines describe the same session.
    const auto projectFile = FileLocations::projectFileIn (sessionFolder);

    add ("Last Export Directory: ", T::orPlaceholder (sources.lastExportDirectory, "Not Set Yet"));
    add ("SpeedSemitone: ", T::plain (track.speed.speedSemitone.load()));
    add ("PitchSemitone: ", T::plain (track.pitch.pitchSemitone.load()));
    add ("BPM Plus Minus: ", T::plain (track.tempo.bpmPlusMinus.load()));
    // Types 1 and 2 have names; for any other type the parentheses stay empty. The type is printed
    // whether or not the reverb is on.
    add ("Reverb: ", T::onOff (track.reverb.UseReverb.load()) + " ("
                         + (reverbType == 1 ? "Serial" : (reverbType == 2 ? "Parallel" : "")) + ")");
    add ("Original Key: ", juce::String (track.key.originalKey.load()) + " (" + (track.key.isMinor.load() ? "Minor" : "Major") + ")");
    add ("Original Tempo: ", T::plain (track.originalTempo.originalTempo.load()));
    add ("Preset Name: ", processor.preset.presetName.get());
    add ("Preset Dirty: ", T::yesNo (processor.preset.isPresetDirty.load()));
    add ("Last Import Path: ", track.lastImport.lastImportPath.get());
    add ("Recent Imports: ", processor.getRecentImports().joinIntoString (", "));
    add ("Latency Samples: ", juce::String (processor.getLatencySamples()));
    add ("Playback Mode: ", juce::String (playbackMode) + (playbackMode == 1 ? " (Simple)" : " (Unknown)"));
    add ("Is Reversed: ", T::onOff (track.reverse.isReversed.load()));
    add ("Stem Mode: ", T::stemSelectionText (track.stemMode.stemMode.load()));
    add ("Stem Engine Available: ", T::yesNo (status.stemSeparationAvailable.load()));
    add ("Stem Helper Installed: ", T::yesNo (FileLocations::getStemHelperExecutablePath().existsAsFile()));
    add ("Stem State: ", T::stemStateText (status.stemJobState[(size_t) active].load()));
    // Session numbers start at 1, so 0 and negative values mean that no number has been claimed
    // yet.
    add ("Session Number: ", sessionNumber < 1 ? juce::String ("(unclaimed)") : juce::String (sessionNumber));
    add ("Session Folder: ", pathOrNone (sessionFolder));
    // An empty File stands for no folder. It is ruled out first, so the disk is asked only about a
    // real path; the project file below is handled the same way.
    add ("Session Folder Exists: ", T::yesNo (sessionFolder != juce::File() && sessionFolder.isDirectory()));
    add ("Project File: ", pathOrNone (projectFile));
    add ("Project File Exists: ", T::yesNo (projectFile != juce::File() && projectFile.existsAsFile()));
    // The name and the saving time count only when the project information is valid. Otherwise
    // both lines read "(none)", even if the sources still hold some text.
    add ("Project Name: ", sources.projectValid ? noneIfEmpty (sources.projectName) : juce::String ("(none)"));
    add ("Project Saved At: ", sources.projectValid ? noneIfEmpty (sources.projectSavedAt) : juce::String ("(none)"));

    const auto& refused = processor.getRefusedHostState();
    // An empty reason means that nothing was refused. Everything after the colon belongs to the
    // "Yes" branch, which names the reason and then tells whether the refused state is still held,
    // with its size, or has since been replaced.
    add ("Host State Refused: ", refused.reason.isEmpty() ? juce::String ("No")
                                 : "Yes (" + refused.reason + "), "
                                       + (refused.kept ? "kept unchanged (" + juce::String ((juce::int64) refused.bytes) + " bytes)"
                                                       : juce::String ("replaced after a change")));
}

// Writes two lines for each track, its state and its cache entry, then one for each cached file
// that holds audio. The job state comes from the live status and the cache part from the copied
// table, so the two can differ, for example while a job is running.
void DiagnosticsReport::addStemTracks()
{
    // The order must match the index order of the entry's files, because the same index picks the
    // name and the file. Should numFiles grow without a name being added here, the new element
    // would be a null pointer.
    static constexpr const char* fileNames[StemCacheTrack::numFiles] = { "Original", "Vocals", "Drums", "Bass", "Other" };

    auto& status = processor.runtimeStatus;
    // Copied once before the loop, so all tracks are described from the same state of the table.
    const auto cache = processor.copyStemCacheTable();

    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto n = juce::String (t + 1);
        const auto index = static_cast<size_t> (t);
        const auto points = processor.copyChopPoints (t);

        // Rankings with mask 0 are passed over; when no other is left, the line says "(none)"
        // instead of ending in an empty list.
        juce::StringArray masks;
        for (const auto& combo : points.comboRankings)
            if (combo.mask != 0)
                masks.add (juce::String (combo.mask));

        text << "\nStem Track " << n << " State: " << T::stemStateText (status.stemJobState[index].load()) << " ("
             << status.stemProgress[index].load() << "%)"
             << ", spec=" << T::yesNo (status.stemSpec[index].load()) << ", used=" << T::yesNo (status.stemUsed[index].load())
             << ", selection=" << T::stemSelectionText (processor.track (t).stemMode.stemMode.load())
             << ", layerRankings=" << (masks.isEmpty() ? juce::String ("(none)") : masks.joinIntoString (","));

        // The saved flag, the recorded folder and the check on the disk are printed side by side,
        // so a cache whose folder has been moved or deleted shows as saved=Yes with
        // folderExists=No.
        const auto& entry = cache.tracks[index];
        text << "\nStem Track " << n << " Cache: saved=" << T::yesNo (entry.stemsSaved) << ", folder=" << noneIfEmpty (entry.folderPath)
             << ", folderExists=" << T::yesNo (isExistingFolder (entry.folderPath)) << ", identity=" << noneIfEmpty (entry.identityKey);

        for (int f = 0; f < StemCacheTrack::numFiles; ++f)
        {
            const auto& file = entry.files[(size_t) f];
            // A file without samples has no rate, scale or checksum worth printing, so it gets no
            // line at all. A track with nothing cached shows only its two lines above.
            if (file.numSamples <= 0)
                continue;
            text << "\nStem Track " << n << " " << fileNames[f] << ": frames=" << file.numSamples
                 << ", rate=" << T::decimals (file.sampleRate, 1) << ", scale=" << T::decimals (file.peakScale, 4)
                 << ", md5=" << noneIfEmpty (file.md5);
        }
    }
}

void DiagnosticsReport::addEngineSettingsAndDrums()
{
    const auto& config = processor.samplerEngineConfig;
    const auto& click = processor.clickTrack;
    // One copy serves the preset, step count, swing and pattern lines, so an edit made meanwhile
    // cannot mix two patterns. The current step is different: it is live status.
    const auto drums = processor.copyDrumMachine();
    const auto drumStep = processor.runtimeStatus.drumCurrentStep.load();
    // Converted to int so that the range check compares signed numbers; against an unsigned size,
    // an index of -1 would turn into a huge value.
    const auto numEntries = static_cast<int> (drums.entries.size());

    juce::String activePreset (drums.activeIndex);
    // The entry is read only after the index has passed both bounds. With five entries 0 to 4 are
    // valid and 5 prints "5 (out of range)"; with an empty list every index takes this branch, so
    // nothing is read.
    if (drums.activeIndex < 0 || drums.activeIndex >= numEntries)
        activePreset << " (out of range)";
    else
        activePreset << " (" << drumGenreName (drums.entries[(size_t) drums.activeIndex]) << ")";

    add ("Disable Gain Reduction: ", T::yesNo (processor.processingEffects.disableGainReduction.load()));
    add ("Disable Limiter: ", T::yesNo (processor.processingEffects.disableLimiter.load()));
    add ("Chop Fade In: ", millisecondsText (config.chopFadeInSeconds.load()));
    add ("Chop Fade Out: ", millisecondsText (config.chopFadeOutSeconds.load()));
    add ("Declick Fade: ", millisecondsText (config.declickFadeSeconds.load()));
    add ("Loop Crossfade: ", millisecondsText (config.loopCrossfadeSeconds.load()));
    add ("Retrigger Crossfade: ", millisecondsText (config.retriggerCrossfadeSeconds.load()));
    add ("Click Enabled: ", T::yesNo (click.enabled.load()));
    add ("Click BPM: ", T::decimals (click.bpm.load(), 1));
    add ("Click Volume: ", T::decimals (click.volume.load(), 2));
    add ("Drum Is Metronome: ", drums.isMetronome ? "Yes (locked)" : "No");
    add ("Drum Active Preset: ", activePreset);
    add ("Drum Preset Count: ", juce::String (numEntries));
    // The bar count follows from the steps alone: 16 or fewer make one bar, more make two.
    add ("Drum Step Count: ", juce::String (drums.stepCount) + (drums.stepCount > 16 ? " (2 bars)" : " (1 bar)"));
    add ("Drum Current Step: ", drumStep < 0 ? juce::String ("idle") : juce::String (drumStep));
    // The delay of the offbeat is half the swing value, counted in steps: a swing of 0.5 delays it
    // by 0.25 of a step.
    add ("Drum Swing: ", T::decimals (drums.swing, 3) + " (offbeat delay " + T::decimals (static_cast<double> (drums.swing) * 0.5, 3)
                             + " step)");
    add ("Drum Snare Voice: ", drums.snareIsClap ? "Clap" : "Snare");
    add ("Drum Custom Pattern: ", drumPatternText (drums));
}

void DiagnosticsReport::addMidiChopsAndPerformance()
{
    auto& status = processor.runtimeStatus;
    const auto mapping = processor.copyMidiMapping();
    const auto active = processor.activeTrackIndex();
    const auto& track = processor.track (active);
    // The copy belongs to the same active track as the settings above, so the chop count and the
    // point counts below fit together.
    const auto points = processor.copyChopPoints (active);

    juce::StringArray bindings;
    // Indexed by the same target number as the mapping's bindings, so the order here has to follow
    // the order of the targets there.
    static constexpr const char* targetNames[MidiMapping::numTargets] = { "Speed", "Pitch", "Tempo" };
    for (int target = 0; target < MidiMapping::numTargets; ++target)
        bindings.add (juce::String (targetNames[target]) + "=" + midiSourceText (mapping.bindings[(size_t) target]));

    // The two counts are independent: a point that is both locked and frozen adds one to each, so
    // their sum can exceed the number of points.
    int locked = 0;
    int frozen = 0;
    for (const auto& point : points.points)
    {
        locked += point.locked ? 1 : 0;
        frozen += point.frozen ? 1 : 0;
    }

    // Loaded once because the value is both tested and printed. Two loads could pass the test for
    // a valid target and then print a negative one.
    const auto learnTarget = status.midiLearnRequestedTarget.load();
    const auto activeChop = status.nowPlayingChop.load();

    // The playing flag means something only when the host reports a position. Without one the text
    // stays "Unknown" rather than claiming that the host has stopped.
    juce::String hostTransport ("Unknown");
    if (status.hostPositionAvailable.load())
        hostTransport = status.hostPlaying.load() ? "Playing" : "Stopped";

    juce::String slots;
    int usedSlots = 0;
    for (int s = 0; s < RuntimeStatus::numVoices; ++s)
    {
        const auto index = static_cast<size_t> (s);
        // A negative track marks a voice that is not in use. Such voices are skipped, but the
        // others keep their slot number, so the printed numbers may have gaps.
        const auto voiceTrack = status.voiceTrack[index].load();
        if (voiceTrack < 0)
            continue;
        ++usedSlots;
        // This flag decides which of two indices applies: the place in the saved pool or the
        // number of a visible chop.
        const auto saved = status.voiceSaved[index].load() != 0;
        // The track is counted from one, but the slot and the chop index are printed as stored,
        // from zero. Slot 0 playing pool entry 3 on the second track gives " [0: t2 pool 3]".
        slots << " [" << s << ": t" << (voiceTrack + 1) << (saved ? " pool " : " visible ")
              << (saved ? status.voiceSavedIndex[index].load() : status.voiceChop[index].load()) << "]";
    }

    juce::StringArray heldNotes;
    for (int note = 0; note < RuntimeStatus::numMidiNotes; ++note)
        if (status.heldNotes[(size_t) note].load())
            heldNotes.add (juce::String (note));

    const auto& explore = status.exploreOverride;
    // Compared up to three times below, so it is loaded once; a change between the comparisons
    // could otherwise print "none" for a valid kind.
    const auto exploreKind = explore.kind.load();
    const auto exploreParam = exploreKind == 0 ? "speed" : (exploreKind == 1 ? "pitch" : (exploreKind == 2 ? "tempo" : "none"));

    add ("MIDI CC Mappings: ", bindings.joinIntoString (", "));
    add ("MIDI Learning Target: ", learnTarget < 0 ? juce::String ("idle") : juce::String (learnTarget));
    add ("Chop Count: ", juce::String (track.chopCount.chopCount.load()));
    add ("Chop Mode: ", track.chopMode.chopMode.load() == 1 ? "Spacey" : "Transient");
    add ("Chop Real Transients: ", juce::String (points.numRealTransients));
    add ("Chop Real Spacey: ", juce::String (points.numRealSpaceyPoints));
    add ("Chop Analysis Valid: ", T::yesNo (points.analysisValid));
    add ("Chop Revision: ", juce::String (points.revision));
    add ("Chop Locked Count: ", juce::String (locked));
    add ("Chop Frozen Count: ", juce::String (frozen));
    add ("Chop Analysis Running: ", T::yesNo (status.chopAnalysisRunning.load()));
    add ("Chop Active Index: ", activeChop < 0 ? juce::String ("none") : juce::String (activeChop));
    add ("Chop Slice Playback Active: ", T::yesNo (status.chopSlicePlaybackActive.load()));
    add ("Active Page: ", juce::String (processor.activePage.activePage.load()));
    add ("Performance Voices: ", processor.performancePolyphony.isPolyphonic.load() ? "Poly" : "Mono");
    add ("Performance Force Midi Hold: ", T::onOff (processor.performanceForceMidiHold.isEnabled.load()));
    add ("Performance Play With DAW: ", T::onOff (processor.performancePlayWithDaw.isEnabled.load()));
    add ("Performance Bypass Spacebar: ", T::onOff (processor.performanceBypassSpacebar.isEnabled.load()));
    add ("Stop Key: ", processor.stopKey.key.load() == 1 ? "Shift+Spacebar" : "Spacebar");
    add ("Host Transport: ", hostTransport);
    add ("Active Slice Track: ", T::oneBased (status.nowPlayingTrack.load()));
    add ("Active Slice Source: ", status.nowPlayingSaved.load() == 1 ? "pool" : "visible");
    add ("Main Path Slice Track: ", T::oneBased (status.mainPathSliceTrack.load()));
    // The index is printed only for a slice from the pool; a visible slice is named without a
    // number.
    add ("Main Path Slice Source: ", status.mainPathSliceSaved.load() == 1 ? "pool " + juce::String (status.mainPathSliceSavedIndex.load())
                                                                           : juce::String ("visible"));
    // The number of busy slots comes first and the bracketed entries follow. Each brings its own
    // leading space, so two busy slots read like "2 [0: ...] [3: ...]".
    add ("Poly UI Slots: ", usedSlots == 0 ? juce::String ("none") : juce::String (usedSlots) + slots);
    add ("Raw Held MIDI Notes: ", heldNotes.isEmpty() ? juce::String ("none") : heldNotes.joinIntoString (" "));
    add ("Explore Active: ", T::yesNo (explore.active.load()));
    add ("Explore Track: ", T::oneBased (explore.track.load()));
    add ("Explore Pool Slot: ", T::oneBased (explore.savedChop.load()));
    add ("Explore Param: ", exploreParam);
    add ("Explore Candidate: ", T::decimals (explore.value.load(), 1));
    add ("Explore Candidate Seq: ", juce::String (status.exploreCandidateSeq.load()));
    add ("Importing Track: ", T::oneBased (status.importingTrack.load()));
}

// Writes three lines per track: its settings with the saved chops, the effects shown, and the
// effects chain. The pool and the rack are copied afresh for each track before anything is printed
// from them.
void DiagnosticsReport::addTracks()
{
    // Read before the loop, so the chops of all tracks are compared with the same engine fades and
    // a change midway cannot make equal chops look different.
    const auto fadeIn = processor.samplerEngineConfig.chopFadeInSeconds.load();
    const auto fadeOut = processor.samplerEngineConfig.chopFadeOutSeconds.load();

    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto& track = processor.track (t);
        const auto pool = processor.copySavedChops (t);
        const auto rack = processor.copyEffectsRack (t);
        const auto triggerMode = track.triggerMode.mode.load();

        // Shown and enabled are separate things: this list holds the effects marked as shown, in
        // the order of their type numbers, while the chain line below follows the rack's own order
        // and marks those that are on.
        juce::StringArray shown;
        for (EffectType type = 0; type < numEffectTypes; ++type)
            if (rack.shown[(size_t) type])
                shown.add (effectDisplayName (type));

        // The count is limited in the same way as in savedChopPoolEntries, so the number printed
        // matches the chops that were looked at. Fewer entries than that may follow, as chops at
        // their defaults leave none.
        text << "\nTrack " << (t + 1) << ": Audio=" << T::yesNo (processor.trackHasAudio (t))
             << " Pool=" << usedCount (pool.count, Model::SavedChops::maxChops) << savedChopPoolEntries (pool, fadeIn, fadeOut)
             << " ChopCount=" << track.chopCount.chopCount.load()
             << " Voices=" << (track.polyphony.isPolyphonic.load() ? "Poly" : "Mono")
             << " Trigger=" << (triggerMode == 1 ? "Gate" : (triggerMode == 2 ? "Hybrid" : "Shot"))
             << " Velocity=" << T::onOff (track.velocityToVolume.enabled.load())
             << " AutoRoundTempo=" << T::onOff (track.autoRoundTempo.enabled.load())
             << " Import=" << noneIfEmpty (track.lastImport.lastImportPath.get())
             << " DisplayName=" << noneIfEmpty (track.displayName.displayName.get());
        text << "\n  FX Shown: " << (shown.isEmpty() ? juce::String ("(none)") : shown.joinIntoString (", "));
        text << "\n  FX: " << effectsChainSummary (rack);
    }
}

void DiagnosticsReport::addReelDialogsAndCounters()
{
    auto& status = processor.runtimeStatus;
    const auto& requests = status.uiRequests;

    // The target is printed even when the dialog is not raised, so a value next to "No" is just
    // what the field holds and does not mean that a request is pending.
    const auto withTarget = [] (bool raised, std::int32_t target) {
        return T::yesNo (raised) + " (Tgt=" + juce::String (target) + ")";
    };

    // One pass over the tracks fills four separate texts. They are added further down, each under
    // its own label, so the report is grouped by subject instead of by track.
    juce::String frames;
    juce::String gaps;
    juce::String meters;
    juce::String pools;
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto n = juce::String (t + 1);
        const auto index = static_cast<size_t> (t);

        const auto chopFrames = processor.copyChopFrames (t);
        // The count is printed as stored, while the loop below uses the limited one. A stored
        // count outside the valid range therefore stays visible in the report without being used
        // as an index.
        frames << "\n  Track " << n << ": Count=" << chopFrames.count << ", Revision=" << chopFrames.revision;
        for (int i = 0; i < usedCount (chopFrames.count, Model::ChopFrames::maxFrames); ++i)
        {
            const auto& frame = chopFrames.frames[(size_t) i];
            // The end is not stored with the frame but worked out from it, so it is printed beside
            // the start and span it comes from.
            frames << "\n    [" << i << "]"
                   << " Start=" << T::decimals (frame.startPercent, 4) << "%"
                   << ", Span=" << T::decimals (frame.spanPercent, 4) << "%"
                   << ", End=" << T::decimals (ChopFrame::endPercent (frame), 4) << "%"
                   << ", LengthId=" << frame.lengthId << ", TargetBpm=" << T::decimals (frame.targetBpm, 2);
        }

        gaps << "\n  Track " << n << ": Start=" << T::decimals (status.lastGapStart[index].load(), 4) << "%"
             << ", End=" << T::decimals (status.lastGapEnd[index].load(), 4) << "%";

        const auto cursor = status.meterWriteIndex[index].load();
        // The cursor points at the column to be written next, so the newest value lies one before
        // it. At cursor 0 the remainder of -1 is -1, and adding meterColumns gives the last
        // column; the second remainder brings every other result back into range.
        const auto newest = static_cast<size_t> (((cursor - 1) % RuntimeStatus::meterColumns + RuntimeStatus::meterColumns)
                                                 % RuntimeStatus::meterColumns);
        // Both levels are taken from the same column, so the input and the gain reduction belong
        // together, and the cursor shows how far the meter has moved between two reports.
        meters << "\n  Track " << n << ": In=" << T::decimals (status.meterInputDb[index][newest].load(), 1) << " dB"
               << ", GR=" << T::decimals (status.meterGainReductionDb[index][newest].load(), 1) << " dB"
               << ", Cursor=" << cursor;

        const auto pool = processor.copySavedChops (t);
        const auto count = usedCount (pool.count, Model::SavedChops::maxChops);
        // Unlike the entries in the track section, this listing has a line for every saved chop,
        // changed or not, because it is about position and identity and not about settings.
        pools << "\n  Track " << n << ": " << count << " saved (revision " << pool.revision << ")";
        for (int i = 0; i < count; ++i)
        {
            const auto& chop = pool.chops[(size_t) i];
            // Counts the other saved chops in the same pool that share some part of this chop's
            // range. Every chop is compared with every other, so an overlapping pair is counted
            // once on each of its two lines.
            int overlaps = 0;
            for (int j = 0; j < count; ++j)
            {
                const auto& other = pool.chops[(size_t) j];
                // Both comparisons are strict, so ranges that only touch do not overlap: 10-20 and
                // 20-30 give 0, while 10-20 and 15-30 give 1 for each. The index test keeps a chop
                // from matching itself; a second chop with the same range still counts.
                if (j != i && other.endPercent > chop.startPercent && chop.endPercent > other.startPercent)
                    ++overlaps;
            }
            pools << "\n    " << (i + 1) << " id=" << chop.id << " [" << T::decimals (chop.startPercent, 3) << "% to "
                  << T::decimals (chop.endPercent, 3) << "%]"
                  << " overlaps=" << overlaps << " \"" << savedChopName (chop) << "\"";
        }
    }

    add ("Accepts MIDI: ", T::yesNo (processor.acceptsMidi()));
    add ("Produces MIDI: ", T::yesNo (processor.producesMidi()));
    add ("Reel Recording Active: ", T::yesNo (status.reelRecordingActive.load()));
    add ("Reel Finalizing: ", T::yesNo (status.reelFinalizing.load()));
    add ("Reel Export Progress: ", juce::String (status.reelExportPercent.load()));
    add ("Reel Captured Samples: ", juce::String (status.reelCapturedSamples.load()));
    add ("Reel Dropped Frames: ", juce::String (status.reelDroppedFrames.load()));
    add ("Reel Audio Xruns: ", juce::String (status.reelAudioXruns.load()));
    add ("Reel Capture Paint Peak Ms: ", T::decimals (status.reelCapturePaintPeakMs.load(), 2));
    add ("Reel Frame Encode Peak Ms: ", T::decimals (status.reelFrameEncodePeakMs.load(), 2));
    add ("Reel Error Code: ", juce::String (status.reelErrorCode.load()));
    // Judged by whether a path was found at all: an empty File means that there is none.
    add ("Reel FFmpeg Available: ", T::yesNo (FileLocations::getFfmpegExecutablePath() != juce::File()));
    add ("Reel Title: ", noneIfEmpty (processor.reelTitle.reelTitle.get()));
    add ("Reel Producer Tag: ", noneIfEmpty (processor.reelTitle.producerTag.get()));
    add ("Track Duplicate Finalizing: ", T::yesNo (status.trackDuplicateActive.load()));
    add ("Duplicate Confirm Dialog: ", T::yesNo (requests.confirmDuplicateTrack.load()) + " (Src="
                                           + juce::String (requests.duplicateSourceTrack.load())
                                           + " Tgt=" + juce::String (requests.duplicateTargetTrack.load()) + ")");
    add ("Track Delete Finalizing: ", T::yesNo (status.trackClearActive.load()));
    add ("Delete Confirm Dialog: ", withTarget (requests.confirmDeleteTrack.load(), requests.deleteTargetTrack.load()));
    add ("Clear Chops Confirm Dialog: ", withTarget (requests.confirmClearChops.load(), requests.clearChopsTargetTrack.load()));
    add ("Clear Stem Cache Confirm Dialog: ", T::yesNo (requests.confirmClearStemCache.load()) + " (Frees="
                                                 + juce::String (requests.clearStemCacheBytes.load()) + ")");
    add ("Auto Round Off Confirm Dialog: ", withTarget (requests.confirmAutoRoundOff.load(), requests.autoRoundOffTargetTrack.load()));
    add ("Fix Chop Length Dialog: ", withTarget (requests.showFixedLengthFrame.load(), requests.fixedLengthFrameTargetTrack.load()));
    // This label and the others that introduce a block have no trailing space, since their value
    // starts with a line break for the first track.
    add ("Fixed Length Frames:", frames);
    add ("Last Clicked Gap Spans:", gaps);
    add ("Effects Racks Rendered Last Block: ", juce::String (status.effectsRacksRendered.load()));
    // The label ends inside an open parenthesis that the value closes, which works because add()
    // puts nothing between the two. The column's width in milliseconds thus stands in the heading
    // of the block.
    add ("Compressor Meter (column ", T::decimals (status.meterColumnMs.load(), 2) + " ms):" + meters);
    add ("Stretcher Frames: MostStepsInOneBlock=", juce::String (status.stretchMostStepsInOneBlock.load())
                                                      + " ForcedSteps=" + juce::String (status.stretchForcedSteps.load())
                                                      + " Bypass=" + T::yesNo (status.stretchSpreadBypass.load()));
    add ("Primed States: Held=", juce::String (status.primedStatesHeld.load())
                                     + " Hits=" + juce::String (status.primedStateHits.load())
                                     + " Misses=" + juce::String (status.primedStateMisses.load())
                                     + " Saves=" + juce::String (status.primedStateSaves.load())
                                     + " Built=" + juce::String (status.primedStatesBuilt.load())
                                     + " Settled=" + T::yesNo (status.primedStatesSettled.load())
                                     + " Mismatches=" + juce::String (status.primedStateMismatches.load())
                                     + " Bypass=" + T::yesNo (status.primedStateBypass.load())
                                     + " LoadWhole=" + T::yesNo (status.primedStateLoadWhole.load())
                                     + " SpreadLoads=" + juce::String (status.primedStateSpreadLoads.load()));
    add ("Saved Chop Pools:", pools);
    add ("Is Standalone: ", T::yesNo (processor.isStandalone()));
}
