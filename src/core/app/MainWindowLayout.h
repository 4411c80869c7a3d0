#pragma once

#include <map>
#include <string_view>

#include "exam/ExamControls.h"

// Placement of the main window's controls from the window's size.
namespace quorvane::app {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The controls' rectangles, in client coordinates, by design name.
using ControlRects = std::map<exam::control::Name, Rect, std::less<>>;

// Keeps the upper band on the right edge of the client area, stretches the
// address box, the answer box and the browser with the window and centres the
// loading picture on the outer size. Tops and heights of the upper band stay.
// The hint picture follows Initialize, then Next, when they are enabled.
// Widths and heights below 0 are written as 0. `current` must hold every
// control of MainWindowControls(); the result holds the same.
ControlRects LayoutMainWindow(const ControlRects& current, Size client, Size outer,
                              bool initializeEnabled, bool nextEnabled);

}  // namespace quorvane::app
