"""Walks a tree of written index pages in headless Chromium, as a reader would.

Opens the top folder's page and follows, breadth-first, every link that the pages
show: each folder link must land on that folder's page (on the folder itself where a
folder stands in its page's place: never on a page that is another folder's), each file
link on that exact file, "Upper Folder" on the parent's page (not at the top, whose
parent has no page), or on the parent itself where it has no page. The page of a folder
that stands in its parent's page place, which no page links, is opened as a reader
coming from the server's listing of the parent finds it, and walked from there.
On every page it reads what the browser made of it, not the source: the title, the
heading and each name in the two tables must read as the real name (so the declared
character set and every character reference decode right), and every picture must have
loaded. The real names come from the file system at walk time.

Prints one line for each fault and exits 1 when there was any, 0 when the whole tree
reads and links right. Needs Debian's chromium, chromium-driver and python3-selenium.

Usage: walk_pages.py TOP [--page-name NAME] [--charset NAME]
"""

import argparse
import collections
import os
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Offline and quiet: without the background-networking flags Chromium keeps trying to
# reach its services, which a closed network refuses.
CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
]
PICTURES = (b"logo.gif", b"folder.gif", b"file.gif")

# What the browser shows of one page: the title and heading as decoded, whether the
# document is complete, every picture, and the links of the two tables and "Upper
# Folder" as elements to click. Names are read with textContent, so blanks at the ends
# and runs of blanks stay as the page holds them (rendering would fold them).
READ_PAGE = """
const tableOf = (heading) => Array.from(document.querySelectorAll('table')).find(
    (table) => table.rows.length > 0 && table.rows[0].cells[0].textContent.trim() === heading);
const linksOf = (table) => table === undefined ? null :
    Array.from(table.rows).slice(1).map((row) => row.cells[0].querySelector('a')).map(
        (a) => a === null ? null : {element: a, label: a.textContent});
const title = document.querySelector('title');
const heading = document.querySelector('h3');
return {
  charset: document.characterSet,
  title: title === null ? null : title.textContent,
  heading: heading === null ? null : heading.textContent,
  pictures: Array.from(document.images).map(
      (image) => [image.getAttribute('src'), image.complete, image.naturalWidth]),
  folders: linksOf(tableOf('Folder')),
  files: linksOf(tableOf('File Name')),
  upper: Array.from(document.links).filter((a) => a.textContent === 'Upper Folder').map(
      (a) => ({element: a, label: a.textContent})),
};
"""


def shown_part(name):
    """One name as a reader sees it: UTF-8; else, when it holds no UTF-8 character
    besides its stray bytes, Shift-JIS (CP932) when every byte reads so (the user-defined
    area aside) and comes back the same; else UTF-8 with U+FFFD for each byte that is not
    part of a well-formed character."""
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        pass
    text = name.decode("utf-8", "surrogateescape")
    if all(c < "\x80" or "\udc80" <= c <= "\udcff" for c in text):
        try:
            decoded = name.decode("cp932")
            if decoded.encode("cp932") == name and not any(
                    "\ue000" <= c <= "\uf8ff" for c in decoded):
                return decoded
        except UnicodeError:
            pass
    return "".join("\ufffd" if "\udc80" <= c <= "\udcff" else c for c in text)


def shown(path):
    """A name or path as a reader sees it, each part between "/" read on its own."""
    return "/".join(shown_part(part) for part in path.split(b"/"))


def file_url(path):
    return "file://" + urllib.parse.quote_from_bytes(path, safe="/")


