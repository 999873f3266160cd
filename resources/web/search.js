/* The search page of a published tree. The index lies beside this page in parts, each
   a script (a browser opens no other file from file://) that hands its folders to
   tarnwickFolder and says first, with tarnwickParts, how many parts its shard has; see
   docs/search-data.md. The parts load one after another and each is searched as it
   arrives, so the first results show before the whole index is in. */
"use strict";

var tarnwickSearch = (function (settings) {
  var MostRowsShown = 1000;
  var PartsInFlight = 4;

  var folders = [];       /* every folder loaded: { href, shown, entries, names } */
  var searched = 0;       /* folders[0 .. searched) are searched for the query */
  var waiting = [];       /* part files not yet asked for */
  var inFlight = 0;
  var partsLeft = 0;      /* asked for or still to be, of the parts known */
  var firstPartsLeft = settings.shards;
  var counted = {};       /* the shards whose number of parts is known, or never will be */
  var missingParts = 0;   /* parts that could not be loaded (a shard not yet run) */
  var matcher = null;
  var results = [];       /* { folder, at }: entries[at] is the name */
  var order = { column: "", descending: false };
  var rowsShown = 0;      /* results[0 .. rowsShown) are rows of the table */
  var collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: false });

  var queryBox = document.getElementById("query");
  var status = document.getElementById("status");
  var table = document.getElementById("results");
  var body = table.tBodies[0];

  /* Width, composition and letter case do not matter: "ﾃﾞｰﾀ", "データ" with a
     combining mark and "データ" are one word, and "DATA" is "data". */
  function normalized(text) {
    return /^[\x20-\x7e]*$/.test(text) ? text.toLowerCase()
                                       : text.normalize("NFKC").toLowerCase();
  }

  function decodedOrNull(href) {
    try { return decodeURIComponent(href); } catch (error) { return null; }
  }

  /* A name is its href alone, or [href, shown text] where the text is not the href
     decoded (a name that is not UTF-8, or that holds what the pages show otherwise). */
  function hrefOf(name) { return typeof name === "string" ? name : name[0]; }
  function shownOf(name) {
    return typeof name === "string" ? decodedOrNull(name) : name[1];
  }

  function partFile(shard, part) {
    return settings.parts + (settings.shards > 1 ? shard + "of" + settings.shards + "." : "") +
           part + ".js";
  }

  /* One word of the query: a test of a normalized text. */
  function wordTest(word) {
    if (!/[*?]/.test(word)) {
      return function (text) { return text.indexOf(word) >= 0; };
    }
    var pattern = word.replace(/[.+^${}()|[\]\\]/g, "\\$&").replace(/\*/g, "[^]*")
                      .replace(/\?/g, "[^]");
    var expression = new RegExp(pattern, "u");
    return function (text) { return expression.test(text); };
  }

  function makeMatcher(query) {
    var words = normalized(query).split(/\s+/).filter(function (word) { return word !== ""; });
    var nameTests = [];
    var folderTests = [];
    words.forEach(function (word) {
      if (word.charAt(0) === "/") {
        if (word.length > 1) { folderTests.push(wordTest(word.slice(1))); }
      } else {
        nameTests.push(wordTest(word));
      }
    });
    if (nameTests.length === 0 && folderTests.length === 0) { return null; }
    return { names: nameTests, folders: folderTests };
  }

  function allPass(tests, text) {
    for (var i = 0; i < tests.length; ++i) {
      if (!tests[i](text)) { return false; }
    }
    return true;
  }

  function searchFolder(folder) {
    if (!allPass(matcher.folders, folder.normalizedPath ||
                 (folder.normalizedPath = normalized(folder.shown)))) {
      return;
    }
    var entries = folder.entries;
    if (!folder.names) {
      folder.names = [];
      for (var at = 0; at < entries.length; at += 3) {
        folder.names.push(normalized(shownOf(entries[at]) || ""));
      }
    }
    for (var index = 0; index < folder.names.length; ++index) {
      if (allPass(matcher.names, folder.names[index])) {
        results.push({ folder: folder, at: index * 3 });
      }
    }
  }

  function searchLoaded() {
    if (!matcher) { searched = folders.length; return; }
    for (; searched < folders.length; ++searched) { searchFolder(folders[searched]); }
  }

  /* The page's own formats: "mmm/d/yyyy" and "nKB". */
  function shownDate(localSeconds) {
    var date = new Date(localSeconds * 1000);
    var year = String(date.getUTCFullYear());
    while (year.length < 4) { year = "0" + year; }
    return settings.months[date.getUTCMonth()] + "/" + date.getUTCDate() + "/" + year;
  }

  var compareBy = {
    name: function (a, b) {
      return collator.compare(shownOf(a.folder.entries[a.at]) || "",
                              shownOf(b.folder.entries[b.at]) || "");
    },
    folder: function (a, b) { return collator.compare(a.folder.shown, b.folder.shown); },
    date: function (a, b) { return a.folder.entries[a.at + 1] - b.folder.entries[b.at + 1]; },
    size: function (a, b) { return a.folder.entries[a.at + 2] - b.folder.entries[b.at + 2]; }
  };

  function sortResults() {
    if (!order.column) { return; }
    var compare = compareBy[order.column];
    var sign = order.descending ? -1 : 1;
    results.sort(function (a, b) {
      return sign * compare(a, b) || sign * compareBy.folder(a, b) || sign * compareBy.name(a, b);
    });
  }

  function cell(row, content) {
    var td = row.insertCell(-1);
    var font = document.createElement("font");
    font.size = "2";
    if (typeof content === "string") { font.textContent = content; } else { font.appendChild(content); }
    td.appendChild(font);
  }

  function link(href, text) {
    var a = document.createElement("a");
    a.setAttribute("href", href);
    a.textContent = text;
    return a;
  }

  /* Rows already shown stay while results only come after them (no order asked for), so
     a large index is not shown again with each part. */
  function render(again) {
    var shown = Math.min(results.length, MostRowsShown);
    if (again || order.column) {
      body.textContent = "";
      rowsShown = 0;
    }
    var rows = document.createDocumentFragment();
    for (var i = rowsShown; i < shown; ++i) {
      var result = results[i];
      var folder = result.folder;
      var name = folder.entries[result.at];
      var row = document.createElement("tr");
      cell(row, link(folder.href + hrefOf(name), shownOf(name) || "\uFFFD"));
      cell(row, link(folder.href + settings.page, folder.shown));
      cell(row, shownDate(folder.entries[result.at + 1]));
      cell(row, folder.entries[result.at + 2] + "KB");
      rows.appendChild(row);
    }
    body.appendChild(rows);
    rowsShown = shown;
    var text = results.length + (results.length === 1 ? " file" : " files");
    if (results.length > shown) { text += ", the first " + shown + " shown"; }
    if (missingParts > 0) {
      text += "; " + missingParts + (missingParts === 1 ? " part" : " parts") +
              " of the index could not be loaded";
    }
    if (partsLeft > 0 || firstPartsLeft > 0) { text += "; still searching\u2026"; }
    status.textContent = matcher ? text : "";
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (heading) {
      var mark = heading.querySelector("span") || heading.firstChild.appendChild(
        document.createElement("span"));
      mark.textContent = heading.getAttribute("data-order") !== order.column ? ""
        : order.descending ? " \u25BC" : " \u25B2";
    });
  }

  function update(again) {
    searchLoaded();
    sortResults();
    render(again);
  }

  /* A shard's first part that is missing, or says nothing of its parts, still counts
     as answered: else the page would be searching for ever. */
  function countShard(shard) {
    if (counted[shard]) { return false; }
    counted[shard] = true;
    --firstPartsLeft;
    return true;
  }

  function askForParts() {
    while (inFlight < PartsInFlight && waiting.length > 0) {
      var part = waiting.shift();
      var script = document.createElement("script");
      script.src = part.file;
      script.charset = "utf-8";
      ++inFlight;
      script.onload = script.onerror = partArrived(part);
      document.body.appendChild(script);
    }
  }

  function partArrived(part) {
    return function (event) {
      --inFlight;
      --partsLeft;
      if (event.type === "error") { ++missingParts; }
      if (part.first) { countShard(part.shard); }
      update();
      askForParts();
    };
  }

  function query(text) {
    matcher = makeMatcher(text);
    results = [];
    searched = 0;
    update(true);
  }

  table.tHead.addEventListener("click", function (event) {
    var heading = event.target.closest("th");
    if (!heading) { return; }
    var column = heading.getAttribute("data-order");
    order.descending = order.column === column ? !order.descending : false;
    order.column = column;
    sortResults();
    render();
  });

  document.getElementById("search-form").addEventListener("submit", function (event) {
    event.preventDefault();
    query(queryBox.value);
    try {
      history.replaceState(null, "", "?q=" + encodeURIComponent(queryBox.value));
    } catch (error) {
      /* A page opened from a file may not change its address; the search stands. */
    }
  });

  document.getElementById("top-page").setAttribute("href", settings.page);
  queryBox.value = new URLSearchParams(location.search).get("q") || "";
  query(queryBox.value);

  /* The first part of each shard says how many it has; the rest follow. */
  for (var shard = 1; shard <= settings.shards; ++shard) {
    waiting.push({ file: partFile(shard, 0), shard: shard, first: true });
  }
  partsLeft = settings.shards;
  askForParts();

  return {
    parts: function (shard, count) {
      if (!countShard(shard)) { return; }
      for (var part = 1; part < count; ++part) {
        waiting.push({ file: partFile(shard, part), shard: shard, first: false });
      }
      partsLeft += Math.max(count - 1, 0);
    },
    folder: function (href, shown, entries) {
      var path = href.slice(0, -1);
      folders.push({
        href: href,
        shown: typeof shown === "string" ? shown : "/" + (decodedOrNull(path) || path),
        entries: entries
      });
    },
    done: function () { return partsLeft === 0 && firstPartsLeft <= 0; },
    results: function () { return results.length; }
  };
})(tarnwickSearchSettings);

function tarnwickParts(shard, count) { tarnwickSearch.parts(shard, count); }
function tarnwickFolder(href, shown, entries) { tarnwickSearch.folder(href, shown, entries); }
