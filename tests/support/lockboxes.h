#pragma once

#include "platform/recordingmessageservice.h"

#include <QProcess>

#include <functional>

namespace testsupport {

// Records the boxes as RecordingMessageService does, and runs `onLockBox` before a box with
// Wiederholen is answered: another program lets go of its lock while the planner reads it. A
// box beyond the script is answered Abbrechen (its default, Wiederholen, would go round for as
// long as the lock is held) and counted.
class BoxHook : public platform::RecordingMessageService
{
public:
    std::function<void()> onLockBox;
    int beyondScript = 0;
    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        if (onLockBox && request.buttons == platform::MessageButtons::RetryCancel)
            onLockBox();
        if (answersLeft() == 0) {
            ++beyondScript;
            script({platform::MessageResult::Cancel});
        }
        return RecordingMessageService::present(request);
    }
};

// Scripts the answers to the lock box of one try: Wiederholen, then Abbrechen (`giveUp`), or
// Wiederholen once, with the program that holds the lock letting go while the box is shown.
inline void answerLockBoxes(BoxHook &boxes, QProcess &holder, bool giveUp)
{
    if (giveUp) {
        boxes.script({platform::MessageResult::Retry, platform::MessageResult::Cancel});
        return;
    }
    boxes.script({platform::MessageResult::Retry});
    boxes.onLockBox = [&holder] {
        holder.closeWriteChannel();
        holder.waitForFinished(10000);
    };
}

} // namespace testsupport
