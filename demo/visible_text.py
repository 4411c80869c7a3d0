#!/usr/bin/env python3
"""Prints the visible text of a demo page as a browser's innerText gives it:
one line per block element, runs of white space folded to one space. Enough
for the demo pages; not a general HTML renderer."""
import html.parser
import sys

BLOCKS = {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "form", "body", "br"}
HIDDEN = {"script", "style", "head", "title"}


class VisibleText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []
        self.current = []
        self.hidden = 0

    def _end_line(self):
        text = " ".join("".join(self.current).split())
        if text:
            self.lines.append(text)
        self.current = []

    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1
        elif tag in BLOCKS:
            self._end_line()

    def handle_endtag(self, tag):
        if tag in HIDDEN:
            self.hidden = max(0, self.hidden - 1)
        elif tag in BLOCKS:
            self._end_line()

    def handle_data(self, data):
        if not self.hidden:
            self.current.append(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: visible_text.py PAGE.htm")
    parser = VisibleText()
    with open(sys.argv[1], encoding="utf-8") as page:
        parser.feed(page.read())
    parser.close()
    parser._end_line()
    sys.stdout.write("\n".join(parser.lines) + "\n")


if __name__ == "__main__":
    main()
