#!/usr/bin/python3
"""The operator's console in a real browser (Debian's Chromium, headless,
through chromedriver and Selenium), served over TLS, over a SQLite bank that
a real answer-service serves: signing in fails with a wrong password and works with
the right one; the overview's chart plots the usage the bank holds; an
unanswered question filled in on its page is then answered by the running
service through quorvane-cli; a search, an edit and a removal (through its
confirmation page); an answer holding mark-up shows as text and runs
nothing; an import (a GBK CSV) with one bad line names it in its preview
and applies the rest, its upload's progress shown on the page; the session's
cookies are Secure and HttpOnly; a change posted without its form token is
refused. A screenshot of each page goes to BUILD_DIR/console-screenshots.
Usage: console_browser_test.py BUILD_DIR SOURCE_DIR"""
import datetime
import os
import shutil
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

BUILD, SOURCE = sys.argv[1], sys.argv[2]
ADMIN = os.path.join(BUILD, "services", "admin-service")
SERVICE = os.path.join(BUILD, "services", "answer-service")
CLI = os.path.join(BUILD, "cli", "quorvane-cli")
SHOTS = os.path.join(BUILD, "console-screenshots")
PASSWORD = "a long enough secret"
SCRIPTED = "<img src=x onerror=alert(1)>"
NEW_QUESTION = "控制台补上的新题目是什么？"

passed = failed = 0


def check(name, ok):
    global passed, failed
    if ok:
        passed += 1
        print(f"ok:      {name}", flush=True)
    else:
        failed += 1
        print(f"FAILED:  {name}", flush=True)


sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))
try:
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.common.by import By

    from console_session import headless_chromium, serve_console, start_and_hear, wait_for
except ImportError:
    print("skipped: the console in a browser (no python3-selenium: tools/install-deps.sh installs it)")
    print("0 passed, 0 failed, 1 skipped")
    sys.exit(0)
if not shutil.which("chromedriver") or not shutil.which("chromium"):
    print("skipped: the console in a browser (no chromium/chromedriver: tools/install-deps.sh installs them)")
    print("0 passed, 0 failed, 1 skipped")
    sys.exit(0)

