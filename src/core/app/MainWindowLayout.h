#pragma once

// Placement of the main window's controls from the window's size.
namespace quorvane::app {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The controls the layout reads or writes, by their design names.
struct MainWindowGeometry {
    Rect 透明标签考试地址;
    Rect 编辑框地址;
    Rect 图形按钮删除网站;
    Rect 按钮打开连接;
    Rect 编辑框答案;
    Rect 按钮上一题;
    Rect 按钮下一题;
    Rect 按钮初始化;
    Rect 按钮搜索答案;
    Rect 按钮查看教程;
    Rect 透明标签连接状态;
    Rect 图片框提示;
    Rect 图片框加载;
    Rect 超文本浏览框1;

    friend bool operator==(const MainWindowGeometry&, const MainWindowGeometry&) = default;
};

// The design rectangles, in client coordinates.
MainWindowGeometry DesignGeometry();

// Keeps the upper band on the right edge of the client area, stretches the
// address box, the answer box and the browser with the window and centres the
// loading picture on the outer size. Tops and heights of the upper band stay.
// The hint picture follows Initialize, then Next, when they are enabled.
// Widths and heights below 0 are written as 0.
MainWindowGeometry LayoutMainWindow(const MainWindowGeometry& current, Size client, Size outer,
                                    bool initializeEnabled, bool nextEnabled);

}  // namespace quorvane::app
