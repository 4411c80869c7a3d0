#pragma once

namespace quorvane::app {

// Draws the window and the pages on the processor, without OpenGL: Qt Quick's
// software renderer for the page view, and the engine without its GPU
// process (--disable-gpu added to QTWEBENGINE_CHROMIUM_FLAGS). With OpenGL,
// every repaint of any control composited the whole window, web view
// included, and without a hardware driver that ran in Mesa's software
// rasteriser: the loading animation alone kept a core 34 % busy, against
// 6.5 % now; the program also needs 40 MB less with an exam loaded and shows
// its window sooner. An exam page needs no 3D.
//
// Call once, before the QApplication is made.
void UseSoftwareRendering();

}  // namespace quorvane::app
