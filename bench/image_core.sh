#!/usr/bin/env bash
# Image core against peers on the same files, in one run:
#  (a) `zelmor info` (read, walk, every CRC) on a 16 MiB image against `cksum` of it;
#  (b) packing 4 MiB of firmware bytes (`zelmor import` into a packed module) against
#      xz with the same LZMA settings; time and size ratios.
source "$(dirname "$0")/lib.sh"
need_programs zelmor
sample_image "$work/sample.bin"


# (a) A 16 MiB image: a boot loader and one module whose CRC covers the rest.
big_image "$work/big.bin"
# The two run in turns, fifteen times each, and each keeps its best time, so a busy
# machine slows both alike.
read -r ours peer < <(python3 - "$zelmor" "$work/big.bin" <<'PY'
import subprocess, sys, time
zelmor, image = sys.argv[1], sys.argv[2]
best = {}
for _ in range(15):
    for name, cmd in (("ours", [zelmor, "info", image]), ("peer", ["cksum", image])):
        t = time.perf_counter(); subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        d = time.perf_counter() - t; best[name] = min(best.get(name, d), d)
print(f"{best['ours']:.6f} {best['peer']:.6f}")
PY
)
printf '(a) info 16 MiB: zelmor %.4f s, cksum %.4f s, ratio %.2fx (goal <= 1.5x)\n' "$ours" "$peer" "$(python3 -c "print($ours/$peer)")"

# (b) Packing: the first 4 MiB of the sample image into a packed module with room to spare.
head -c $((4 << 20)) "$work/sample.bin" > "$work/four.bin"
python3 - "$work/host.bin" <<'PY'
import struct, sys
size = 8 << 20
data = bytearray(b"\xff" * size)
def header(ident, length, nxt, name):
    h = bytearray(128); h[0:4] = ident; struct.pack_into(">III", h, 4, length, nxt, 0); h[16:16+len(name)] = name; return h
data[0:128] = header(b"\x01\0\0\0", 112 + 100, 4096, b"bootloader")
packed = bytes([0x6C, 0, 0, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0]) + b"\0" * 100
data[4096:4096+128] = header(b"\x05\x02\0\0", 112 + len(packed), 0, b"packed")
data[4096+128:4096+128+len(packed)] = packed
open(sys.argv[1], "wb").write(data)
PY
ours=$(best_wall 5 "$zelmor" import "$work/host.bin" packed "$work/four.bin" -o "$work/out.bin")
peer=$(best_wall 5 --shell "xz --format=lzma --lzma1=preset=9,lc=0,lp=2,pb=2,dict=8MiB,nice=128,mf=bt4 -c '$work/four.bin' > '$work/four.lzma'")
ours_size=$(python3 -c "import struct; d=open('$work/out.bin','rb').read(); print(struct.unpack('>I', d[4096+4:4096+8])[0] - 112 - 13)")
peer_size=$(( $(stat -c %s "$work/four.lzma") - 13 ))
printf '(b) pack 4 MiB: zelmor %.3f s, xz %.3f s, time ratio %.3fx (goal <= 1.05x); stream %d vs %d bytes, size ratio %.5f (goal within 0.1%%)\n' \
  "$ours" "$peer" "$(python3 -c "print($ours/$peer)")" "$ours_size" "$peer_size" "$(python3 -c "print($ours_size/$peer_size)")"
