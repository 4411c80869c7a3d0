/*
 * Sets up the control states from which the exam road starts without a screen.
 */
#include "exam/MemoryExamView.h"

namespace quorvane::exam {

MemoryExamView MemoryExamView::AtStartUp() {
    MemoryExamView view;
    for (control::Name button : {control::按钮初始化, control::按钮上一题, control::按钮下一题}) {
        view[button].enabled = false;
    }
    // The values are enabled, visible, left edge and text.
    view[control::按钮搜索答案] = {false, false, 0, ""};
    view[control::图片框提示].visible = false;
    return view;
}

}  // namespace quorvane::exam
