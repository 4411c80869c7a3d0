#!/usr/bin/python3
"""Opens an exam page in a running copy of the desktop program from the
outside, through the accessibility bus, and ends once the page offers
Initialize: what bench/desktop_bench.sh needs to measure the program with the
exam loaded the same way as the bare browser window, from outside.

Runs with Debian's Python (python3-pyatspi); the program must run with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus.

usage: open_exam.py URL
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "packages"))
from installed_road import enabled, find, press, program_window, wait_for  # noqa: E402


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print("usage: open_exam.py URL")
        sys.exit(0 if len(sys.argv) == 2 else 2)
    window = wait_for("the main window", program_window, 30)
    address = wait_for("the address box", lambda: find(window, "text", "考试地址"), 10)
    open_link = find(window, "push button", "打开考试连接")
    initialize = find(window, "push button", "初始化")
    wait_for("the start-up check enabling the window", lambda: enabled(open_link), 30)
    address.queryEditableText().setTextContents(sys.argv[1])
    press(open_link)
    wait_for("the exam page offering Initialize", lambda: enabled(initialize), 60)


if __name__ == "__main__":
    main()
