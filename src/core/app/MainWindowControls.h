#pragma once

#include <span>
#include <string_view>

#include "app/MainWindowLayout.h"
#include "exam/ExamControls.h"

namespace quorvane::app {

// What a control is, which decides the widget made for it and its look.
enum class ControlKind {
    Caption,        // a transparent label on the background, white
    StatusLabel,    // a transparent label on the background, black
    AddressBox,     // one line of text to type
    AnswerBox,      // several lines, read only, scrolled
    Button,         // a push button with a caption
    PictureButton,  // a button drawn from pictures
    Picture,        // a picture, animated when it is a GIF
    BrowserArea,    // the place the browser fills once it is made
};

// One control of the main window: everything the window needs to make it,
// register it with the exam flow's view, place it and name it for screen
// readers.
struct ControlSpec {
    exam::control::Name name{};  // the design name, also the widget's object name
    ControlKind kind = ControlKind::Caption;
    Rect design{};                      // client coordinates at the design size
    std::string_view text{};            // caption or first text (UTF-8); empty: none
    std::string_view accessibleName{};  // what a screen reader says; empty: the text
    std::string_view picture{};         // the picture (a button's at rest), a resource path
    std::string_view hotPicture{};      // a button's under the mouse and pressed
    int fontPixels = 0;                 // 0: the window's font
    bool enabled = true;
    bool shown = true;
    bool takesFocus = false;  // in the Tab chain, in table order
    // The control it lies over; it is raised above that one. Empty: it
    // overlaps nothing; the two pictures lie over everything.
    exam::control::Name over{};
    bool overEverything = false;
};

// The main window's controls, in the order they are made and tabbed through.
std::span<const ControlSpec> MainWindowControls();

// The control named `name`; std::out_of_range for a name not in the table.
const ControlSpec& MainWindowControl(exam::control::Name name);

// The design rectangle of every control.
ControlRects DesignRects();

}  // namespace quorvane::app
