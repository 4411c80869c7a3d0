#include "app/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace quorvane::app {
namespace {

// The status column's left edge: 149 wide, 85 pixels from the right edge.
constexpr int kAnchorFromRight = 234;

int Truncated(double value) {
    return static_cast<int>(std::trunc(value));
}

int AtLeastZero(int value) {
    return std::max(0, value);
}

}  // namespace

MainWindowGeometry DesignGeometry() {
    MainWindowGeometry g;
    g.透明标签考试地址 = {9, 11, 73, 24};
    g.编辑框地址 = {80, 9, 704, 30};
    g.图形按钮删除网站 = {754, 12, 24, 24};
    g.按钮打开连接 = {793, 8, 97, 32};
    g.编辑框答案 = {8, 47, 776, 121};
    g.按钮上一题 = {794, 48, 96, 56};
    g.按钮下一题 = {794, 112, 94, 56};
    g.按钮初始化 = {896, 92, 120, 76};
    g.按钮搜索答案 = {672, 120, 80, 32};
    g.按钮查看教程 = {1024, 91, 96, 76};
    g.透明标签连接状态 = {899, 65, 149, 24};
    g.图片框提示 = {896, 176, 120, 48};
    g.图片框加载 = {512, 288, 200, 200};
    g.超文本浏览框1 = {8, 176, 1000, 456};
    return g;
}

MainWindowGeometry LayoutMainWindow(const MainWindowGeometry& current, Size client, Size outer,
                                    bool initializeEnabled, bool nextEnabled) {
    MainWindowGeometry g = current;
    const int w = client.width;
    const int h = client.height;
    const int anchorLeft = w - kAnchorFromRight;

    g.图片框加载.left = Truncated(outer.width / 2.0 - g.图片框加载.width / 2.0);
    g.图片框加载.top = Truncated(outer.height / 2.0 - g.图片框加载.height / 2.0);
    g.超文本浏览框1.width = AtLeastZero(w - 15);
    g.超文本浏览框1.height = AtLeastZero(h - g.超文本浏览框1.top - 8);
    g.按钮查看教程.left = w - 105;
    g.透明标签连接状态.left = anchorLeft;
    g.按钮下一题.left = anchorLeft - g.按钮下一题.width - 10;
    g.按钮上一题.left = anchorLeft - g.按钮上一题.width - 10;
    g.按钮初始化.left = g.按钮下一题.left + g.按钮下一题.width + 10;
    g.按钮打开连接.left = anchorLeft - g.按钮打开连接.width - 10;
    g.图形按钮删除网站.left = g.按钮打开连接.left - g.图形按钮删除网站.width - 20;
    // The two widths below are computed unclamped, as the next rule reads
    // them, and clamped when written.
    const int answerWidth = g.按钮下一题.left - 20;
    g.编辑框答案.width = AtLeastZero(answerWidth);
    g.编辑框地址.width = AtLeastZero(answerWidth - g.透明标签考试地址.width);
    g.按钮搜索答案.left = g.按钮下一题.left - g.按钮下一题.width - 40;
    if (initializeEnabled) {
        g.图片框提示.left = g.按钮初始化.left;
    }
    if (nextEnabled) {
        g.图片框提示.left = g.按钮下一题.left;
    }
    return g;
}

}  // namespace quorvane::app
