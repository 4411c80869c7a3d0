/*
 * Describes the main window as data: one constant table holds the names, kinds, design rectangles,
 * texts, pictures and starting states of its controls. The functions below hand out the whole
 * table, look up one entry by name, or reduce it to a map of rectangles. That map has a rectangle
 * for each entry, so it can serve as the first layout given to LayoutMainWindow, which needs them
 * all. The table is constant, so callers can share its entries by reference.
 */
#include "app/MainWindowControls.h"

#include <array>
#include <stdexcept>
#include <string>

namespace quorvane::app {
namespace {

namespace control = exam::control;
using enum ControlKind;

// The order of the entries counts, as controls are made and tabbed through in it. An entry that
// names another in over stands after that one, so the lower control is made first. Such overlaps
// are real at the design size: the search button spans 672 to 752 across and 120 to 152 down,
// inside the answer box's 8 to 784 and 47 to 168.
const std::array kControls = {
    ControlSpec{.name = control::透明标签考试地址,
                .kind = Caption,
                .design = {9, 11, 73, 24},
                .text = "考试地址—>"},
    // Screen readers (and the installed-package check, through the same
    // accessibility bus) tell the two text boxes apart by their names.
    ControlSpec{.name = control::编辑框地址,
                .kind = AddressBox,
                .design = {80, 9, 704, 30},
                .text = "请输入自己的考试地址",
                .accessibleName = "考试地址",
                .takesFocus = true,
                .over = control::透明标签考试地址},
    ControlSpec{.name = control::图形按钮删除网站,
                .kind = PictureButton,
                .design = {754, 12, 24, 24},
                .picture = ":/assets/delete-normal.jpg",
                .hotPicture = ":/assets/delete-hot.png",
                .shown = false,
                .takesFocus = true,
                .over = control::编辑框地址},
    ControlSpec{.name = control::按钮打开连接,
                .kind = Button,
                .design = {793, 8, 97, 32},
                .text = "打开考试连接",
                .takesFocus = true},
    ControlSpec{.name = control::编辑框答案,
                .kind = AnswerBox,
                .design = {8, 47, 776, 121},
                .accessibleName = "答案",
                .fontPixels = 19,
                .takesFocus = true},
    ControlSpec{.name = control::按钮上一题,
                .kind = Button,
                .design = {794, 48, 96, 56},
                .text = "上一题",
                .enabled = false,
                .takesFocus = true},
    ControlSpec{.name = control::按钮下一题,
                .kind = Button,
                .design = {794, 112, 94, 56},
                .text = "下一题",
                .enabled = false,
                .takesFocus = true},
    ControlSpec{.name = control::按钮初始化,
                .kind = Button,
                .design = {896, 92, 120, 76},
                .text = "初始化",
                .enabled = false,
                .takesFocus = true},
    ControlSpec{.name = control::按钮搜索答案,
                .kind = Button,
                .design = {672, 120, 80, 32},
                .text = "搜索答案",
                .enabled = false,
                .shown = false,
                .takesFocus = true,
                .over = control::编辑框答案},
    ControlSpec{.name = control::按钮查看教程,
                .kind = Button,
                .design = {1024, 91, 96, 76},
                .text = "查看教程",
                .fontPixels = 13,
                .takesFocus = true},
    ControlSpec{.name = control::透明标签连接状态,
                .kind = StatusLabel,
                .design = {899, 65, 149, 24},
                .text = "状态："},
    // Empty until the browser is made, which then fills it.
    ControlSpec{.name = control::超文本浏览框1, .kind = BrowserArea, .design = {8, 176, 1000, 456}},
    ControlSpec{.name = control::图片框提示,
                .kind = Picture,
                .design = {896, 176, 120, 48},
                .picture = ":/assets/hint.gif",
                .shown = false,
                .overEverything = true},
    ControlSpec{.name = control::图片框加载,
                .kind = Picture,
                .design = {512, 288, 200, 200},
                .picture = ":/assets/loading.gif",
                .overEverything = true},
};

}  // namespace

std::span<const ControlSpec> MainWindowControls() {
    return kControls;
}

// Scans the table from the top and returns a reference into it, which stays valid because the
// table has static storage. An unknown name throws, so a caller cannot go on with the wrong
// control's data.
const ControlSpec& MainWindowControl(exam::control::Name name) {
    for (const ControlSpec& spec : kControls) {
        if (spec.name == name) {
            return spec;
        }
    }
    throw std::out_of_range("no control of the main window is named " + std::string(name));
}

ControlRects DesignRects() {
    ControlRects rects;
    for (const ControlSpec& spec : kControls) {
        // The map is ordered by name, not by table order. If two entries shared a name, emplace
        // would keep the first, the same one MainWindowControl finds.
        rects.emplace(spec.name, spec.design);
    }
    return rects;
}

}  // namespace quorvane::app
