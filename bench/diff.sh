#!/usr/bin/env bash
# zelmor diff against zelmor info on both files, on the sample image (about 4 MiB, two
# packed modules), in one run:
#  (a) the image against itself;
#  (b) against a copy with a plain module's byte and the settings edited;
#  (c) against a copy whose packed module "dvbdata" holds other content: both sides are
#      unpacked, so it is measured against info on both files, and against that plus xz
#      decoding both packed forms.
# Best of 9 runs, wall and CPU (user + system) time; the goal is diff <= 2x info on both.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$bin/zelmor" ] && [ -x "$bin/make_sample_image" ] || { echo "build the release preset first (make release)"; exit 1; }
"$bin/make_sample_image" "$work/a.bin"

# (b) one byte of the main code (plain) and the mode byte.
"$bin/zelmor" settings "$work/a.bin" --mode 1 -o "$work/s.bin" >/dev/null
python3 - "$work/s.bin" "$work/b.bin" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read()); d[0x10000 + 128 + 5000] ^= 0xFF
open(sys.argv[2], "wb").write(d)
PY
"$bin/zelmor" save "$work/b.bin" -o "$work/b2.bin"
# (c) the packed module's content with one byte changed, packed again.
"$bin/zelmor" export "$work/a.bin" dvbdata -o "$work/dvb.dat"
python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[1000]^=0xFF; open(sys.argv[1],'wb').write(d)" "$work/dvb.dat"
"$bin/zelmor" import "$work/a.bin" dvbdata "$work/dvb.dat" -o "$work/c.bin"
# Both packed forms as .lzma files: the stored form is the LZMA-alone header and stream.
for image in a c; do
  python3 - "$work/$image.bin" "$work/$image.lzma" <<'PY'
import json, subprocess, struct, sys
info = json.loads(subprocess.run(["build/release/zelmor", "info", "--json", sys.argv[1]], capture_output=True, check=True).stdout)
m = next(x for x in info["modules"] if x["name"] == "dvbdata")
d = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(d[m["start"] + 128 : m["start"] + 16 + m["length"]])
PY
done

# Prints "wall cpu" seconds, the best of 9 runs of the shell command.
best() { python3 - "$1" <<'PY'
import resource, subprocess, sys, time
wall = cpu = None
for _ in range(9):
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN); t = time.perf_counter()
    subprocess.run(sys.argv[1], shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    w = time.perf_counter() - t; r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    c = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
    wall = w if wall is None or w < wall else wall
    cpu = c if cpu is None or c < cpu else cpu
print(f"{wall:.6f} {cpu:.6f}")
PY
}

report() {  # label, diff command, peer command
  read -r dw dc < <(best "$2")
  read -r pw pc < <(best "$3")
  printf '%s: diff %.4f s wall %.4f s cpu; peer %.4f s wall %.4f s cpu; ratio %.2fx wall, %.2fx cpu (goal <= 2x)\n' \
    "$1" "$dw" "$dc" "$pw" "$pc" "$(python3 -c "print($dw/$pw)")" "$(python3 -c "print($dc/$pc)")"
}

z=$bin/zelmor
info2() { echo "$z info $work/a.bin; $z info $work/$1.bin"; }
report "(a) itself" "$z diff $work/a.bin $work/a.bin" "$(info2 a)"
report "(b) plain and settings edits" "$z diff $work/a.bin $work/b2.bin" "$(info2 b2)"
report "(c) packed module changed" "$z diff $work/a.bin $work/c.bin" "$(info2 c)"
report "(c) packed module changed, peer with xz" "$z diff $work/a.bin $work/c.bin" \
  "$(info2 c); xz --format=lzma -dc $work/a.lzma; xz --format=lzma -dc $work/c.lzma"
