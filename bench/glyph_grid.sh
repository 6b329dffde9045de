#!/usr/bin/env bash
# The full GB2312 grid (8178 glyphs, `zelmor font generate --standard`, default settings)
# against otf2bdf drawing the 7445 GB2312 characters from the same font file at 24 pixels,
# whole process against whole process, in one run. Goal: ratio <= 1x.
source "$(dirname "$0")/lib.sh"
font=${FONT_FILE:-/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc}
need_programs zelmor
need_commands otf2bdf

# otf2bdf's mapping file: GB2312 code (the BDF encoding) to the Unicode cmap entry.
python3 - "$work/gb2312.map" <<'PY'
import sys
lines = ["REGISTRY GB2312.1980", "ENCODING 0"]
for lead in range(0xA1, 0xF8):
    for trail in range(0xA1, 0xFF):
        try:
            ch = bytes([lead, trail]).decode("gb2312")
        except UnicodeDecodeError:
            continue
        lines.append(f"0x{(lead - 0x80) << 8 | (trail - 0x80):04X} 0x{ord(ch):04X}")
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
print(f"{len(lines) - 2} GB2312 characters", file=sys.stderr)
PY

# Best of five; otf2bdf ends with a non-zero status even when it wrote every glyph, so its
# output is checked by its glyph count below rather than by its status.
ours=$(best_wall 5 "$zelmor" font generate --standard --font-file "$font" -o "$work/standard.bin")
peer=$(best_wall 5 --any-status otf2bdf -p 24 -r 72 -m "$work/gb2312.map" -o "$work/peer.bdf" "$font")
size=$(stat -c %s "$work/standard.bin")
glyphs=$(grep -c '^STARTCHAR' "$work/peer.bdf")
[ "$glyphs" -eq 7445 ] || { echo "otf2bdf drew $glyphs glyphs, not 7445"; exit 1; }
printf 'full grid: zelmor %.4f s (%d bytes), otf2bdf %.4f s (%d glyphs), ratio %.2fx (goal <= 1x)\n' \
    "$ours" "$size" "$peer" "$glyphs" "$(python3 -c "print($ours/$peer)")"
