#!/usr/bin/env bash
# make hostile (run by make bench): the command line against hostile inputs and targets.
# Prints one row per case: exit status, wall time and peak memory (GNU time), and
# whether it stayed within the bounds every case must hold: 10 s and 512 MiB.
# Exits non-zero when a case passes a bound or gives an unexpected exit status.
source "$(dirname "$0")/lib.sh"
need_programs zelmor make_hostile_font_image make_hostile_mods
need_commands cjpeg
[ -x /usr/bin/time ] || { echo "hostile: /usr/bin/time is missing (scripts/bootstrap)" >&2; exit 1; }
sample_image "$work/fw.bin"
"$bin/make_hostile_font_image" "$work/font-claims-800000.bin"
"$bin/make_hostile_mods" "$work"
truncate -s 2G "$work/sparse-2g"                      # a sparse 2 GiB file: takes no disk
printf '\xff\xfe\x00\x4e' > "$work/list-2g.txt" && truncate -s 2G "$work/list-2g.txt"
mkfifo "$work/fifo"
# A PO file just under the limit: 74 000 entries, every one naming a place that holds no text.
python3 - "$work/entries.po" <<'PY'
import sys
entries = ['msgctxt "0x%08X"\nmsgid "一丁 %%d"\nmsgstr "七 %%d"\n\n' % n for n in range(74000)]
open(sys.argv[1], "w", encoding="utf-8").write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n' + "".join(entries))
PY
printf 'data' > "$work/data.bin"
# A decompression bomb: a flat 4096 x 4096 progressive JPEG whose last scan (a few dozen
# bytes of end-of-band runs) is repeated 3000 times; each copy costs the decoder a pass
# over every block (djpeg takes minutes).
python3 -c 'import sys; sys.stdout.buffer.write(b"P6 4096 4096 255\n" + b"\x80" * (4096 * 4096 * 3))' >"$work/flat.ppm"
cjpeg -progressive -outfile "$work/flat.jpg" "$work/flat.ppm"
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
data = open(os.path.join(work, "flat.jpg"), "rb").read()
markers = lambda code: [i for i in range(len(data) - 1) if data[i] == 0xFF and data[i + 1] == code]
scans, tables = markers(0xDA), markers(0xC4)
start = max([t for t in tables if t > scans[-2]] or [scans[-1]])  # the last scan with its tables
end = len(data) - 2                                                # before the end of image
open(os.path.join(work, "scans.jpg"), "wb").write(data[:end] + data[start:end] * 3000 + b"\xff\xd9")
PY

max_seconds=10
max_kib=$((512 * 1024))
failed=0
printf '%-58s %6s %8s %9s %s\n' "case" "status" "seconds" "peak MiB" "verdict"
# run NAME EXPECTED-STATUSES ARGS...: runs zelmor ARGS under GNU time; EXPECTED-STATUSES
# lists the exit statuses that count as the sound outcome ("1" or "1,2").
run() {
  local name=$1 expected=$2
  shift 2
  local status=0
  # A case that runs away is stopped at 30 s and 2 GiB of address space, so the table still ends.
  ( ulimit -v $((2048 * 1024)); /usr/bin/time -f '%e %M' -o "$work/time" timeout 30 "$zelmor" "$@" >/dev/null 2>"$work/stderr" ) ||
    status=$?
  read -r seconds kib < <(tail -n 1 "$work/time")
  local verdict=ok
  case ",$expected," in *",$status,"*) ;; *) verdict="exit $status, expected $expected" ;; esac
  if awk -v s="$seconds" -v m="$max_seconds" 'BEGIN { exit !(s > m) }'; then verdict="over ${max_seconds} s"; fi
  if [ "$kib" -gt "$max_kib" ]; then verdict="over 512 MiB"; fi
  [ "$verdict" = ok ] || failed=1
  printf '%-58s %6s %8s %9s %s\n' "$name" "$status" "$seconds" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$verdict"
  if [ "$verdict" != ok ]; then sed -n '1,3s/^/    /p' "$work/stderr"; fi
}

run "font show --all: library claims 800000 characters" 0 font show "$work/font-claims-800000.bin" --all -o "$work/all.png"
run "info --json: library claims 800000 characters" 0 info --json "$work/font-claims-800000.bin"
run "font generate --text: 2 GiB sparse text" 1 font generate --text "$work/sparse-2g" -o "$work/small.bin"
run "font generate --text: /dev/zero" 1 font generate --text /dev/zero -o "$work/small.bin"
run "font import: 2 GiB sparse list" 1 font import "$work/fw.bin" "$work/list-2g.txt" -o "$work/out.bin"
run "import: 2 GiB sparse file into a plain module" 1 import "$work/fw.bin" userdb "$work/sparse-2g" -o "$work/out.bin"
run "import: 2 GiB sparse zeros into a packed module" 1 import "$work/fw.bin" resource "$work/sparse-2g" -o "$work/out.bin"
run "import: /dev/zero" 1 import "$work/fw.bin" userdb /dev/zero -o "$work/out.bin"
run "import-segment: FIFO as the file" 1 import-segment "$work/fw.bin" userdb "$work/fifo" -o "$work/out.bin"
run "info: 2 GiB sparse image" 1 info "$work/sparse-2g"
run "save -o a FIFO" 1 save "$work/fw.bin" -o "$work/fifo"
run "save -o /dev/null" 1 save "$work/fw.bin" -o /dev/null
run "import -o the imported file" 2 import "$work/fw.bin" userdb "$work/data.bin" -o "$work/data.bin"
run "save --bogus" 2 save "$work/fw.bin" --bogus -o "$work/out.bin"
run "picture import: progressive JPEG, 3000 repeated scans" 1 picture import "$work/fw.bin" "$work/scans.jpg" -o "$work/out.bin"
run "picture fit --budget 2147483647" 1,2 picture fit "$work/scans.jpg" --size 720x576 --budget 2147483647 -o "$work/out.m1v"
for mod in inflating declares-3g entries-100000 dot-dot slash tampered; do
  run "mod apply: $mod.zmod" 1 mod apply "$work/fw.bin" "$work/$mod.zmod" -o "$work/out.bin"
done
run "mod show: /dev/zero" 1 mod show /dev/zero
run "text import: 2 GiB sparse PO file" 1 text import "$work/fw.bin" "$work/sparse-2g" -o "$work/out.bin"
run "text import: /dev/zero as the PO file" 1 text import "$work/fw.bin" /dev/zero -o "$work/out.bin"
run "text import: 4 MiB PO file, 74 000 refused entries" 1 text import "$work/fw.bin" "$work/entries.po" -o "$work/out.bin"
for mod in nested-in-entry nested-at-top; do
  run "mod show: $mod.zmod (100 000 deep)" 1 mod show "$work/$mod.zmod"
  run "mod apply: $mod.zmod (100 000 deep)" 1 mod apply "$work/fw.bin" "$work/$mod.zmod" -o "$work/out.bin"
done
run "mod apply: 4096 hunks by context, 16 MiB module" 0 mod apply "$work/big-target.bin" "$work/hunks-4096.zmod" -o "$work/out.bin"
run "mod apply: 4096 hunks, context one repeated byte" 1 mod apply "$work/flat-target.bin" "$work/repeated-context.zmod" -o "$work/out.bin"
run "mod show: keys-100000.zmod" 0 mod show "$work/keys-100000.zmod"
run "mod show --json: keys-100000.zmod" 0 mod show --json "$work/keys-100000.zmod"
run "mod show: title-escapes.zmod" 0 mod show "$work/title-escapes.zmod"
exit $failed
