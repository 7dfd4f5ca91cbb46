#pragma once

#include <functional>

namespace platform {

// The desktop's sounds for the three kinds of message, from its sound theme; where none can
// be played (no sound theme, no sound device) the bell rings instead.
void INFOBEEP();
void WARNINGBEEP();
void ERRORBEEP();

// Plays the event of that name from the desktop's sound theme ("dialog-warning"); false when
// it could not be played.
using EventSoundPlayer = std::function<bool(const char *eventId)>;

// Replaces the player (tests listen with their own); answers the one before.
EventSoundPlayer setEventSoundPlayer(EventSoundPlayer player);

} // namespace platform
