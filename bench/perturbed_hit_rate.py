#!/usr/bin/env python3
"""How many of the demo pages' questions a perturbed bank still answers.

Exam sites change punctuation, the width of characters and single characters
between sittings; the bank keeps the old wording. For each kind of change this
writes the demo bank with every question changed that way, serves it with the
real answer service (near matches at --similar, and off for comparison), asks
both demo exam pages with quorvane-cli and prints how many of the pages'
questions were answered exactly, answered near, and not at all.

Spaces are not among the changes: a bank question cannot hold one (import
refuses it) and the program removes them from what it sends.

usage: perturbed_hit_rate.py BUILD_DIR [--similar 0.90]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def punctuation(question):
    # Commas and quotation marks go or change kind; the final mark goes.
    question = question.replace("，", "").replace("“", "「").replace("”", "」")
    return question[:-1] if question.endswith("？") else question


def width(question):
    # Full-width digits and letters; ASCII for the full-width punctuation
    # a bank may hold (an ASCII "?" the import refuses, so "？" stays).
    out = []
    for c in question:
        if c.isascii() and c.isalnum():
            out.append(chr(ord(c) - 0x21 + 0xFF01))
        elif c in "，：；（）":
            out.append(",:;()"["，：；（）".index(c)])
        else:
            out.append(c)
    return "".join(out)


def one_character(question):
    # The CJK character nearest the middle becomes the next code point.
    cjk = [i for i, c in enumerate(question) if "\u4e00" <= c <= "\u9fa4"]
    if not cjk:
        return question
    i = cjk[len(cjk) // 2]
    return question[:i] + chr(ord(question[i]) + 1) + question[i + 1:]


def all_of_them(question):
    return one_character(width(punctuation(question)))


CHANGES = [("none", lambda q: q), ("punctuation", punctuation), ("width", width),
           ("one character", one_character), ("all three", all_of_them)]


def run(build, work, rows, similar):
    bank = os.path.join(work, "bank.sqlite")
    tsv = os.path.join(work, "bank.tsv")
    if os.path.exists(bank):
        os.remove(bank)
    with open(tsv, "w", encoding="utf-8") as out:
        out.writelines(f"{q}\t{a}\n" for q, a in rows)
    service = os.path.join(build, "services", "answer-service")
    subprocess.run([service, "import", "--bank", bank, "--tsv", tsv], check=True,
                   stderr=subprocess.DEVNULL)
    log = open(os.path.join(work, "service.log"), "w+")
    server = subprocess.Popen([service, "serve", "--bank", bank, "--port", "0", "--similar", similar],
                              stderr=log)
    try:
        port = None
        for _ in range(200):
            log.seek(0)
            found = re.search(r"listening on [\d.]+:(\d+)", log.read())
            if found:
                port = found.group(1)
                break
            subprocess.run(["sleep", "0.05"])
        if port is None:
            sys.exit("the service did not start")
        totals = [0, 0, 0]
        for page in (1, 2):
            html = os.path.join(SOURCE, "demo", "site", "exam", f"{page}.htm")
            text = os.path.join(work, f"page-{page}.txt")
            with open(text, "w", encoding="utf-8") as out:
                subprocess.run([sys.executable, os.path.join(SOURCE, "demo", "visible_text.py"), html],
                               stdout=out, check=True)
            asked = subprocess.run([os.path.join(build, "cli", "quorvane-cli"), "ask", "--page", text,
                                    "--markup", html, "--port", port],
                                   capture_output=True, text=True, check=True)
            counts = re.search(r"(\d+) answered exactly, (\d+) answered near, (\d+) not answered",
                               asked.stderr)
            for i in range(3):
                totals[i] += int(counts.group(i + 1))
        return totals
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--similar", default="0.90")
    options = parser.parse_args()
    with open(os.path.join(SOURCE, "demo", "bank.tsv"), encoding="utf-8") as bank:
        rows = [line.rstrip("\n").split("\t") for line in bank if line.strip()]
    print(f"demo pages 1 and 2; bank of {len(rows)} answers; each cell: exact + near / not answered")
    print(f"{'bank questions changed':24} {'near matches off':>18} {'near at ' + options.similar:>18}")
    with tempfile.TemporaryDirectory() as work:
        for name, change in CHANGES:
            changed = [(change(q), a) for q, a in rows]
            cells = []
            for similar in ("off", options.similar):
                exact, near, missed = run(options.build, work, changed, similar)
                cells.append(f"{exact} + {near} / {missed}")
            print(f"{name:24} {cells[0]:>18} {cells[1]:>18}")


if __name__ == "__main__":
    main()