work = tempfile.mkdtemp(prefix="quorvane-console-")
processes = []
driver = None
try:
    bank = os.path.join(work, "bank.sqlite")
    tsv = os.path.join(work, "bank.tsv")
    with open(tsv, "w", encoding="utf-8") as f:
        for k in range(2, 10):
            f.write(f"控制台测试的第{k}道题目是什么？\t答案{k}\n")
        f.write(f"带标记的题目是什么？\t{SCRIPTED}\n")
        f.write("退款多久能到账？\t三天\n")
    subprocess.run([SERVICE, "import", "--bank", bank, "--tsv", tsv], check=True,
                   stderr=subprocess.DEVNULL)
    # Known usage, and the question the bank lacks, as the service records them.
    with sqlite3.connect(bank) as db:
        today = datetime.datetime.now(datetime.timezone.utc).date()
        days = [str(today - datetime.timedelta(days=n)) for n in (2, 1)]
        usage = [(days[0], 4, 40, 30, 2, 8), (days[1], 6, 60, 50, 4, 6)]
        for day in usage:
            db.execute("INSERT INTO daily_usage VALUES (?, ?, ?, ?, ?, ?, X'')", day)
        db.execute("INSERT INTO misses VALUES (?, 7, 1796000000, 1796100000, NULL, 0)",
                   (NEW_QUESTION.encode("gbk"),))
    subprocess.run([ADMIN, "add-user", "ann", "--bank", bank], input=PASSWORD + "\n",
                   text=True, check=True, stderr=subprocess.DEVNULL)

    # On a port of the system's choosing, which the service names: a port
    # picked here could be taken by a test running beside this one first.
    service, answer_port = start_and_hear(
        [SERVICE, "serve", "--bank", bank, "--port", "0", "--similar", "off"],
        os.path.join(work, "answer-service.log"), r"listening on 127\.0\.0\.1:(\d+)",
        "answer-service")
    processes.append(service)
    certificate, key = os.path.join(work, "console.crt"), os.path.join(work, "console.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-days", "2", "-keyout", key, "-out", certificate,
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, stderr=subprocess.DEVNULL)
    console, base = serve_console(ADMIN, bank, work, "--tls-cert", certificate, "--tls-key", key)
    processes.append(console)
    check("the console serves HTTPS", base.startswith("https://"))
    # The certificate above, made for this run, is the one to trust.
    driver = headless_chromium(work, 1280, 900, trust_any_certificate=True)
    driver.set_page_load_timeout(30)
    os.makedirs(SHOTS, exist_ok=True)

    def shot(name):
        driver.save_screenshot(os.path.join(SHOTS, name + ".png"))

    def text(css):
        return driver.find_element(By.CSS_SELECTOR, css).text

    def arrived(part):
        """Waits for the page a form posted to: a submit may return before it loads."""
        if not wait_for(lambda: part in driver.current_url, 10):
            print(f"(still at {driver.current_url}, waiting for {part})", flush=True)

    def sign_in(password):
        driver.get(base + "/login")
        driver.find_element(By.NAME, "name").send_keys("ann")
        driver.find_element(By.NAME, "password").send_keys(password)
        driver.find_element(By.CSS_SELECTOR, "form.signin button").click()
        wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".problem")
                 or driver.current_url == base + "/", 10)

    sign_in("not the password")
    check("a wrong password is refused", "wrong" in text(".problem"))
    shot("sign-in")
    sign_in(PASSWORD)
    check("the right one signs in to the overview", driver.find_element(By.TAG_NAME, "h1").text == "Overview")

    driver.get(base + "/")
    wait_for(lambda: driver.execute_script("return !!(window.Chart && Chart.getChart('usage-chart'))"), 10)
    plotted = driver.execute_script(
        "const c = Chart.getChart('usage-chart');"
        "return {days: c.data.labels, sets: c.data.datasets.map(d => [d.label, d.data])};")
    sets = dict(plotted["sets"]) if plotted else {}
    check("the chart plots the days and numbers the bank holds",
          plotted and plotted["days"] == days and
          sets.get("Questions") == [40, 60] and sets.get("Exact") == [30, 50] and
          sets.get("Near") == [2, 4] and sets.get("Unanswered") == [8, 6])
    check("the hit rate is (exact + near) / questions", text("#hit-rate") == "86.0%")
    shot("overview")

    driver.get(base + "/unanswered")
    shot("unanswered")
    row = driver.find_element(By.XPATH, f"//tr[td[@class='question' and text()='{NEW_QUESTION}']]")
    row.find_element(By.NAME, "answer").send_keys("控制台填的答案")
    row.find_element(By.CSS_SELECTOR, "form.fill button").click()
    arrived("done=filled")
    check("the filled question leaves the list", NEW_QUESTION not in driver.page_source)
    page = os.path.join(work, "page.txt")
    with open(page, "w", encoding="utf-8") as f:
        f.write(f"1、{NEW_QUESTION}\nA、甲\nB、乙\n")
        for k in range(2, 10):
            f.write(f"{k}、控制台测试的第{k}道题目是什么？\nA、甲\nB、乙\n")

    def answered():
        asked = subprocess.run([CLI, "ask", "--page", page, "--port", str(answer_port),
                                "--timeout", "5"], capture_output=True, text=True)
        return "控制台填的答案" in asked.stdout

    check("the running answer service answers it within seconds", wait_for(answered, 10))

    driver.get(base + "/bank")
    search = driver.find_element(By.NAME, "q")
    search.send_keys("第7道")
    search.submit()
    arrived("q=")
    check("a search finds the entry", text("#match-count").startswith("1 of ")
          and "答案7" in text("#entries"))
    shot("bank")
    driver.find_element(By.LINK_TEXT, "Edit").click()
    answer_box = driver.find_element(By.NAME, "answer")
    answer_box.clear()
    answer_box.send_keys("改过的答案7")
    driver.find_element(By.CSS_SELECTOR, "form.entry button").click()
    arrived("done=edited")
    check("an edit is saved", "The entry was changed." in text(".notice"))
    driver.get(base + "/bank?q=" + urllib.request.quote("改过的答案7"))
    driver.find_element(By.LINK_TEXT, "Remove").click()
    shot("remove")
    check("removing asks first", "Remove this entry" in driver.page_source)
    driver.find_element(By.CSS_SELECTOR, "button.danger").click()
    arrived("done=removed")
    driver.get(base + "/bank?q=" + urllib.request.quote("第7道"))
    check("the removed entry is gone", text("#match-count").startswith("0 of "))

    driver.get(base + "/bank?q=" + urllib.request.quote("带标记"))
    cell = driver.find_element(By.CSS_SELECTOR, "#entries td.answer")
    try:
        driver.switch_to.alert
        alerted = True
    except NoAlertPresentException:
        alerted = False
    check("an answer holding mark-up shows as text and runs nothing",
          cell.text == SCRIPTED and not alerted and not driver.find_elements(By.CSS_SELECTOR, "#entries img"))

    upload = os.path.join(work, "upload.csv")
    with open(upload, "w", encoding="gbk", newline="") as f:
        f.write("question,answer\r\n导入的新题目是什么？,\"导入的答案，带逗号\"\r\n"
                "没有答案列的一行\r\n导入的第二道题目是什么？,答案二\r\n")
    driver.get(base + "/import")
    driver.find_element(By.NAME, "file").send_keys(upload)
    driver.find_element(By.CSS_SELECTOR, "form.entry button").click()
    wait_for(lambda: driver.find_elements(By.ID, "preview"), 10)
    shot("import")
    bad = driver.find_elements(By.CSS_SELECTOR, "#bad-lines tbody tr")
    check("an import with one bad line names that line and why",
          len(bad) == 1 and bad[0].text.startswith("3 ") and "2 new entries" in text("#preview"))
    driver.find_element(By.XPATH, "//button[text()='Apply to the bank']").click()
    arrived("done=imported")
    driver.get(base + "/bank?q=" + urllib.request.quote("导入的"))
    check("and applied, its rows are in the bank", text("#match-count").startswith("2 of ")
          and "导入的答案，带逗号" in text("#entries"))

    # A bigger file through a slowed connection: the page shows the share
    # sent while it goes, then the preview; applying says what it does.
    big = os.path.join(work, "big.tsv")
    with open(big, "w", encoding="utf-8") as f:
        for n in range(20000):
            f.write(f"进度测试的第{n}道题目是什么？\t进度答案{n}\n")
    driver.set_network_conditions(offline=False, latency=5, download_throughput=10_000_000,
                                  upload_throughput=400_000)
    driver.get(base + "/import")
    driver.find_element(By.NAME, "file").send_keys(big)
    driver.find_element(By.CSS_SELECTOR, "form.entry button").click()
    seen = []

    def sending():
        state = driver.execute_script(
            "const p = document.querySelector('#progress progress');"
            "return p && !document.getElementById('progress').hidden"
            " ? [p.value, document.querySelector('#progress span').textContent] : null;")
        if state and 0 < state[0] < 100:
            seen.append(state)
        return bool(seen)

    wait_for(sending, 10)
    wait_for(lambda: driver.find_elements(By.ID, "preview"), 30)
    driver.delete_network_conditions()
    check("a big upload's progress shows on the page while it is sent",
          bool(seen) and seen[0][1] == f"Sending: {int(seen[0][0])} % of 1.2 MB")
    check("and its preview follows in place", "20000 new entries" in text("#preview"))
    driver.find_element(By.XPATH, "//button[text()='Apply to the bank']").click()
    arrived("done=imported")
    driver.get(base + "/bank?q=" + urllib.request.quote("进度测试的第19999道"))
    check("and applied, its rows are in the bank", "进度答案19999" in text("#entries"))

    driver.get(base + "/audit")
    shot("audit")
    check("the audit trail names who changed what",
          "ann" in text("#audit") and "edit" in text("#audit") and "remove" in text("#audit"))

    cookies = driver.get_cookies()
    check("the session's cookies are Secure, HttpOnly and SameSite=Strict",
          cookies and all(c.get("secure") and c.get("httpOnly") and c.get("sameSite") == "Strict"
                          for c in cookies))
    cookie = "; ".join(f"{c['name']}={c['value']}" for c in cookies)
    forged = urllib.request.Request(base + "/bank/add", data=b"question=forged&answer=forged",
                                    headers={"Cookie": cookie,
                                             "Content-Type": "application/x-www-form-urlencoded"})
    try:
        status = urllib.request.urlopen(forged, timeout=10,
                                        context=ssl.create_default_context(cafile=certificate)).status
    except urllib.error.HTTPError as refused:
        status = refused.code
    driver.get(base + "/bank?q=forged")
    check("a change posted without its form token is refused (403) and changes nothing",
          status == 403 and text("#match-count").startswith("0 of "))
finally:
    if driver is not None:
        driver.quit()
    for process in processes:
        process.terminate()
        process.wait(timeout=10)
    shutil.rmtree(work, ignore_errors=True)

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
