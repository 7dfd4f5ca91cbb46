// The three message sounds ask the desktop's sound theme for its events of the same kinds.

#include "support/recordedsounds.h"

#include <gtest/gtest.h>

TEST(EventSounds, EachKindAsksForTheSoundThemesEventOfThatKind)
{
    testsupport::RecordedSounds sounds;
    platform::INFOBEEP();
    platform::WARNINGBEEP();
    platform::ERRORBEEP();
    EXPECT_EQ(sounds.sounds(), QStringList({"dialog-information", "dialog-warning", "dialog-error"}));
}
