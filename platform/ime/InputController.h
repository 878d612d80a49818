#pragma once

#include "platform/ime/InputEvent.h"

#include <functional>
#include <memory>

namespace quill {

class TextClient;

// The input method's logic for one text client. The server calls it on the
// main thread: activate when the client gains focus with our input method
// selected, deactivate when it loses either, and every key press and pointer
// press of the field. handleEvent answers at once (true: the host does not
// see the event) and never waits; longer work runs as tasks.
class InputController {
public:
    virtual ~InputController() = default;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual bool handleEvent(const InputEvent &event) = 0;
};

// Makes the controller of a new client. The client outlives its controller.
using InputControllerFactory = std::function<std::unique_ptr<InputController>(TextClient &client)>;

} // namespace quill
