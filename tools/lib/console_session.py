"""The operator's console run for a browser: what the console's browser test
and the README picture's tool share. Needs Debian's python3-selenium,
chromium and chromium-driver."""
import os
import re
import shutil
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def wait_for(condition, seconds):
    """True once condition() is, polled every 0.1 s; else False after `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return bool(condition())


def start_and_hear(command, log_path, said, what):
    """Starts `command` with its standard error in `log_path` and waits (20 s
    at most) until the log holds the regular expression `said`: the process
    and the first group it matched. A program given port 0 says its port so."""
    with open(log_path, "w") as log:
        process = subprocess.Popen(command, stderr=log)
    found = []

    def heard():
        with open(log_path) as log:
            found[:] = re.findall(said, log.read())
        return bool(found)

    if not wait_for(heard, 20):
        process.terminate()
        raise RuntimeError(f"{what} never said where it listens")
    return process, found[0]


def serve_console(admin, bank, work, *options):
    """admin-service serving `bank` on a free port, its log in `work`:
    the process and the address it says it serves (http or https)."""
    return start_and_hear([admin, "serve", "--bank", bank, "--port", "0", *options],
                          os.path.join(work, "admin.log"), r"(https?://127\.0\.0\.1:\d+)/",
                          "admin-service")


def headless_chromium(work, width, height, trust_any_certificate=False):
    """Debian's Chromium, headless, with a profile of its own in `work`."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--hide-scrollbars", f"--window-size={width},{height}",
                     f"--user-data-dir={work}/profile"):
        options.add_argument(argument)
    options.accept_insecure_certs = trust_any_certificate
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
