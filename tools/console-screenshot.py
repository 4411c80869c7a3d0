#!/usr/bin/python3
"""Makes the picture of the operator's console the README shows
(docs/console-overview.png): the demo bank with a month of made-up usage and
a few unanswered questions, served by a built admin-service, photographed in
Debian's headless Chromium. The usage is seeded, so the picture changes only
when the console's look does (and with the calendar, whose last 30 days it
shows).
Usage: tools/console-screenshot.py [BUILD_DIR]   (default build/dev; needs
admin-service and answer-service built, and python3-selenium, chromium and
chromium-driver from tools/install-deps.sh)"""
import datetime
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from console_session import headless_chromium, serve_console, wait_for  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "dev"))
OUT = os.path.join(SOURCE, "docs", "console-overview.png")
PASSWORD = "a picture for the readme"
REGISTERS = 1024  # the machine sketch's size


def machines_sketch(count, rng):
    """A sketch that estimates about `count` machines: in the linear-counting
    range each machine sets one register."""
    registers = bytearray(REGISTERS)
    for index in rng.sample(range(REGISTERS), count):
        registers[index] = 1
    return bytes(registers)


def main():
    service = os.path.join(BUILD, "services", "answer-service")
    admin = os.path.join(BUILD, "services", "admin-service")
    for program in (service, admin):
        if not os.access(program, os.X_OK):
            sys.exit(f"console-screenshot: {program} is not built (cmake --preset dev, then ninja)")
    work = tempfile.mkdtemp(prefix="quorvane-screenshot-")
    server = driver = None
    try:
        bank = os.path.join(work, "bank.sqlite")
        subprocess.run([service, "import", "--bank", bank, "--tsv",
                        os.path.join(SOURCE, "demo", "bank.tsv")], check=True, stderr=subprocess.DEVNULL)
        rng = random.Random(20180)
        today = datetime.datetime.now(datetime.timezone.utc).date()
        with sqlite3.connect(bank) as db:
            for back in range(30, 0, -1):
                day = today - datetime.timedelta(days=back)
                weekday = day.weekday() < 5
                machines = rng.randint(60, 90) if weekday else rng.randint(20, 35)
                requests = machines * rng.randint(3, 5)
                questions = requests * 20
                unanswered = int(questions * rng.uniform(0.04, 0.09))
                near = int(questions * rng.uniform(0.05, 0.1))
                exact = questions - near - unanswered
                db.execute("INSERT INTO daily_usage VALUES (?, ?, ?, ?, ?, ?, ?)",
                           (str(day), requests, questions, exact, near, unanswered,
                            machines_sketch(machines, rng)))
            for question, asked in (("直播间可以引导买家私下交易吗？", 41),
                                    ("商品详情页能否使用未授权的明星肖像？", 17),
                                    ("预售商品最长可以设置多少天发货？", 9)):
                db.execute("INSERT INTO misses VALUES (?, ?, 1796000000, 1796100000, NULL, 0)",
                           (question.encode("gbk"), asked))
        subprocess.run([admin, "add-user", "operator", "--bank", bank], input=PASSWORD + "\n",
                       text=True, check=True, stderr=subprocess.DEVNULL)
        server, base = serve_console(admin, bank, work)
        driver = headless_chromium(work, 1280, 860)
        driver.get(base + "/login")
        driver.find_element(By.NAME, "name").send_keys("operator")
        driver.find_element(By.NAME, "password").send_keys(PASSWORD)
        driver.find_element(By.CSS_SELECTOR, "form.signin button").click()
        if not wait_for(lambda: driver.current_url == base + "/", 10):
            sys.exit("console-screenshot: signing in failed")
        if not wait_for(lambda: driver.execute_script(
                "return !!(window.Chart && Chart.getChart('usage-chart'))"), 10):
            sys.exit("console-screenshot: the chart was not drawn (is libjs-chart.js installed?)")
        os.makedirs(os.path.dirname(OUT), exist_ok=True)
        driver.save_screenshot(OUT)
        print(f"console-screenshot: wrote {os.path.relpath(OUT, SOURCE)}")
    finally:
        if driver is not None:
            driver.quit()
        if server is not None:
            server.terminate()
            server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
