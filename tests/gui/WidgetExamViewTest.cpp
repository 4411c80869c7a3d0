#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "app/WidgetExamView.h"
#include "support/Gbk.h"

namespace quorvane::app {
namespace {

namespace control = exam::control;
using test::G;

// One control of each kind the window registers, in a parent that owns them.
class WidgetExamViewTest : public ::testing::Test {
  protected:
    WidgetExamViewTest() {
        view.Add(control::编辑框地址, line);
        view.Add(control::编辑框答案, box);
        view.Add(control::透明标签连接状态, label);
        view.Add(control::按钮初始化, button);
        view.Add(control::图片框提示, picture);
    }

    QWidget parent;
    QLineEdit* line = new QLineEdit(&parent);
    QPlainTextEdit* box = new QPlainTextEdit(&parent);
    QLabel* label = new QLabel(&parent);
    QPushButton* button = new QPushButton(&parent);
    QWidget* picture = new QWidget(&parent);
    WidgetExamView view;
};

TEST_F(WidgetExamViewTest, TextsGoToEachKindsOwnProperty) {
    view.SetText(control::编辑框地址, G("地址"));
    EXPECT_EQ(line->text(), QStringLiteral("地址"));
    view.SetText(control::编辑框答案, G("第1题\r\n答案"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("第1题\n答案")) << "paragraphs in the box";
    EXPECT_EQ(view.Text(control::编辑框答案), G("第1题\r\n答案")) << "CR LF again when read";
    view.AppendText(control::编辑框答案, G("\r\n再"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("第1题\n答案\n再"));
    view.SetText(control::透明标签连接状态, G("状态："));
    EXPECT_EQ(label->text(), QStringLiteral("状态："));
    view.SetText(control::按钮初始化, G("初始化"));
    EXPECT_EQ(button->text(), QStringLiteral("初始化"));
    view.SetText(control::图片框提示, G("x"));
    EXPECT_EQ(view.Text(control::图片框提示), "") << "a picture has no text";
}

TEST_F(WidgetExamViewTest, StatesAndPlaceReachTheWidget) {
    view.SetEnabled(control::按钮初始化, false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(view.IsEnabled(control::按钮初始化));
    view.SetVisible(control::图片框提示, false);
    EXPECT_TRUE(picture->isHidden());
    EXPECT_FALSE(view.IsVisible(control::图片框提示));
    view.SetVisible(control::图片框提示, true);
    EXPECT_TRUE(view.IsVisible(control::图片框提示)) << "shown although the parent is not";
    button->move(10, 20);
    view.SetLeftEdge(control::按钮初始化, 300);
    EXPECT_EQ(button->pos(), QPoint(300, 20));
    EXPECT_EQ(view.LeftEdge(control::按钮初始化), 300);
}

TEST_F(WidgetExamViewTest, AnUnknownOrDoubledNameIsCaught) {
    const control::Name misspelt = "按钮初始化 ";
    EXPECT_THROW(view.SetText(misspelt, "x"), std::out_of_range);
    EXPECT_THROW(view.SetEnabled(misspelt, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(view.Text(misspelt)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(view.IsVisible(control::按钮下一题)), std::out_of_range)
        << "a design name the view was never given";
    EXPECT_THROW(view.Add(control::按钮初始化, new QPushButton(&parent)), std::logic_error);
}

}  // namespace
}  // namespace quorvane::app
