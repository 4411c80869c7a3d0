#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include "answer/Dispatcher.h"

namespace quorvane::app {

// Posts work to the window thread's event loop; safe from any thread.
class QtDispatcher : public answer::Dispatcher {
  public:
    void Post(std::function<void()> task) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                  Qt::QueuedConnection);
    }
};

}  // namespace quorvane::app
