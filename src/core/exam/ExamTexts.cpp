/*
 * Holds the exam road's fixed messages as GBK bytes, with the two usage instructions joined from a
 * shared beginning and their own endings.
 */
#include "exam/ExamTexts.h"

#include "text/GbkLiteral.h"

namespace quorvane::exam::texts {

using text::Gbk;

const std::string& UsageSteps1To3() {
    // Ends without a line break, so whatever is appended must begin with one.
    return Gbk<
        "1.先阅读免责声明和使用教程\r\n"
        "2.准备好自己的考试地址\r\n"
        "3.在第一行输入框中输入自己的考试地址">();
}

const std::string& InitialAnswerText() {
    // Returned by reference, so the joined string must be static; it is built once, on the first
    // call.
    static const std::string text =
        Gbk<"使用方法：\r\n">() + UsageSteps1To3() +
        Gbk<"\r\n"
            "4.点击‘打开考试连接’按钮\r\n"
            "5.登录自己的天猫账号\r\n"
            "6.进去后点击（初始化按钮），点击下一题查看答案。\r\n"
            "7.系统提示升级的话，请及时升级，如果不升级可能出现无法使用！\r\n"
            "8.提示浏览器版本过低，是因为您的浏览器版本太低了，请升级IE浏览器(一定要是IE),"
            "或者点击求助按钮中的“浏览器升级”按钮。\r\n"
            "9.如果出现网页无法打开，请看‘求助’-‘证书不正确’\r\n"
            "\r\n"
            "温馨提示：登录淘宝时，如果出现‘淘宝滑动条’无法滑动的情况，请最大化窗口，刷新就可以滑动"
            "了">();
    return text;
}

const std::string& UsageText() {
    // Only steps 1 to 3 are shared with InitialAnswerText; from step 4 on, a wording change must
    // be made in each text separately.
    static const std::string text =
        Gbk<"使用方法：\r\n">() + UsageSteps1To3() +
        Gbk<"\r\n"
            "4.点击‘打开考试连接’按钮\r\n"
            "5.登录自己的淘宝账号\r\n"
            "6.进去后点击（初始化按钮）\r\n"
            "温馨提示：如果出现‘淘宝滑动条’无法滑动的情况，请最大化窗口，刷新就可以滑动了">();
    return text;
}

const std::string& ExamFinished() {
    return Gbk<"恭喜你，考试完毕！">();
}

const std::string& StartAnswering() {
    return Gbk<"点击‘下一题’按钮开始答题">();
}

const std::string& Connected() {
    return Gbk<"连接服务器成功！">();
}

const std::string& NotConnected() {
    return Gbk<"未连接">();
}

}  // namespace quorvane::exam::texts
