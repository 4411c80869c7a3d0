#pragma once

#include <functional>

namespace quorvane::answer {

// Hands work to the window thread: Post returns at once and the task runs
// there later, in posting order. The window's event loop implements it;
// tests pump a queue.
class Dispatcher {
  public:
    virtual ~Dispatcher() = default;
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace quorvane::answer
