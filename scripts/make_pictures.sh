#!/usr/bin/env bash
# Draws the README's pictures into docs/: the main window, the title dialog, the preview
# of a generated page, the about box (each started on Qt's offscreen platform in a
# prepared example folder), and the saved page and the search page as a browser shows
# them (headless Chromium).
# Installs what the build needs and chromium when they are missing.
# Usage: bash scripts/make_pictures.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
docs="$root/docs"

bash "$root/scripts/setup.sh" chromium

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target tarnwick_pictures

# The example folder sits at a fixed place, so the captions and titles in the pictures
# are the same on every run; its files carry fixed dates and sizes.
base="${TMPDIR:-/tmp}/tarnwick-pictures"
example="$base/写真と資料"
scratch=$(mktemp -d)
trap 'rm -rf "$base" "$scratch"' EXIT
rm -rf "$base"
mkdir -p "$example"
for folder in "2023 京都" "2024 北海道" "スキャン" "memo"; do
    mkdir "$example/$folder"
    touch -d "2024-04-01 09:00" "$example/$folder"
done
make_file() {  # NAME SIZE DATE
    head -c "$2" /dev/zero >"$example/$1"
    touch -d "$3" "$example/$1"
}
make_file "IMG_0412.jpg" 2481152 "2024-05-03 10:15"
make_file "IMG_0413.jpg" 2254848 "2024-05-03 10:17"
make_file "旅程表.txt" 3072 "2024-04-20 21:40"
make_file "費用まとめ.csv" 18430 "2024-05-06 18:02"
make_file "地図.pdf" 734003 "2024-04-28 12:30"
make_file "README.txt" 612 "2024-04-01 09:05"

mkdir -p "$docs" "$scratch/config"
# The month names of the page's date line come from the locale; a UTF-8 one keeps the
# Japanese names readable.
(cd "$example" && LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" \
    "$build/bin/tarnwick_pictures" "$docs")

[ -f "$example/00_index.htm" ] || { echo "no page was saved" >&2; exit 1; }
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --hide-scrollbars --force-device-scale-factor=1 \
    --user-data-dir="$scratch/chromium" --window-size=960,580 \
    --screenshot="$docs/saved-page.png" "file://$example/00_index.htm" 2>"$scratch/chromium.log" ||
    { cat "$scratch/chromium.log" >&2; exit 1; }
[ -s "$docs/saved-page.png" ] || { echo "chromium wrote no picture" >&2; exit 1; }

# The search page of the example tree, asked for "img": a few more pictures in the
# subfolders give results from more than one folder.
for file in "2023 京都/IMG_0101.jpg" "2023 京都/IMG_0102.jpg" "2024 北海道/IMG_0520.jpg"; do
    make_file "$file" 1843200 "2024-05-04 08:30"
done
cmake --build "$build" --target tarnwick-index
LC_ALL=C.UTF-8 "$build/bin/tarnwick-index" -q -r --search --sortable "$example"
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --hide-scrollbars --force-device-scale-factor=1 --virtual-time-budget=5000 \
    --user-data-dir="$scratch/chromium" --window-size=960,480 \
    --screenshot="$docs/search-page.png" "file://$example/00_index.search.htm?q=img" \
    2>"$scratch/chromium.log" || { cat "$scratch/chromium.log" >&2; exit 1; }
[ -s "$docs/search-page.png" ] || { echo "chromium wrote no picture of the search page" >&2; exit 1; }
echo "pictures written into $docs"
