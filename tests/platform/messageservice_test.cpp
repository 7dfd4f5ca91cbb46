#include "platform/recordingmessageservice.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageService, RecordingServiceRecordsEveryBoxAndAnswersFromItsScript)
{
    // Two answers for three boxes, so the third box goes beyond the script.
    RecordingMessageService recorder;
    recorder.script({MessageResult::No, MessageResult::Cancel});
    QObject owner;

    // The fifth field is the default button's position: 2 in YesNo is No, the answer the third,
    // unscripted box gets.
    MessageBoxRequest question{"Programmende", "Soll ich auch AutoCAD beenden?", MessageIcon::Question,
                               MessageButtons::YesNo, 2, &owner};
    EXPECT_EQ(messageService().showMessage(question), MessageResult::No);
    EXPECT_EQ(messageService().showMessage({"Fehler", "b", MessageIcon::Error, MessageButtons::OkCancel, 1, nullptr}),
              MessageResult::Cancel);
    // beyond the script: the default button, counted as unscripted
    EXPECT_EQ(messageService().showMessage(question), MessageResult::No);

    // Every box is recorded, scripted or not.
    ASSERT_EQ(recorder.boxes().size(), 3);
    const MessageBoxRequest &first = recorder.boxes()[0];
    EXPECT_EQ(first.caption, "Programmende");
    EXPECT_EQ(first.text, "Soll ich auch AutoCAD beenden?");
    EXPECT_EQ(first.icon, MessageIcon::Question);
    EXPECT_EQ(first.buttons, MessageButtons::YesNo);
    EXPECT_EQ(first.owner, &owner);
    // A request made with nullptr as owner reads back as a null owner.
    EXPECT_TRUE(recorder.boxes()[1].owner.isNull());
    // Only the third box ran past the script, and both scripted answers are used up.
    EXPECT_EQ(recorder.unscripted(), 1);
    EXPECT_EQ(recorder.answersLeft(), 0);
}

TEST(MessageService, RecordersNestAndRestoreTheServiceBefore)
{
    RecordingMessageService outer;
    {
        // The inner recorder takes over messageService() while it lives, so the outer one sees
        // only the box shown after the inner scope ends.
        RecordingMessageService inner;
        messageService().showMessage({"a", "b", MessageIcon::None, MessageButtons::Ok, 1, nullptr});
        EXPECT_EQ(inner.boxes().size(), 1);
    }
    messageService().showMessage({"a", "b", MessageIcon::None, MessageButtons::Ok, 1, nullptr});
    EXPECT_EQ(outer.boxes().size(), 1);
}

TEST(MessageService, DefaultButtonByPosition)
{
    struct Case { MessageButtons buttons; int position; MessageResult expected; };
    // Positions count from 1: position 3 of YesNoCancel is Cancel. Position 0, and position 3 of a
    // two-button set, both give the first button.
    const Case cases[] = {
        {MessageButtons::YesNoCancel, 3, MessageResult::Cancel},
        {MessageButtons::AbortRetryIgnore, 2, MessageResult::Retry},
        {MessageButtons::RetryCancel, 1, MessageResult::Retry},
        {MessageButtons::OkCancel, 0, MessageResult::Ok},       // out of range: the first
        {MessageButtons::YesNo, 3, MessageResult::Yes},
    };
    for (const Case &c : cases)
        EXPECT_EQ(buttonResult(c.buttons, c.position), c.expected) << c.position;
}
