#!/usr/bin/env bash
# `zelmor text list` on a 16 MiB image (big_image, with 5000 GB2312 texts written over its
# random main code) against `strings -e S` (every run of 8-bit characters) on the same file:
# both read the whole file once and scan every byte. Best of 5 runs each, whole process
# against whole process.
source "$(dirname "$0")/lib.sh"
need_programs zelmor
need_commands strings
big_image "$work/big.bin"
python3 - "$work/big.bin" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
text = "频道列表 %d 节目信息".encode("gb2312")
for k in range(5000):
    at = 8192 + k * 3000
    data[at:at + len(text) + 2] = b"\0" + text + b"\0"
open(path, "wb").write(data)
PY
texts=$("$zelmor" text list "$work/big.bin" | wc -l)
list=$(best_wall 5 "$zelmor" text list "$work/big.bin")
peer=$(best_wall 5 strings -e S "$work/big.bin")
printf 'text list, 16 MiB image, %d texts: %.4f s; strings -e S on the same file: %.4f s; ratio %.2fx\n' \
    "$texts" "$list" "$peer" "$(python3 -c "print($list/$peer)")"
