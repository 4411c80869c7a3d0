/*
 * Computes a new set of rectangles from the old ones and the window's size, without touching any
 * widget. Positions are worked out from the right edge inwards, and several read a value set a few
 * lines earlier, so the order of the assignments matters. What is not assigned keeps its value
 * from the copy.
 */
#include "app/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace quorvane::app {
namespace {

namespace control = exam::control;

// The status column's left edge: 149 wide, 85 pixels from the right edge.
constexpr int kAnchorFromRight = 234;

// Drops the fraction towards zero: an outer width of 801 and a picture 200 wide give 300.5, so
// 300.
int Truncated(double value) {
    return static_cast<int>(std::trunc(value));
}

int AtLeastZero(int value) {
    return std::max(0, value);
}

}  // namespace

ControlRects LayoutMainWindow(const ControlRects& current, Size client, Size outer,
                              bool initializeEnabled, bool nextEnabled) {
    ControlRects placed = current;
    // Looks up with at, so a missing control throws std::out_of_range instead of gaining an empty
    // rectangle.
    const auto at = [&placed](control::Name name) -> Rect& { return placed.at(name); };
    const int w = client.width;
    const int h = client.height;
    const int anchorLeft = w - kAnchorFromRight;

    Rect& loading = at(control::图片框加载);
    loading.left = Truncated(outer.width / 2.0 - loading.width / 2.0);
    loading.top = Truncated(outer.height / 2.0 - loading.height / 2.0);
    Rect& browser = at(control::超文本浏览框1);
    browser.width = AtLeastZero(w - 15);
    browser.height = AtLeastZero(h - browser.top - 8);
    at(control::按钮查看教程).left = w - 105;
    at(control::透明标签连接状态).left = anchorLeft;
    Rect& next = at(control::按钮下一题);
    // With a client width of 1000 the anchor is 766, and a button 94 wide goes to 662. The answer
    // box then gets 662 - 20 = 642.
    next.left = anchorLeft - next.width - 10;
    Rect& previous = at(control::按钮上一题);
    previous.left = anchorLeft - previous.width - 10;
    Rect& initialize = at(control::按钮初始化);
    initialize.left = next.left + next.width + 10;
    Rect& openLink = at(control::按钮打开连接);
    openLink.left = anchorLeft - openLink.width - 10;
    Rect& deleteSite = at(control::图形按钮删除网站);
    deleteSite.left = openLink.left - deleteSite.width - 20;
    // The two widths below are computed unclamped, as the next rule reads
    // them, and clamped when written.
    const int answerWidth = next.left - 20;
    at(control::编辑框答案).width = AtLeastZero(answerWidth);
    at(control::编辑框地址).width = AtLeastZero(answerWidth - at(control::透明标签考试地址).width);
    at(control::按钮搜索答案).left = next.left - next.width - 40;
    Rect& hint = at(control::图片框提示);
    if (initializeEnabled) {
        hint.left = initialize.left;
    }
    // Tested second, so Next wins when both are enabled; with neither, the hint stays where it
    // was.
    if (nextEnabled) {
        hint.left = next.left;
    }
    return placed;
}

}  // namespace quorvane::app
