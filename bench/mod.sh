#!/usr/bin/env bash
# mod create and mod apply against the work they stand for, on the sample image, in one run:
#  (a) `zelmor mod create A B` against `zelmor diff A B`, B being A after four plain edits;
#  (b) `zelmor mod apply A MOD` against those four plain edits run one after another:
#      import of the packed module "dvbdata", picture import of a ready stream, font
#      import of a list (drawn with the desktop font), settings.
# Best of 5 runs each, wall and CPU (user + system) time.
source "$(dirname "$0")/lib.sh"
need_programs zelmor
sample_image "$work/a.bin"
z=$zelmor

# The inputs of the four edits.
"$z" export "$work/a.bin" dvbdata -o "$work/dvb.dat"
python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[1000]^=0xFF; open(sys.argv[1],'wb').write(d)" "$work/dvb.dat"
python3 - "$work/p.bmp" <<'PY'
import struct, sys
w, h = 320, 240
pixels = b"".join(bytes(((x * 3) & 255, (y * 2) & 255, ((x ^ y) * 5) & 255)) for y in range(h) for x in range(w))
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + pixels)
PY
"$z" picture encode "$work/p.bmp" --size 320x240 --rate 1500000 -o "$work/p.m1v" >/dev/null
"$z" font export-list "$work/a.bin" -o "$work/full.txt" >/dev/null
# The first 300 characters of the library's own list behind U+4E00 in reverse order: a shorter import
# that changes every one of them.
python3 -c "import sys; d=open(sys.argv[1],'rb').read(); u=[d[i:i+2] for i in range(4, 602, 2)]; open(sys.argv[2],'wb').write(d[:4]+b''.join(reversed(u)))" "$work/full.txt" "$work/list.txt"

edits="$z import $work/a.bin dvbdata $work/dvb.dat -o $work/e1.bin && \
$z picture import $work/e1.bin $work/p.m1v -o $work/e2.bin && \
$z font import $work/e2.bin $work/list.txt -o $work/e3.bin && \
$z settings $work/e3.bin --mode 1 --dwell 9 -o $work/b.bin"
sh -c "$edits" >/dev/null
"$z" mod create "$work/a.bin" "$work/b.bin" -o "$work/m.zmod" >/dev/null
"$z" mod apply "$work/a.bin" "$work/m.zmod" -o "$work/applied.bin" >/dev/null
cmp -s "$work/applied.bin" "$work/b.bin" || { echo "mod: applying the mod to A does not give B" >&2; exit 1; }
printf 'mod file: %d bytes for an image of %d bytes\n' "$(stat -c %s "$work/m.zmod")" "$(stat -c %s "$work/a.bin")"

best() { best_of 5 --shell --any-status "$1"; }
report() {  # label, ours, peer label, peer
  read -r ow oc < <(best "$2")
  read -r pw pc < <(best "$4")
  printf '%s: %.4f s wall %.4f s cpu; %s %.4f s wall %.4f s cpu; ratio %.2fx wall, %.2fx cpu\n' \
    "$1" "$ow" "$oc" "$3" "$pw" "$pc" "$(python3 -c "print($ow/$pw)")" "$(python3 -c "print($oc/$pc)")"
}
report "(a) mod create" "$z mod create $work/a.bin $work/b.bin -o $work/m2.zmod" "diff" "$z diff $work/a.bin $work/b.bin"
report "(b) mod apply" "$z mod apply $work/a.bin $work/m.zmod -o $work/applied.bin" "the four plain edits" "$edits"

# (c) A small change to the main code, 16 contiguous bytes and one menu text, as a mod against
#     the binary deltas of the same two whole images (xdelta3 -e -s, bsdiff; skipped when absent).
#     The sample's main code (1.5 MiB) holds no menu text: one is put at 0x8000 of its data
#     ("系统设置", GB2312) to make the base, and the modded image changes it with `text set`.
text_at=0x8000 change_at=0x20000
"$z" export "$work/a.bin" maincode -o "$work/mc-a.dat" >/dev/null
python3 - "$work/mc-a.dat" "$text_at" <<'PY'
import sys
p, at = sys.argv[1], int(sys.argv[2], 0)
d = bytearray(open(p, "rb").read())
text = b"\0" + "系统设置".encode("gb2312") + b"\0"
d[at - 1:at - 1 + len(text)] = text
open(p, "wb").write(d)
PY
"$z" import "$work/a.bin" maincode "$work/mc-a.dat" -o "$work/base.bin" >/dev/null
text_offset=$(python3 -c "import json,subprocess,sys; t=json.loads(subprocess.run([sys.argv[1],'text','list',sys.argv[2],'--json'],check=True,capture_output=True).stdout)['texts']; print(next(x['offset'] for x in t if x['moduleOffset']==int(sys.argv[3],0)))" "$z" "$work/base.bin" "$text_at")
"$z" text set "$work/base.bin" "$text_offset" "系统选项" --allow-missing -o "$work/t.bin" >/dev/null
"$z" export "$work/t.bin" maincode -o "$work/mc.dat" >/dev/null
python3 -c "import sys; p=sys.argv[1]; d=bytearray(open(p,'rb').read()); at=int(sys.argv[2],0); d[at:at+16]=bytes((b ^ 0x5A) for b in d[at:at+16]); open(p,'wb').write(d)" "$work/mc.dat" "$change_at"
"$z" import "$work/t.bin" maincode "$work/mc.dat" -o "$work/c.bin" >/dev/null
"$z" mod create "$work/base.bin" "$work/c.bin" -o "$work/small.zmod" >/dev/null
"$z" mod show "$work/small.zmod" | grep -q "系统设置 → 系统选项" || { echo "mod: the text hunk is not named" >&2; exit 1; }
mod_size=$(stat -c %s "$work/small.zmod")
printf '(c) 16 bytes and one text of a %d-byte main code: mod %d bytes' "$(stat -c %s "$work/mc.dat")" "$mod_size"
for peer in xdelta3 bsdiff; do
  if ! command -v "$peer" >/dev/null; then printf '; %s not installed (scripts/bootstrap)' "$peer"; continue; fi
  case $peer in
  xdelta3) xdelta3 -f -e -s "$work/base.bin" "$work/c.bin" "$work/delta.$peer" ;;
  bsdiff) bsdiff "$work/base.bin" "$work/c.bin" "$work/delta.$peer" ;;
  esac
  peer_size=$(stat -c %s "$work/delta.$peer")
  printf '; %s %d bytes (mod %.2fx its size)' "$peer" "$peer_size" "$(python3 -c "print($mod_size/$peer_size)")"
done
printf '\n'

# (d) That mod applied to its base (every hunk at its recorded offset) against a target whose
#     main code has 64 bytes inserted before both changes and 64 removed behind them, before
#     the font library (every hunk found by its context).
python3 - "$work/mc-a.dat" "$work/shifted.dat" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read())
d = d[:0x200] + bytes(range(64)) + d[0x200:]
del d[0x28000:0x28040]
open(sys.argv[2], "wb").write(d)
PY
"$z" import "$work/base.bin" maincode "$work/shifted.dat" -o "$work/shifted.bin" >/dev/null
[ "$("$z" mod apply "$work/shifted.bin" "$work/small.zmod" --dry-run | grep -c "by context, 64 bytes later")" = 2 ] ||
  { echo "mod: the shifted target does not take both hunks by context" >&2; exit 1; }
report "(d) mod apply by context" "$z mod apply $work/shifted.bin $work/small.zmod -o $work/ctx.bin" \
  "exact" "$z mod apply $work/base.bin $work/small.zmod -o $work/exact.bin"
