#!/usr/bin/env bash
# zelmor diff against zelmor info on both files, on the sample image (about 4 MiB, two
# packed modules), in one run:
#  (a) the image against itself;
#  (b) against a copy with a plain module's byte and the settings edited;
#  (c) against a copy whose packed module "dvbdata" holds other content: both sides are
#      unpacked, so it is measured against info on both files, and against that plus xz
#      decoding both packed forms.
# Best of 9 runs, wall and CPU (user + system) time; the goal is diff <= 2x info on both.
source "$(dirname "$0")/lib.sh"
need_programs zelmor
sample_image "$work/a.bin"

# (b) one byte of the main code (plain) and the mode byte.
"$zelmor" settings "$work/a.bin" --mode 1 -o "$work/s.bin" >/dev/null
python3 - "$work/s.bin" "$work/b.bin" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read()); d[0x10000 + 128 + 5000] ^= 0xFF
open(sys.argv[2], "wb").write(d)
PY
"$zelmor" save "$work/b.bin" -o "$work/b2.bin"
# (c) the packed module's content with one byte changed, packed again.
"$zelmor" export "$work/a.bin" dvbdata -o "$work/dvb.dat"
python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[1000]^=0xFF; open(sys.argv[1],'wb').write(d)" "$work/dvb.dat"
"$zelmor" import "$work/a.bin" dvbdata "$work/dvb.dat" -o "$work/c.bin"
# Both packed forms as .lzma files: the stored form is the LZMA-alone header and stream.
for image in a c; do
  python3 - "$work/$image.bin" "$work/$image.lzma" "$zelmor" <<'PY'
import json, subprocess, struct, sys
info = json.loads(subprocess.run([sys.argv[3], "info", "--json", sys.argv[1]], capture_output=True, check=True).stdout)
m = next(x for x in info["modules"] if x["name"] == "dvbdata")
d = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(d[m["start"] + 128 : m["start"] + 16 + m["length"]])
PY
done

# "wall cpu" seconds, the best of 9 runs of the shell command (diff exits 1 on a difference).
best() { best_of 9 --shell --any-status "$1"; }

report() {  # label, diff command, peer command
  read -r dw dc < <(best "$2")
  read -r pw pc < <(best "$3")
  printf '%s: diff %.4f s wall %.4f s cpu; peer %.4f s wall %.4f s cpu; ratio %.2fx wall, %.2fx cpu (goal <= 2x)\n' \
    "$1" "$dw" "$dc" "$pw" "$pc" "$(python3 -c "print($dw/$pw)")" "$(python3 -c "print($dc/$pc)")"
}

z=$zelmor
info2() { echo "$z info $work/a.bin; $z info $work/$1.bin"; }
report "(a) itself" "$z diff $work/a.bin $work/a.bin" "$(info2 a)"
report "(b) plain and settings edits" "$z diff $work/a.bin $work/b2.bin" "$(info2 b2)"
report "(c) packed module changed" "$z diff $work/a.bin $work/c.bin" "$(info2 c)"
report "(c) packed module changed, peer with xz" "$z diff $work/a.bin $work/c.bin" \
  "$(info2 c); xz --format=lzma -dc $work/a.lzma; xz --format=lzma -dc $work/c.lzma"
