"""Asks the search pages of two copies of a tree the same queries in headless Chromium
and requires the same results: one copy indexed by one run, the other by the runs of
--shard K/N, whose search pages read each shard's parts.

Each query's results are compared as what a visitor sees and follows (each row's name,
folder, date, size and both links), in order of name and folder, since results show in
the order their parts load. The first query must find every file: EXPECTED rows.

Prints one line for each fault and exits 1 when there was any. Needs Debian's chromium,
chromium-driver and python3-selenium.

Usage: same_search.py ONE_RUN_PAGE SHARDS_PAGE EXPECTED QUERY...
"""

import os
import sys
import tempfile
import time
import urllib.parse

from selenium.common.exceptions import WebDriverException

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from walk_pages import file_url, start_browser  # noqa: E402

READ_RESULTS = """
const rows = Array.from(document.querySelectorAll('#results tbody tr'));
return {
  done: window.tarnwickSearch !== undefined && tarnwickSearch.done(),
  status: document.getElementById('status').textContent,
  rows: rows.map((row) => {
    const links = row.querySelectorAll('a');
    return [links[0].textContent, links[0].getAttribute('href'), links[1].textContent,
            links[1].getAttribute('href'), row.cells[2].textContent, row.cells[3].textContent];
  }),
};
"""


def results(browser, page, query):
    browser.get(file_url(page) + "?q=" + urllib.parse.quote(query))
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            found = browser.execute_script(READ_RESULTS)
        except WebDriverException:  # the page is still loading
            found = None
        if found is not None and found["done"]:
            return found
        time.sleep(0.05)
    return None


def main():
    one_run, shards = (os.path.abspath(os.fsencode(page)) for page in sys.argv[1:3])
    expected = int(sys.argv[3])
    queries = sys.argv[4:]
    faults = []
    with tempfile.TemporaryDirectory() as profile:
        browser = start_browser(profile)
        try:
            for number, query in enumerate(queries):
                got = [results(browser, page, query) for page in (one_run, shards)]
                if None in got:
                    faults.append(f"{query!r}: the search did not finish")
                    continue
                one, sharded = (sorted(found["rows"]) for found in got)
                if number == 0 and len(one) != expected:
                    faults.append(f"{query!r}: one run's search finds {len(one)} files, not {expected}")
                if one != sharded:
                    faults.append(f"{query!r}: the shards' search differs from one run's: "
                                  f"only one run's {[r for r in one if r not in sharded][:5]}, "
                                  f"only the shards' {[r for r in sharded if r not in one][:5]}")
                if got[0]["status"] != got[1]["status"]:
                    faults.append(f"{query!r}: counts {got[0]['status']!r} and {got[1]['status']!r}")
        finally:
            browser.quit()
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