def path_of_url(url):
    """The file-system path a file:// URL names, as bytes; None for any other URL, or
    one whose raw "?" or "#" make the browser ask for a shorter path."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "file" or parts.netloc not in ("", "localhost") or "?" in url or "#" in url:
        return None
    return urllib.parse.unquote_to_bytes(parts.path)


def real_entries(folder, page_name):
    """The subfolders and files a page of the folder lists: every entry but the hidden
    ones, the page and its pictures."""
    folders, files = [], []
    for name in os.listdir(folder):
        if name.startswith(b".") or name == page_name or name in PICTURES:
            continue
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            folders.append(name)
        elif os.path.isfile(path):
            files.append(name)
    return folders, files


def text(value):
    return repr(value) if value is not None else "nothing"


class Walk:
    def __init__(self, browser, top, page_name, charset):
        self.browser = browser
        self.top = top
        self.page_name = page_name
        self.charset = charset
        self.faults = []
        self.pages = 0
        self.links = 0
        self.pictures = 0

    def fault(self, folder, message):
        self.faults.append(f"{shown(folder)!r}: {message}")

    def page_path(self, folder):
        return os.path.join(folder, self.page_name)

    def page_place_is_a_folder(self, folder):
        """Whether a folder stands where the folder's page would be: it can have no page,
        and a link to it must land on the folder itself."""
        return os.path.isdir(self.page_path(folder)) and not os.path.islink(self.page_path(folder))

    def landing(self, folder):
        """Where a link to the folder must lead: its page, or the folder itself where a
        folder stands in its page's place."""
        return folder + b"/" if self.page_place_is_a_folder(folder) else self.page_path(folder)

    def target(self, folder, kind, name):
        """Where a link of the kind to the named entry must lead."""
        path = os.path.join(folder, name)
        return self.landing(path) if kind == "folders" else path

    def follow(self, page_url, kind, index):
        """Opens the page again, clicks its index-th link of the kind, and gives the URL
        the browser ends at."""
        self.browser.get(page_url)
        self.browser.execute_script(READ_PAGE)[kind][index]["element"].click()
        self.links += 1
        # A link that leads back to the page itself never changes the URL; any other
        # does once the browser has gone there, which on a busy machine may take a
        # while: only a link that goes nowhere waits out the limit.
        deadline = time.monotonic() + 60
        while self.browser.current_url == page_url and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.browser.current_url

    def run(self):
        starts = collections.deque([(self.top, file_url(self.page_path(self.top)))])
        visited = set()
        while starts:
            queue, starts = starts, collections.deque()
            while queue:
                folder, url = queue.popleft()
                visited.add(folder)
                queue.extend(self.visit(folder, url))
            for folder, subfolders, _ in os.walk(self.top):
                subfolders[:] = [name for name in subfolders if not name.startswith(b".")]
                if folder in visited or self.page_place_is_a_folder(folder):
                    continue
                if self.page_place_is_a_folder(os.path.dirname(folder)):
                    # Its parent has no page that could link it: a reader comes from the
                    # listing that the server shows of the parent, and must find the way up.
                    if os.path.isfile(self.page_path(folder)):
                        starts.append((folder, file_url(self.page_path(folder))))
                        visited.add(folder)
                    continue
                self.fault(folder, "no link of the tree reaches its page")
        return not self.faults

    def visit(self, folder, url):
        """Checks one folder's page, opened at the URL a link led to; gives the
        subfolders whose links led to their pages, with those URLs."""
        if not os.path.isfile(self.page_path(folder)):
            self.fault(folder, "the folder has no page")
            return []
        self.browser.get(url)
        page = self.browser.execute_script(READ_PAGE)
        self.pages += 1
        expected_title = 'FILE LIST of "' + shown(folder) + '/"'
        if page["charset"] != self.charset:
            self.fault(folder, f"the page reads as {page['charset']}, not {self.charset}")
        if page["title"] != expected_title:
            self.fault(folder, f"the title reads {text(page['title'])}, not {expected_title!r}")
        if page["heading"] != expected_title:
            self.fault(folder, f"the heading reads {text(page['heading'])}, not {expected_title!r}")
        self.pictures += len(page["pictures"])
        missing = collections.Counter(
            source for source, complete, width in page["pictures"] if not complete or width == 0)
        for source, count in missing.items():
            self.fault(folder, f"the picture {source!r} did not load ({count} on the page)")

        folders, files = real_entries(folder, self.page_name)
        self.check_links(folder, url, "files", page["files"], files)
        reached = self.check_links(folder, url, "folders", page["folders"], folders)

        upper = page["upper"]
        if len(upper) != 1:
            self.fault(folder, f'the page has {len(upper)} "Upper Folder" links, not one')
        elif folder != self.top:
            landed_url = self.follow(url, "upper", 0)
            parent = os.path.dirname(folder)
            if path_of_url(landed_url) != self.landing(parent):
                self.fault(folder, f'"Upper Folder" lands on {landed_url}, '
                                   f"not on {file_url(self.landing(parent))}")
        return reached

    def check_links(self, folder, url, kind, links, names):
        """Follows each link of one table: its text must read as a real name of the
        kind, and it must lead to that name's target. Gives the targets reached."""
        if links is None:
            self.fault(folder, f"the page has no table of {kind}")
            return []
        unclaimed = collections.defaultdict(list)  # the real names by how they read
        for name in names:
            unclaimed[shown(name)].append(name)
        reached = []
        for index, link in enumerate(links):
            if link is None:
                self.fault(folder, f"row {index + 1} of the {kind} table has no link")
                continue
            label = link["label"]
            landed_url = self.follow(url, kind, index)
            landed = path_of_url(landed_url)
            candidates = unclaimed.get(label, [])
            name = next((n for n in candidates if self.target(folder, kind, n) == landed), None)
            if name is not None:
                if kind == "folders" and not self.page_place_is_a_folder(os.path.join(folder, name)):
                    reached.append((os.path.join(folder, name), landed_url))
            elif candidates:
                name = candidates[0]
                self.fault(folder, f"the link reading {label!r} lands on {landed_url}, "
                                   f"not on {file_url(self.target(folder, kind, name))}")
            else:
                self.fault(folder, f"the link reading {label!r} (no real name) lands on {landed_url}")
                continue
            candidates.remove(name)
        for name in (name for left in unclaimed.values() for name in left):
            self.fault(folder, f"the {kind} table does not show {shown(name)!r} ({name!r})")
        return reached


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + profile]:
        options.add_argument(flag)
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    browser.set_page_load_timeout(60)
    return browser


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("top", help="the folder whose page is the top of the tree")
    parser.add_argument("--page-name", default="00_index.htm", help="the pages' file name")
    parser.add_argument("--charset", default="Shift_JIS", help="the character set the pages read as")
    arguments = parser.parse_args()
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            print(f"walk_pages: {program} is missing: run scripts/setup.sh", file=sys.stderr)
            return 2
    top = os.fsencode(os.path.abspath(arguments.top))
    with tempfile.TemporaryDirectory(prefix="tarnwick-chromium-") as profile:
        browser = start_browser(profile)
        try:
            walk = Walk(browser, top, os.fsencode(arguments.page_name), arguments.charset)
            ok = walk.run()
        except WebDriverException as error:
            print(f"walk_pages: the browser failed: {error}", file=sys.stderr)
            return 2
        finally:
            browser.quit()
    for fault in walk.faults:
        print(fault)
    print(f"{walk.pages} pages, {walk.links} links followed, {walk.pictures} pictures, "
          f"{len(walk.faults)} faults")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
