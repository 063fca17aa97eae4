#!/usr/bin/env python3
"""Checks that every relative link of the pages resolves: in a Markdown page
each [text](target) that is not a web address names a file or folder that
exists, and a #fragment names a heading of the page it points to (as GitHub
makes a heading's anchor); in a manual page SEE ALSO names the suite's
other pages, and every page it names exists. Prints each link that
does not resolve and fails.

    python3 scripts/links.py [--root DIR] [PAGE ...]

With no pages it checks the Markdown files git tracks and man/*.1 under
DIR (the top of the tree by default).
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^ *(```|~~~)")


def outside_fences(text):
    """The page's lines but those of its fenced blocks, where a link is not
    a link."""
    lines, inside = [], False
    for line in text.splitlines():
        if FENCE.match(line):
            inside = not inside
        elif not inside:
            lines.append(line)
    return lines


def anchors(path):
    """The anchors GitHub gives a page's headings: lower case, every
    character but letters, digits, blanks, - and _ dropped, blanks made -,
    and -1, -2 ... after a repeated one."""
    seen, found = {}, set()
    with open(path, encoding="utf-8") as page:
        for line in outside_fences(page.read()):
            heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not heading:
                continue
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def markdown_faults(path):
    faults = []
    with open(path, encoding="utf-8") as page:
        lines = outside_fences(page.read())
    # A link's text may run over a line break.
    for target in LINK.findall("\n".join(lines)):
        if re.match(r"^[a-z]+:", target):
            continue
        name, _, fragment = target.partition("#")
        where = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
        if not os.path.exists(where):
            faults.append("%s: %s: no such file" % (path, target))
        elif fragment and where.endswith(".md") and fragment not in anchors(where):
            faults.append("%s: %s: no such heading" % (path, target))
    return faults


def manual_faults(path, pages):
    """Each page's SEE ALSO names every other page of the suite, and each
    page it names is one of them or, where man(1) is there to ask, one of
    the system's."""
    faults = []
    with open(path, encoding="utf-8") as page:
        text = page.read()
    see_also = text.split(".SH SEE ALSO", 1)[-1] if ".SH SEE ALSO" in text else ""
    named = set(re.findall(r"^\.BR? (\S+) \((\d)\)", see_also, re.M))
    mine = os.path.basename(path)[:-2]
    for other in sorted(pages - {mine}):
        if (other, "1") not in named:
            faults.append("%s: SEE ALSO does not name %s(1)" % (path, other))
    for name, section in sorted(named):
        if name in pages or not shutil.which("man"):
            continue
        if subprocess.run(["man", "-w", section, name], capture_output=True).returncode != 0:
            faults.append("%s: SEE ALSO %s(%s): no such page" % (path, name, section))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("pages", nargs="*")
    options = parser.parse_args()
    os.chdir(options.root)
    pages = options.pages
    if not pages:
        tracked = subprocess.run(["git", "ls-files", "*.md"], capture_output=True, text=True,
                                 check=True).stdout.split()
        pages = [p for p in tracked if os.path.exists(p)] + sorted(glob.glob("man/*.1"))
    programs = {os.path.basename(p)[:-2] for p in glob.glob("man/*.1")}
    faults = []
    for page in pages:
        if page.endswith(".md"):
            faults += markdown_faults(page)
        else:
            faults += manual_faults(page, programs)
    for fault in faults:
        print(fault)
    if faults:
        print("links: %d that do not resolve" % len(faults))
        return 1
    print("links: every relative link of %d pages resolves" % len(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
