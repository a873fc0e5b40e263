#pragma once

#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/chops/SavedChops.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

class EditorCommands;

// One visible chop point as the screen draws it.
struct ChopPointInfo
{
    double positionPercent = 0.0;
    bool locked = false;
    bool frozen = false;
};

// What one of the engine's voices is doing; an empty voice reads -1, 0, -1, -1, -1, 0, 0.
struct VoiceSlotInfo
{
    int track = -1;
    int savedChop = 0;
    int savedChopIndex = -1;
    int chop = -1;
    float position = -1.0f;
    float start = 0.0f;
    float end = 0.0f;
};

// The current track's chop points: count and mode, hand edits of single points, clearing, and
// playing or seeking from a click on the waveform. Edits of points need a valid analysis.
class ChopCommands
{
public:
    static constexpr int maxChopCount = 40;
    static constexpr int defaultChopCount = 12;

    explicit ChopCommands (EditorCommands& root) : commands (root) {}

    int getChopCount() const;
    int getChopMode() const;
    int getChopPointsRevision() const;
    std::vector<ChopPointInfo> getChopPointInfos (bool includeInsideSavedChops) const;
    std::vector<double> getChopBoundaries() const;
    static int findChopSegmentIndex (const std::vector<double>& boundaries, int count, double percent);
    int findSavedChopForSegment (int track, int segment) const;
    int getVoiceSlots (std::array<VoiceSlotInfo, 8>& slots) const;

    void setChopCount (int count);
    void beginChopCountDrag();
    void dragChopCount (int count);
    void endChopCountDrag();
    void setChopMode (int mode);
    void clearChops();
    void moveChopPoint (int visibleIndex, float percent, int savedChopHint);
    void toggleChopPointLock (int visibleIndex);
    void deleteChopPoint (int visibleIndex);
    void placeChopPoint (float position, int savedChopHint);
    int playAtWaveformPosition (float position, int savedChop, float gapStart, float gapEnd);
    // False when the engine is gone or its task ring refused the request.
    bool releaseChop (int chop);

    // Shared with the pool commands -----------------------------------------------------------
    // Points of the track whose count leaves them hidden go back to their analysed place; sorted.
    static void rederiveForCount (Model::ChopPoints& points, int count);
    static void sortPoints (ChopPointList& points);
    // Array indices of the visible points, by position.
    static std::vector<int> visiblePointIndices (const Model::ChopPoints& points, int chopCount,
                                                 const Model::SavedChops& pool, bool includeInsideSavedChops);
    // Whether the percent lies strictly inside one of the pool's saved chops.
    static bool liesInsideSavedChop (const Model::SavedChops& pool, double percent);
    // Segment k's start and end from the boundaries (0 before the first, 100 after the last).
    static void segmentBounds (const std::vector<double>& boundaries, int segment, double& start, double& end);

private:
    std::vector<double> boundariesOf (int track) const;
    // The visible point's slot in the copy; null without an analysis or such a point.
    ChopPoint* findVisiblePoint (Model::ChopPoints& points, int track, int visibleIndex) const;
    void performChopCount (int track, int count, const Model::ChopPoints& points);
    bool performChopPoints (int track, const Model::ChopPoints& points, const juce::String& name);

    EditorCommands& commands;
};
