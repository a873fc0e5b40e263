/*
 * Keeps names, file texts and encoder settings as compile-time constants with no state.
 */
#pragma once

// Fixed names and texts of the product that several subsystems quote.
struct ProductNames
{
    // Also the stem of the settings file, "Korvo Sampler.settings", so a new name here leaves
    // existing settings behind unread.
    static constexpr const char* pluginName = "Korvo Sampler";
    static constexpr const char* companyFolderName = "Ambrel DSP";

    static constexpr const char* captureCompanionFolderName = "Korvo Audio Capture";
    static constexpr const char* captureCompanionProgramName = "Korvo Audio Capture";
    static constexpr const char* minimumCaptureSystem = "Windows 11";

    static constexpr const char* stemSeparationProgramName = "KorvoStemSeparation";
    static constexpr const char* openVinoRuntimeLibraryName = "libopenvino_c.so";
    static constexpr const char* mp3EncoderProgramName = "lame";
    static constexpr const char* videoEncoderProgramName = "ffmpeg";

    static constexpr const char* captureTakePrefix = "Capture Recording";
    // Runs from year to second in fixed widths, so texts sort by time; hyphens replace colons,
    // which Windows forbids in file names.
    static constexpr const char* captureTakeTimeFormat = "%Y-%m-%d %H-%M-%S";
    static constexpr const char* videoCodec = "libx264";
    static constexpr const char* videoPreset = "medium";
};
