#!/usr/bin/env bash
# On the sample image's font library, in one run:
#  (a) `zelmor font render` of a 2000-character text in lines of 40 (the library's own
#      characters, cycled) against `zelmor font show --all` of the same library;
#  (b) `zelmor font import --keep-glyphs` against the plain import of the same list (the
#      image's own list: the first keeps every glyph, the second draws every one).
# Best of 5 runs each, whole process against whole process.
source "$(dirname "$0")/lib.sh"
need_programs zelmor
sample_image "$work/fw.bin"
font=${FONT_FILE:-/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc}

"$zelmor" font export-list "$work/fw.bin" -o "$work/list.txt" >/dev/null
python3 - "$work/list.txt" "$work/text.txt" <<'PY'
import sys
chars = open(sys.argv[1], "rb").read()[2:].decode("utf-16-le")
text = "".join(chars[i % len(chars)] for i in range(2000))
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(text[i:i + 40] for i in range(0, 2000, 40)) + "\n")
PY
characters=$(python3 -c "import sys; print(len(open(sys.argv[1], 'rb').read()) // 2 - 1)" "$work/list.txt")

render=$(best_wall 5 "$zelmor" font render "$work/fw.bin" --file "$work/text.txt" -o "$work/text.png")
show=$(best_wall 5 "$zelmor" font show "$work/fw.bin" --all -o "$work/all.png")
printf 'font render, 2000 characters in 50 lines: %.4f s; font show --all, %d glyphs: %.4f s; ratio %.2fx\n' \
    "$render" "$characters" "$show" "$(python3 -c "print($render/$show)")"

kept=$(best_wall 5 "$zelmor" font import "$work/fw.bin" "$work/list.txt" --keep-glyphs --font-file "$font" -o "$work/kept.bin")
drawn=$(best_wall 5 "$zelmor" font import "$work/fw.bin" "$work/list.txt" --font-file "$font" -o "$work/drawn.bin")
counts=$("$zelmor" font import "$work/fw.bin" "$work/list.txt" --keep-glyphs --font-file "$font" -o "$work/kept.bin" | grep 保留)
printf 'font import --keep-glyphs (%s): %.4f s; plain import of the same %d characters: %.4f s; ratio %.2fx\n' \
    "$counts" "$kept" "$characters" "$drawn" "$(python3 -c "print($kept/$drawn)")"
