#!/usr/bin/env python3
"""Prints the visible text of a demo page as a browser's innerText gives it:
one line per block element, runs of white space folded to one space. Enough
for the demo pages; not a general HTML renderer."""
import argparse
import html.parser
import ssl
import sys
import urllib.request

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


def read_page(source, cafile):
    if source.startswith("https://"):
        context = ssl.create_default_context(cafile=cafile)
        with urllib.request.urlopen(source, context=context, timeout=10) as response:
            return response.read().decode("utf-8")
    with open(source, encoding="utf-8") as page:
        return page.read()


def main():
    arguments = argparse.ArgumentParser(description=__doc__)
    arguments.add_argument("page", help="a page file, or an https:// address")
    arguments.add_argument("--cafile", help="certificate to trust for an https address")
    arguments.add_argument("--markup", help="also write the page's mark-up to this file")
    args = arguments.parse_args()
    markup = read_page(args.page, args.cafile)
    if args.markup:
        with open(args.markup, "w", encoding="utf-8") as out:
            out.write(markup)
    parser = VisibleText()
    parser.feed(markup)
    parser.close()
    parser._end_line()
    sys.stdout.write("\n".join(parser.lines) + "\n")


if __name__ == "__main__":
    main()
