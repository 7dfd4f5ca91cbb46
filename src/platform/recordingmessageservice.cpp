/*
 * Records each presented box and answers it from the front of the scripted queue; once the queue
 * is empty, the request's default button answers and the unscripted count rises.
 */
#include "platform/recordingmessageservice.h"

namespace platform {

// The service this call replaces is kept so that the destructor can put it back.
RecordingMessageService::RecordingMessageService() : m_previous(installMessageService(this)) {}

RecordingMessageService::~RecordingMessageService()
{
    installMessageService(m_previous);
}

void RecordingMessageService::script(std::initializer_list<MessageResult> answers)
{
    m_answers.insert(m_answers.end(), answers);
}

MessageResult RecordingMessageService::present(const MessageBoxRequest &request)
{
    m_boxes.append(request);
    if (m_answers.empty()) {
        ++m_unscripted;
        return buttonResult(request.buttons, request.defaultButton);
    }
    const MessageResult answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

} // namespace platform
