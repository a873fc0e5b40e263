/*
 * Takes one RestartState through request, take and clear: both hand back the waiting value and
 * empty it, but they leave different states behind.
 */
#include "plugin/engine/playback/RestartState.h"

#include <gtest/gtest.h>

TEST (RestartState, aRequestWaitsUntilItIsTakenOrCleared)
{
    RestartState restart;
    EXPECT_FALSE (restart.isPending());

    restart.request (2);
    EXPECT_TRUE (restart.isPending());
    EXPECT_EQ (restart.waiting.load(), 2);

    EXPECT_EQ (restart.take(), 2);
    EXPECT_FALSE (restart.isPending());
    // Nothing is pending any more, yet taking does not return to idle.
    EXPECT_EQ (restart.state.load(), RestartState::restartRequested);
    EXPECT_EQ (restart.waiting.load(), 0);
    EXPECT_EQ (restart.take(), 0) << "a value is handed over once";

    restart.request (1);
    EXPECT_EQ (restart.clear(), 1);
    EXPECT_EQ (restart.state.load(), RestartState::idle);
    EXPECT_EQ (restart.waiting.load(), 0);
}
