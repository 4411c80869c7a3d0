#!/usr/bin/python3
"""Walks the exam road in an installed, running copy of the program from the
outside, through the accessibility bus (AT-SPI), as a screen reader would:
open the exam, Initialize, Next through every question comparing the answer
box with the expected text, then open the result page and see the exam end.

Runs with Debian's Python (python3-pyatspi). The program must be started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus.

usage: installed_road.py --exam URL --result URL --expected FILE [--screenshot FILE]
"""
import argparse
import re
import subprocess
import sys
import time

import pyatspi

CAPTION = "Quorvane2017正式版"
START_ANSWERING = "点击‘下一题’按钮开始答题"
EXAM_FINISHED = "恭喜你，考试完毕！"


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = condition()
        except Exception:  # the tree changes under us while the program works
            value = None
        if value:
            return value
        time.sleep(0.1)
    sys.exit(f"installed road: {what} did not happen within {seconds} s")


def nodes(root):
    yield root
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def find(root, role, name):
    for node in nodes(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def program_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is None:
            continue
        for j in range(application.childCount):
            window = application.getChildAtIndex(j)
            if window is not None and window.name == CAPTION:
                return window
    return None


def enabled(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def press(button):
    button.queryAction().doAction(0)


def text_of(node):
    text = node.queryText().getText(0, -1)
    return text.replace("\r\n", "\n").replace("\u2029", "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exam", required=True)
    parser.add_argument("--result", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--screenshot")
    options = parser.parse_args()
    with open(options.expected, encoding="utf-8") as expected_file:
        expected = expected_file.read()
    questions = len(re.findall(r"^第\d+题：", expected, re.MULTILINE))

    window = wait_for("the main window", program_window, 60)
    address = wait_for("the address box", lambda: find(window, "text", "考试地址"), 10)
    answers = find(window, "text", "答案")
    open_link = find(window, "push button", "打开考试连接")
    initialize = find(window, "push button", "初始化")
    next_question = find(window, "push button", "下一题")
    wait_for("the start-up check enabling the window (is the version service up?)",
             lambda: enabled(open_link), 30)
    print("ok: the installed program started and its version check passed")

    address.queryEditableText().setTextContents(options.exam)
    press(open_link)
    wait_for("the exam page offering Initialize", lambda: enabled(initialize), 60)
    print("ok: the exam page loaded and Initialize is offered")

    press(initialize)
    wait_for("the answer service's reply", lambda: text_of(answers) == START_ANSWERING, 20)
    print("ok: the installed answer service replied")

    # Written as the desktop road test writes what it saw, so the same file
    # of expected answers serves both.
    shown = ""
    for number in range(1, questions + 1):
        press(next_question)
        prefix = f"第{number}题："
        text = wait_for(f"question {number}",
                        lambda: (lambda t: t if t.startswith(prefix) else None)(text_of(answers)), 10)
        shown += ("\n" if number > 1 else "") + text + ("" if text.endswith("\n") else "\n")
        if number == 1 and options.screenshot:
            extents = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["import", "-window", "root", "-crop",
                            f"{extents.width}x{extents.height}+{extents.x}+{extents.y}",
                            "+repage", "-strip", options.screenshot], check=True)
    if shown != expected:
        print("--- shown\n" + shown + "--- expected\n" + expected)
        sys.exit("installed road: the answers differ from the expected ones")
    print(f"ok: all {questions} questions show with the right answers")

    address.queryEditableText().setTextContents(options.result)
    press(open_link)
    wait_for("the result page ending the exam", lambda: text_of(answers) == EXAM_FINISHED, 60)
    if enabled(initialize) or enabled(next_question):
        sys.exit("installed road: exam buttons stay enabled after the result page")
    print("ok: the result page ended the exam")


if __name__ == "__main__":
    main()
