/* Orders a folder page's tables by a click on a column's heading: the folder table by
   name, the file table by name, date or size, each way in turn. The page carries this
   on one line, so every statement ends with a semicolon and comments are block comments.
   Names keep the page's own order (the program's collation), so a name's key is its
   row's place; dates and sizes order by their values, ties by name. The caller gives
   the month names that the page's dates use. */
(function (months) {
  "use strict";
  var tables = document.getElementsByTagName("table");
  if (tables.length < 2) { return; }

  function cellText(row, column) {
    var cell = row.cells[column];
    return cell ? cell.textContent.trim() : "";
  }

  function byPlace(row) { return row.tarnwickPlace; }

  /* "mmm/d/yyyy": the month's name may hold a slash of its own, so the day and the
     year are taken from the end. */
  function byDate(row) {
    var parts = cellText(row, 1).split("/");
    var year = Number(parts.pop());
    var day = Number(parts.pop());
    var month = months.indexOf(parts.join("/"));
    return (year * 12 + month) * 32 + day;
  }

  function bySize(row) { return parseInt(cellText(row, 2), 10); }

  function compareKeyed(descending) {
    return function (a, b) {
      var order = a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
      if (descending) { order = -order; }
      return order || a.row.tarnwickPlace - b.row.tarnwickPlace;
    };
  }

  function makeSortable(table, keysByColumn) {
    var body = table.tBodies[0];
    if (!body || body.rows.length < 2) { return; }
    var heading = body.rows[0];
    var rows = Array.prototype.slice.call(body.rows, 1);
    rows.forEach(function (row, place) { row.tarnwickPlace = place; });
    var marks = [];
    var ordered = { column: 0, descending: false };

    function orderBy(column) {
      ordered.descending = ordered.column === column ? !ordered.descending : false;
      ordered.column = column;
      var key = keysByColumn[column];
      var keyed = rows.map(function (row) { return { key: key(row), row: row }; });
      keyed.sort(compareKeyed(ordered.descending));
      var fragment = document.createDocumentFragment();
      keyed.forEach(function (item) { fragment.appendChild(item.row); });
      body.appendChild(fragment);
      marks.forEach(function (mark, index) {
        mark.textContent = index !== column ? "" : ordered.descending ? " \u25BC" : " \u25B2";
      });
    }

    keysByColumn.forEach(function (key, column) {
      var cell = heading.cells[column];
      if (!cell) { return; }
      var mark = document.createElement("span");
      (cell.querySelector("strong") || cell).appendChild(mark);
      marks[column] = mark;
      cell.style.cursor = "pointer";
      cell.title = "Click to order by this column";
      cell.addEventListener("click", function () { orderBy(column); });
    });
  }

  /* The two tables are the page's last: a title may hold a table of its own. */
  makeSortable(tables[tables.length - 2], [byPlace]);
  makeSortable(tables[tables.length - 1], [byPlace, byDate, bySize]);
})
