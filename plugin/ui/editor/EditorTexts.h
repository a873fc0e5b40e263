#pragma once

// Fixed texts of the editor, kept readable here so that they can be reviewed.
struct EditorTexts
{
    // No manual is published yet; an empty address opens nothing.
    static constexpr const char* manualAddress = "";

    static constexpr const char* viewSettingsHint = "View plugin settings.";
    static constexpr const char* buildDatePrefix = "Build Date: ";
    static constexpr const char* screenshotTaken = "Screenshot Taken!";
    static constexpr const char* importedIntoFirstTrack = "Imported into Audio Track A (open a track page to target it)";
    // Followed by the path that could not be shown.
    static constexpr const char* noFileBrowser = "No file browser could be started to show ";
    // Around the reason (first letter in lower case) while a host state that could not be read is
    // kept as it came.
    static constexpr const char* refusedStatePrefix = "This session's saved state could not be read (";
    static constexpr const char* refusedStateSuffix = "); it is kept unchanged until you change something.";
};
