#pragma once

#include "foundation/VLEvent.h"
#include "foundation/VLEventHandler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test
{

/** An event handler that writes what it receives into a shared log: an event as the handler's
    name followed by the event's label (the character in int argument 0), a thread message as
    the name, '#' and the message id. Its answer to an event is configurable (1 by default).

    The log is written on the thread that dispatches; read it only after that thread is done. */
class RecordingHandler : public VLEventHandler
{
public:
    RecordingHandler(VLEventHandler* parent, std::vector<std::string>* log, std::string name = "")
        : VLEventHandler(parent), log_(log), name_(std::move(name))
    {
    }

    std::int32_t handleEvent(VLEvent* event) override
    {
        log_->push_back(name_ + static_cast<char>(event->getIntArg(0)));
        return answer ? answer(*event) : 1;
    }

    void handleThreadMessage(std::int32_t messageId) override
    {
        log_->push_back(name_ + "#" + std::to_string(messageId));
        if (onMessage)
            onMessage(messageId);
    }

    std::function<std::int32_t(const VLEvent&)> answer;
    std::function<void(std::int32_t)> onMessage;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

} // namespace velmora::test
