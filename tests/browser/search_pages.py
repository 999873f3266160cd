"""Tries a tree's search page and its ordering scripts in headless Chromium.

The tree was written by tarnwick-index -r --search --sortable. From file://, or with
--site through Debian's nginx serving the folder SITE (which holds TOP, so the tree is
a subfolder of the site), it searches for every file by its name (typed into the search
box of a folder's page) and clicks the result, which must land on that exact file; each
result's folder must link to its folder's page and its date and size read as on that
page. It asks a folder-path query, the width, composition, case and wildcard rules, and
orders the results by each column; then orders a folder's page by each column of its
tables; a missing part must end the search with a word that it is missing. No name
may run as script: a name that tries sets tarnwickInjected. The expected
names come from the file system at run time and from the table of queries below.

Prints one line for each fault and exits 1 when there was any. Needs Debian's chromium,
chromium-driver, python3-selenium and nginx.

Usage: search_pages.py TOP [--page-name NAME] [--site SITE]
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium.common.exceptions import WebDriverException

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walk_pages import CHROMEDRIVER, CHROMIUM, PICTURES, file_url, path_of_url, shown, start_browser  # noqa: E402

# Queries and the names (as shown) that they must find, exactly.
RULES = [
    ("ﾃﾞｰﾀ", {"データ full.txt", "ﾃﾞｰﾀ half.txt", "テ\u3099ータ combining.txt"}),
    ("データ", {"データ full.txt", "ﾃﾞｰﾀ half.txt", "テ\u3099ータ combining.txt"}),
    ("テ\u3099ータ", {"データ full.txt", "ﾃﾞｰﾀ half.txt", "テ\u3099ータ combining.txt"}),
    ("DATA", {"Data CASE.txt"}),
    ("ＤＡＴＡ", {"Data CASE.txt"}),
    ("case data", {"Data CASE.txt"}),
    ("ﾃﾞ*ﾀ", {"データ full.txt", "ﾃﾞｰﾀ half.txt", "テ\u3099ータ combining.txt"}),
    ("?ata", {"Data CASE.txt"}),
    ("order-?.txt", {"order-a.txt", "order-b.txt", "order-c.txt"}),
    ("data nowhere", set()),
    ("d*z", set()),
    ("/script> inside", {"inside.txt"}),
]

# The files of the ordering checks: by name, size and date they order differently, and
# their shown sizes and dates order differently as text than by value.
ORDER_QUERY = "order-"
ORDERS = {
    "name": ["order-a.txt", "order-b.txt", "order-c.txt"],
    "size": ["order-b.txt", "order-a.txt", "order-c.txt"],
    "date": ["order-c.txt", "order-a.txt", "order-b.txt"],
}

READ_RESULTS = """
const rows = Array.from(document.querySelectorAll('#results tbody tr'));
return {
  done: window.tarnwickSearch !== undefined && tarnwickSearch.done(),
  injected: window.tarnwickInjected !== undefined,
  status: document.getElementById('status').textContent,
  rows: rows.map((row) => {
    const links = row.querySelectorAll('a');
    return {name: links[0].textContent, folder: links[1].textContent,
            folderUrl: links[1].href,
            date: row.cells[2].textContent, size: row.cells[3].textContent};
  }),
};
"""

READ_FILE_TABLE = """
const tables = document.querySelectorAll('table');
const rows = (table) => Array.from(table.rows).slice(1).map(
    (row) => Array.from(row.cells).map((cell) => cell.textContent.trim()));
return {folders: rows(tables[tables.length - 2]), files: rows(tables[tables.length - 1]),
        injected: window.tarnwickInjected !== undefined};
"""

# The file table of a folder's page: each name as its link reads, untrimmed (a name may
# have blanks at its ends), with the date and size its row shows.
READ_PAGE_ROWS = """
const tables = document.querySelectorAll('table');
return {rows: Array.from(tables[tables.length - 1].rows).slice(1).map((row) => [
            row.cells[0].querySelector('a').textContent, row.cells[1].textContent.trim(),
            row.cells[2].textContent.trim()]),
        injected: window.tarnwickInjected !== undefined};
