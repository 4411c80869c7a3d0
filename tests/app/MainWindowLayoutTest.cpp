#include <gtest/gtest.h>

#include <string>

#include "app/MainWindowControls.h"
#include "app/MainWindowLayout.h"

namespace quorvane::app {
namespace {

namespace control = exam::control;

// The design size and sizes around it: the smallest the upper band fits in,
// a maximised window, a tall narrow one.
constexpr Size kClients[] = {{1000, 600}, {1016, 640}, {1904, 1000}, {1130, 900}};

Size OuterOf(Size client) {
    return {client.width + 16, client.height + 58};
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.Right() && b.left < a.Right() && a.top < b.Bottom() && b.top < a.Bottom();
}

ControlRects Laid(Size client, bool initializeEnabled = false, bool nextEnabled = false) {
    return LayoutMainWindow(DesignRects(), client, OuterOf(client), initializeEnabled, nextEnabled);
}

// Every control lies in the client area with room of its own, and overlaps
// another only where the table says it lies over it. (The hint picture shows
// only beside an enabled Initialize or Next, whose place it takes.)
TEST(LayoutMainWindow, EveryControlFitsAndOverlapsOnlyWhatItLiesOver) {
    for (const Size client : kClients) {
        for (const bool initializeOffered : {true, false}) {
            const ControlRects placed = Laid(client, initializeOffered, !initializeOffered);
            ASSERT_EQ(placed.size(), MainWindowControls().size());
            for (const ControlSpec& one : MainWindowControls()) {
                const Rect& r = placed.at(one.name);
                SCOPED_TRACE(std::string(one.name) + " at " + std::to_string(client.width) + "x" +
                             std::to_string(client.height));
                EXPECT_GT(r.width, 0);
                EXPECT_GT(r.height, 0);
                EXPECT_GE(r.left, 0);
                EXPECT_GE(r.top, 0);
                EXPECT_LE(r.Right(), client.width);
                EXPECT_LE(r.Bottom(), client.height);
                for (const ControlSpec& other : MainWindowControls()) {
                    const bool declared = one.overEverything || other.overEverything ||
                                          one.over == other.name || other.over == one.name;
                    if (one.name != other.name && !declared) {
                        EXPECT_FALSE(Overlap(r, placed.at(other.name))) << "over " << other.name;
                    }
                }
                if (!one.over.empty()) {
                    EXPECT_TRUE(Overlap(r, placed.at(one.over))) << "off what it lies over";
                }
            }
        }
    }
}

// The upper band keeps its distance to the right edge, the address box, the
// answer box and the browser stretch, the loading picture stays centred, and
// tops and heights never move: one size's placement is another's, shifted.
TEST(LayoutMainWindow, TheUpperBandFollowsTheRightEdgeAndTheBoxesStretch) {
    const ControlRects small = Laid(kClients[0]);
    for (const Size client : kClients) {
        const int dw = client.width - kClients[0].width;
        const int dh = client.height - kClients[0].height;
        const ControlRects placed = Laid(client);
        for (const ControlSpec& spec : MainWindowControls()) {
            const Rect& was = small.at(spec.name);
            const Rect& is = placed.at(spec.name);
            SCOPED_TRACE(std::string(spec.name) + " at width " + std::to_string(client.width));
            if (spec.name == control::图片框加载) {
                EXPECT_EQ(is.left + is.width / 2, was.left + was.width / 2 + dw / 2);
                EXPECT_EQ(is.top + is.height / 2, was.top + was.height / 2 + dh / 2);
                continue;
            }
            EXPECT_EQ(is.top, was.top);
            const bool stretches = spec.name == control::编辑框地址 ||
                                   spec.name == control::编辑框答案 ||
                                   spec.name == control::超文本浏览框1;
            const bool fixedLeft = stretches || spec.name == control::透明标签考试地址 ||
                                   spec.name == control::图片框提示;
            EXPECT_EQ(is.left, was.left + (fixedLeft ? 0 : dw));
            EXPECT_EQ(is.width, was.width + (stretches ? dw : 0));
            EXPECT_EQ(is.height, was.height + (spec.name == control::超文本浏览框1 ? dh : 0));
        }
    }
}

TEST(LayoutMainWindow, TheHintFollowsInitializeThenNextAndElseStays) {
    for (const bool initialize : {false, true}) {
        for (const bool next : {false, true}) {
            ControlRects before = DesignRects();
            before.at(control::图片框提示).left = 123;
            const ControlRects placed =
                LayoutMainWindow(before, kClients[2], OuterOf(kClients[2]), initialize, next);
            const int expected = next         ? placed.at(control::按钮下一题).left
                                 : initialize ? placed.at(control::按钮初始化).left
                                              : 123;
            EXPECT_EQ(placed.at(control::图片框提示).left, expected) << initialize << next;
        }
    }
}

// Placement depends only on the size: laying a maximised window out again at
// the design size gives what the design size gives.
TEST(LayoutMainWindow, DependsOnlyOnTheLastSize) {
    const ControlRects maximized = Laid(kClients[2], true);
    EXPECT_EQ(LayoutMainWindow(maximized, kClients[0], OuterOf(kClients[0]), true, false),
              Laid(kClients[0], true));
}

// A window narrower than the upper band: sizes stop at 0, never below, and
// the loading picture's centre is truncated towards zero, as before.
TEST(LayoutMainWindow, ClampsSizesOfATinyWindowAtZero) {
    const ControlRects placed =
        LayoutMainWindow(DesignRects(), {300, 100}, {317, 159}, false, false);
    for (const auto& [name, rect] : placed) {
        EXPECT_GE(rect.width, 0) << name;
        EXPECT_GE(rect.height, 0) << name;
    }
    EXPECT_EQ(placed.at(control::编辑框地址).width, 0);
    EXPECT_EQ(placed.at(control::超文本浏览框1).height, 0);
    EXPECT_EQ(placed.at(control::图片框加载).left, 58) << "317 / 2 - 100, truncated";
}

// Every name the exam flow drives is a control of the table, once.
TEST(MainWindowControls, HoldEveryDesignNameOnce) {
    for (const control::Name name : control::kAll) {
        int found = 0;
        for (const ControlSpec& spec : MainWindowControls()) {
            found += spec.name == name ? 1 : 0;
        }
        EXPECT_EQ(found, 1) << name;
    }
    EXPECT_EQ(MainWindowControls().size(), control::kAll.size());
    EXPECT_THROW(MainWindowControl("按钮不存在"), std::out_of_range);
}

}  // namespace
}  // namespace quorvane::app
