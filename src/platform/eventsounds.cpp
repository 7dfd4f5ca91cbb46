/*
 * Plays the desktop sound-theme event for information, warning or error messages through
 * libcanberra, and rings the application bell whenever the current player answers false. The
 * player is a function-local static that starts as the sound-theme player; setEventSoundPlayer
 * swaps in another and hands back the old one.
 */
#include "platform/eventsounds.h"

#include <QApplication>

#include <canberra.h>

#include <utility>

namespace platform {

namespace {

// One context for the whole run: its sounds play on in the background after the call.
bool playFromSoundTheme(const char *eventId)
{
    // Built on the first call only: if creating or opening fails, the null context stays for the
    // whole run and every later call answers false at once, so the bell rings.
    static ca_context *context = [] {
        ca_context *made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        if (ca_context_open(made) != CA_SUCCESS) {
            ca_context_destroy(made);
            return static_cast<ca_context *>(nullptr);
        }
        return made;
    }();
    return context && ca_context_play(context, 0, CA_PROP_EVENT_ID, eventId, nullptr) == CA_SUCCESS;
}

EventSoundPlayer &player()
{
    static EventSoundPlayer current = playFromSoundTheme;
    return current;
}

void play(const char *eventId)
{
    if (!player()(eventId))
        QApplication::beep();
}

} // namespace

void INFOBEEP() { play("dialog-information"); }
void WARNINGBEEP() { play("dialog-warning"); }
void ERRORBEEP() { play("dialog-error"); }

EventSoundPlayer setEventSoundPlayer(EventSoundPlayer replacement)
{
    return std::exchange(player(), std::move(replacement));
}

} // namespace platform
