#pragma once

#include "platform/messageservice.h"

#include <QList>
#include <deque>

namespace platform {

// Test double: records every box and answers from a script, one answer per box in the
// order given. A box without a scripted answer answers its default button and counts as
// unscripted, so a test can tell that more boxes came than it expected.
// While it lives it is the installed service; the previous one is restored afterwards.
class RecordingMessageService : public MessageService
{
public:
    RecordingMessageService();
    ~RecordingMessageService() override;
    RecordingMessageService(const RecordingMessageService &) = delete;
    RecordingMessageService &operator=(const RecordingMessageService &) = delete;

    void script(std::initializer_list<MessageResult> answers);
    // Drops the answers no box took.
    void clearScript() { m_answers.clear(); }

    const QList<MessageBoxRequest> &boxes() const { return m_boxes; }
    int unscripted() const { return m_unscripted; }
    int answersLeft() const { return static_cast<int>(m_answers.size()); }

protected:
    MessageResult present(const MessageBoxRequest &request) override;

private:
    MessageService *m_previous;
    QList<MessageBoxRequest> m_boxes;
    std::deque<MessageResult> m_answers;
    int m_unscripted = 0;
};

} // namespace platform
