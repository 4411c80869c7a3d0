#include <gtest/gtest.h>

#include "app/MainWindowLayout.h"

namespace quorvane::app {
namespace {

TEST(LayoutMainWindow, PlacesTheDesignWindowAtOneThousandBySixHundred) {
    const MainWindowGeometry g =
        LayoutMainWindow(DesignGeometry(), {1000, 600}, {1016, 658}, false, false);
    EXPECT_EQ(g.图片框加载, (Rect{408, 229, 200, 200}));
    EXPECT_EQ(g.超文本浏览框1, (Rect{8, 176, 985, 416}));
    EXPECT_EQ(g.按钮下一题.left, 662);
    EXPECT_EQ(g.按钮上一题.left, 660);
    EXPECT_EQ(g.按钮初始化.left, 766);
    EXPECT_EQ(g.透明标签连接状态.left, 766);
    EXPECT_EQ(g.按钮打开连接.left, 659);
    EXPECT_EQ(g.图形按钮删除网站.left, 615);
    EXPECT_EQ(g.编辑框答案.width, 642);
    EXPECT_EQ(g.编辑框地址.width, 569);
    EXPECT_EQ(g.按钮搜索答案.left, 528);
    EXPECT_EQ(g.按钮查看教程.left, 895);
    // Tops, heights and the fixed left edges stay as designed.
    EXPECT_EQ(g.编辑框答案.top, 47);
    EXPECT_EQ(g.编辑框答案.height, 121);
    EXPECT_EQ(g.编辑框地址.left, 80);
    EXPECT_EQ(g.图片框提示.left, DesignGeometry().图片框提示.left);
}

TEST(LayoutMainWindow, TruncatesTheHalvedOuterSize) {
    EXPECT_EQ(LayoutMainWindow(DesignGeometry(), {1000, 600}, {1017, 659}, false, false).图片框加载,
              (Rect{408, 229, 200, 200}));
}

TEST(LayoutMainWindow, TheHintFollowsInitializeThenNext) {
    struct Case {
        bool initialize;
        bool next;
        int hintLeft;
    };
    const Case cases[] = {
        {true, false, 766}, {false, true, 662}, {true, true, 662}, {false, false, 123}};
    for (const Case& c : cases) {
        MainWindowGeometry before = DesignGeometry();
        before.图片框提示.left = 123;
        EXPECT_EQ(LayoutMainWindow(before, {1000, 600}, {1016, 658}, c.initialize, c.next)
                      .图片框提示.left,
                  c.hintLeft)
            << c.initialize << c.next;
    }
}

TEST(LayoutMainWindow, DependsOnlyOnTheLastSize) {
    const MainWindowGeometry once =
        LayoutMainWindow(DesignGeometry(), {1000, 600}, {1016, 658}, true, false);
    const MainWindowGeometry maximized =
        LayoutMainWindow(DesignGeometry(), {1904, 1000}, {1920, 1058}, true, false);
    EXPECT_EQ(LayoutMainWindow(maximized, {1000, 600}, {1016, 658}, true, false), once);
    EXPECT_EQ(maximized.按钮下一题.left - once.按钮下一题.left, 904);
    EXPECT_EQ(maximized.编辑框地址.width - once.编辑框地址.width, 904);
}

TEST(LayoutMainWindow, ClampsSizesOfATinyWindowAtZero) {
    const MainWindowGeometry g =
        LayoutMainWindow(DesignGeometry(), {300, 100}, {316, 158}, false, false);
    EXPECT_EQ(g.编辑框地址.width, 0);
    EXPECT_EQ(g.编辑框答案.width, 0);
    EXPECT_EQ(g.超文本浏览框1.height, 0);
    EXPECT_EQ(g.超文本浏览框1.width, 285);
}

}  // namespace
}  // namespace quorvane::app
