#pragma once

#include "platform/eventsounds.h"

#include <QStringList>

namespace testsupport {

// Records the event sounds asked for while it lives, instead of playing them.
class RecordedSounds
{
public:
    RecordedSounds()
        : m_before(platform::setEventSoundPlayer([this](const char *eventId) {
              m_sounds.append(QString::fromLatin1(eventId));
              return true;
          }))
    {
    }
    ~RecordedSounds() { platform::setEventSoundPlayer(std::move(m_before)); }
    RecordedSounds(const RecordedSounds &) = delete;
    RecordedSounds &operator=(const RecordedSounds &) = delete;

    const QStringList &sounds() const { return m_sounds; }

private:
    QStringList m_sounds;
    platform::EventSoundPlayer m_before;
};

} // namespace testsupport
