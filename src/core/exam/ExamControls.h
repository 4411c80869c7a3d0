#pragma once

#include <array>
#include <string_view>

// The design names of the main window's controls (the exam flow drives the
// first group). The window uses the same names as its widgets' object names.
namespace quorvane::exam::control {

using Name = std::string_view;

inline constexpr Name 编辑框地址 = "编辑框地址";
inline constexpr Name 按钮打开连接 = "按钮打开连接";
inline constexpr Name 按钮初始化 = "按钮初始化";
inline constexpr Name 按钮上一题 = "按钮上一题";
inline constexpr Name 按钮下一题 = "按钮下一题";
inline constexpr Name 按钮搜索答案 = "按钮搜索答案";
inline constexpr Name 图片框提示 = "图片框提示";
inline constexpr Name 编辑框答案 = "编辑框答案";
inline constexpr Name 透明标签连接状态 = "透明标签连接状态";

inline constexpr Name 透明标签考试地址 = "透明标签考试地址";
inline constexpr Name 图形按钮删除网站 = "图形按钮删除网站";
inline constexpr Name 按钮查看教程 = "按钮查看教程";
inline constexpr Name 图片框加载 = "图片框加载";
inline constexpr Name 超文本浏览框1 = "超文本浏览框1";

// Every name above: the window must carry each one.
inline constexpr std::array kAll = {
    编辑框地址,       按钮打开连接, 按钮初始化, 按钮上一题,       按钮下一题,
    按钮搜索答案,     图片框提示,   编辑框答案, 透明标签连接状态, 透明标签考试地址,
    图形按钮删除网站, 按钮查看教程, 图片框加载, 超文本浏览框1,
};

}  // namespace quorvane::exam::control