"""

NGINX = "/usr/sbin/nginx"
NGINX_CONFIG = """daemon off;
master_process off;
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{ worker_connections 64; }}
http {{
    include /etc/nginx/mime.types;
    # A file of no known type is shown, as a .txt is, and a text file holding zeros is
    # not taken for a download, so that landing on it can be seen.
    default_type text/plain;
    add_header X-Content-Type-Options nosniff;
    access_log off;
    client_body_temp_path {prefix}/body;
    proxy_temp_path {prefix}/proxy;
    fastcgi_temp_path {prefix}/fastcgi;
    uwsgi_temp_path {prefix}/uwsgi;
    scgi_temp_path {prefix}/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {root};
    }}
}}
"""


class FileUrls:
    """The tree read from file://."""

    def url(self, path):
        return file_url(path)

    def path(self, url):
        return path_of_url(url)


class Site:
    """The folder `root` served by nginx on a free port of 127.0.0.1, started here and
    stopped by its process id."""

    def __init__(self, root, scratch):
        self.root = root
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.base = f"http://127.0.0.1:{port}"
        config = os.path.join(scratch, "nginx.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(NGINX_CONFIG.format(prefix=scratch, port=port, root=os.fsdecode(root)))
        self.error_log = os.path.join(scratch, "error.log")
        self.server = subprocess.Popen([NGINX, "-p", scratch, "-e", self.error_log, "-c", config],
                                       stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.server.poll() is not None:
                raise RuntimeError(f"nginx ended at once: {self.log()}")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise RuntimeError(f"nginx did not listen: {self.log()}")

    def log(self):
        try:
            with open(self.error_log, encoding="utf-8", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def stop(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()

    def url(self, path):
        relative = os.path.relpath(path, self.root)
        return self.base + "/" + urllib.parse.quote_from_bytes(relative, safe="/")

    def path(self, url):
        parts = urllib.parse.urlsplit(url)
        if not url.startswith(self.base + "/") or parts.query or parts.fragment or "#" in url:
            return None
        return os.path.join(self.root, urllib.parse.unquote_to_bytes(parts.path)[1:])


class Check:
    def __init__(self, browser, top, page_name, urls):
        self.browser = browser
        self.top = top
        self.page_name = page_name
        self.urls = urls
        stem, dot, extension = page_name.rpartition(b".")
        self.search_page = (stem + b".search." + extension) if dot and stem else page_name + b".search"
        self.faults = []
        self.searches = 0

    def fault(self, message):
        self.faults.append(message)

    def files(self):
        """(folder shown from the top, name bytes, path) of every file a search can find."""
        found = []
        for folder, subfolders, names in os.walk(self.top):
            subfolders[:] = sorted(name for name in subfolders if not name.startswith(b"."))
            relative = os.path.relpath(folder, self.top)
            shown_folder = "/" if relative == b"." else "/" + shown(relative)
            for name in sorted(names):
                own = name == self.page_name or name in PICTURES or name.startswith(b".")
                if folder == self.top and name.startswith(self.search_page.rsplit(b".", 1)[0]):
                    own = True
                if not own:
                    found.append((shown_folder, name, os.path.join(folder, name)))
        return found

    def wait(self, condition, what):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fault(f"waited in vain for {what}")
        return None

    def search_from(self, page_url, query):
        """Types the query into the search box of the page at page_url and submits it;
        gives the results once the whole index is searched."""
        self.browser.get(page_url)
        box = self.browser.find_element("css selector", "input[name=q]")
        box.send_keys(query)
        box.submit()
        self.searches += 1
        results = self.wait(lambda: self.read_results(), f"the results of {query!r}")
        if results is not None and results["injected"]:
            self.fault(f"{query!r}: a name ran as script on the search page")
        return results

    def read_results(self):
        try:
            results = self.browser.execute_script(READ_RESULTS)
        except WebDriverException:
            return None
        return results if results["done"] else None

    def page_rows(self):
        """(folder shown, name shown) -> (date, size) as each folder's page shows them."""
        rows = {}
        for folder in sorted({os.path.dirname(path) for _, _, path in self.files()}):
            self.browser.get(self.urls.url(os.path.join(folder, self.page_name)))
            table = self.browser.execute_script(READ_PAGE_ROWS)
            if table["injected"]:
                self.fault(f"a name ran as script on the page of {folder!r}")
            relative = os.path.relpath(folder, self.top)
            shown_folder = "/" if relative == b"." else "/" + shown(relative)
            for name, date, size in table["rows"]:
                rows[(shown_folder, name)] = (date, size)
        return rows

    def find_each_file(self):
        rows_of_pages = self.page_rows()
        # Each search starts from a page below the top, so the box's relative link counts.
        start = self.urls.url(os.path.join(self.top, "写真 2024".encode(), self.page_name))
        for folder, name, path in self.files():
            query = shown(name)
            results = self.search_from(start, query)
            if results is None:
                continue
            rows = [row for row in results["rows"] if row["name"] == query and row["folder"] == folder]
            if len(rows) != 1:
                self.fault(f"{query!r} in {folder!r}: {len(rows)} results of that name and folder")
                continue
            if f"{len(results['rows'])} file" not in results["status"]:
                self.fault(f"{query!r}: the count reads {results['status']!r}")
            row = rows[0]
            if [row["date"], row["size"]] != list(rows_of_pages.get((folder, query), ())):
                self.fault(f"{query!r}: shows {row['date']} {row['size']}, its page "
                           f"{rows_of_pages.get((folder, query))}")
            folder_page = os.path.join(os.path.dirname(path), self.page_name)
            if self.urls.path(row["folderUrl"]) != folder_page:
                self.fault(f"{query!r}: its folder links to {row['folderUrl']}")
            index = results["rows"].index(row)
            self.browser.find_elements("css selector", "#results tbody tr")[index].find_element(
                "css selector", "a").click()
            landed = self.wait(lambda: self.urls.path(self.browser.current_url) == path and
                               self.browser.current_url, f"{query!r} to land on its file")
            if landed is None:
                self.fault(f"{query!r}: the result leads to {self.browser.current_url}")

    def folder_query(self):
        expected = sorted(shown(name) for folder, name, _ in self.files() if "😀" in folder)
        results = self.search_from(self.search_url(), "/😀")
        if results is not None:
            got = sorted(row["name"] for row in results["rows"])
            if got != expected or not expected:
                self.fault(f"/😀 finds {got}, not {expected}")

    def search_url(self):
        return self.urls.url(os.path.join(self.top, self.search_page))

    def rules(self):
        for query, expected in RULES:
            results = self.search_from(self.search_url(), query)
            if results is None:
                continue
            got = {row["name"] for row in results["rows"]}
            if got != expected:
                self.fault(f"{query!r} finds {sorted(got)}, not {sorted(expected)}")

    def result_ordering(self):
        results = self.search_from(self.search_url(), ORDER_QUERY)
        if results is None:
            return
        for column, heading in (("size", 3), ("date", 2), ("name", 0)):
            for descending in (False, True):
                self.browser.find_elements("css selector", "#results th")[heading].click()
                got = [row["name"] for row in self.browser.execute_script(READ_RESULTS)["rows"]]
                expected = ORDERS[column][::-1] if descending else ORDERS[column]
                if got != expected:
                    self.fault(f"results by {column}{' descending' if descending else ''}: "
                               f"{got}, not {expected}")

    def page_ordering(self):
        """The file table of the ordering files' folder, and the top's folder table."""
        self.browser.get(self.urls.url(os.path.join(self.top, b"order", self.page_name)))
        for column, heading in (("size", 2), ("date", 1), ("name", 0)):
            for descending in (False, True):
                self.click_heading(-1, heading)
                got = [row[0] for row in self.browser.execute_script(READ_FILE_TABLE)["files"]]
                expected = ORDERS[column][::-1] if descending else ORDERS[column]
                if got != expected:
                    self.fault(f"the page by {column}{' descending' if descending else ''}: "
                               f"{got}, not {expected}")
        self.browser.get(self.urls.url(os.path.join(self.top, self.page_name)))
        before = [row[0] for row in self.browser.execute_script(READ_FILE_TABLE)["folders"]]
        self.click_heading(-2, 0)
        after = [row[0] for row in self.browser.execute_script(READ_FILE_TABLE)["folders"]]
        if len(before) < 2 or after != before[::-1]:
            self.fault(f"the folder table by name descending: {after}, not {before[::-1]}")

    def missing_part(self):
        """A part that cannot be loaded (a shard not yet run) ends the search all the
        same, and the count says so."""
        stem, dot, _ = self.search_page.rpartition(b".")
        part = os.path.join(self.top, (stem if dot else self.search_page) + b".0.js")
        hidden = os.path.join(self.top, b".moved-away.js")
        # A web server's part, loaded by the searches before, may still be fresh in the
        # browser's cache for a tenth of its age; a visitor would then search the old part.
        self.browser.execute_cdp_cmd("Network.enable", {})
        self.browser.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        os.rename(part, hidden)
        try:
            results = self.search_from(self.search_url(), ORDER_QUERY)
        finally:
            os.rename(hidden, part)
        if results is not None and ("could not be loaded" not in results["status"] or
                                    "searching" in results["status"]):
            self.fault(f"without its part the search says {results['status']!r}")

    def click_heading(self, table, column):
        tables = self.browser.find_elements("css selector", "table")
        tables[table].find_elements("css selector", "tr")[0].find_elements(
            "css selector", "td")[column].click()

    def script_errors(self):
        for entry in self.browser.get_log("browser"):
            if entry.get("level") == "SEVERE" and "favicon" not in entry.get("message", ""):
                self.fault(f"the browser reports: {entry.get('message')}")

    def run(self):
        for step in (self.find_each_file, self.folder_query, self.rules, self.result_ordering,
                     self.page_ordering):
            step()
            self.script_errors()
        # Last: the browser rightly reports the missing file.
        self.missing_part()
        self.browser.get_log("browser")
        return not self.faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("top", help="the folder whose page is the top of the tree")
    parser.add_argument("--page-name", default="00_index.htm", help="the pages' file name")
    parser.add_argument("--site", help="a folder holding TOP, served by nginx")
    arguments = parser.parse_args()
    for program in (CHROMIUM, CHROMEDRIVER) + ((NGINX,) if arguments.site else ()):
        if not os.access(program, os.X_OK):
            print(f"search_pages: {program} is missing: run scripts/setup.sh", file=sys.stderr)
            return 2
    top = os.fsencode(os.path.abspath(arguments.top))
    with tempfile.TemporaryDirectory(prefix="tarnwick-chromium-") as profile, \
            tempfile.TemporaryDirectory(prefix="tarnwick-nginx-") as scratch:
        try:
            urls = Site(os.fsencode(os.path.abspath(arguments.site)), scratch) \
                if arguments.site else FileUrls()
        except RuntimeError as error:
            print(f"search_pages: {error}", file=sys.stderr)
            return 2
        browser = start_browser(profile)
        try:
            check = Check(browser, top, os.fsencode(arguments.page_name), urls)
            ok = check.run()
        except WebDriverException as error:
            print(f"search_pages: the browser failed: {error}", file=sys.stderr)
            return 2
        finally:
            browser.quit()
            if arguments.site:
                urls.stop()
    for fault in check.faults:
        print(fault)
    print(f"{check.searches} searches, {len(check.faults)} faults")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
