#pragma once

namespace quorvane::app {

// How the program runs the browser engine; both halves measured on the
// 100-question exam (bench/desktop_bench.sh).
//
// It draws on the processor, without OpenGL: Qt Quick's software renderer for
// the page view (chosen by the engine's library, browser/WebBrowserEngine.h,
// before its first view), the engine without its GPU process (--disable-gpu),
// and no OpenGL integration in the windowing plugin (QT_XCB_GL_INTEGRATION=none).
// With OpenGL, every repaint of any control composited the whole window, web
// view included, in Mesa's software rasteriser when there is no hardware
// driver: the loading animation alone kept a core 34 % busy, against 6.5 %.
// Even unused, the integration loaded Mesa and its LLVM into the program at
// start-up: 50 MB resident and a slower launch. An exam page needs no 3D; the
// one cost is a line on standard error saying that no OpenGL context could be
// made.
//
// It keeps the engine to the processes the pages need: without an unsandboxed
// zygote (--no-unsandboxed-zygote), which only forks helpers that the program
// never starts, so it sat idle holding 52 MB of resident pages. Helpers that
// are ever needed are started directly instead. The sandbox and its zygote
// stay as they are.
//
// Both are told through the process environment, where the windowing plugin
// and the engine read them; flags and variables the user has set are added
// to, never replaced. Call once, before the QApplication is made; not
// thread-safe (it writes the process environment).
void SetUpEngine();

// Takes back from the environment what SetUpEngine put there, so that the
// programs started from here (the user's web browser, for a link) run as
// they would without us; a browser built on the same engine would otherwise
// start without its GPU. Call once the windowing plugin and the engine have
// read it: after the QApplication and the first browser profile are made.
// Not thread-safe.
void ForgetEngineSetup();

}  // namespace quorvane::app
