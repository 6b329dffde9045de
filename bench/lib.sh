# The prologue every bench/*.sh sources: the repository's root as the working folder, the
# release build's programs, a scratch folder removed on exit, and best-of-N timing.
# ZELMOR_BIN names another build folder (default build/release).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bench=$(basename "$0" .sh)
bin=${ZELMOR_BIN:-build/release}
zelmor=$bin/zelmor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# need_programs NAME...: programs of the build folder the benchmark runs.
need_programs() {
  local name
  for name in "$@"; do
    [ -x "$bin/$name" ] || { echo "$bench: $bin/$name is missing: build the release preset first (make release)" >&2; exit 1; }
  done
}

# need_commands NAME...: peers and tools that scripts/bootstrap installs.
need_commands() {
  local name
  for name in "$@"; do
    command -v "$name" >/dev/null || { echo "$bench: $name is not installed (scripts/bootstrap installs it)" >&2; exit 1; }
  done
}

# sample_image FILE: the deterministic sample image (about 4 MiB, two packed modules).
sample_image() { need_programs make_sample_image; "$bin/make_sample_image" "$1"; }

# best_of N [--shell] [--any-status] COMMAND...: "wall cpu", the least seconds of N runs
# each (CPU: user + system of the children), output discarded. The command must succeed
# unless --any-status; with --shell it is one string for sh -c.
best_of() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
args = sys.argv[1:]
runs, shell, check = int(args.pop(0)), False, True
while args and args[0] in ("--shell", "--any-status"):
    option = args.pop(0)
    shell, check = shell or option == "--shell", check and option != "--any-status"
command = args[0] if shell else args
wall = cpu = None
for _ in range(runs):
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN); t = time.perf_counter()
    subprocess.run(command, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=check)
    w = time.perf_counter() - t; r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    c = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
    wall = w if wall is None else min(wall, w)
    cpu = c if cpu is None else min(cpu, c)
print(f"{wall:.6f} {cpu:.6f}")
PY
}

# best_wall N [--shell] [--any-status] COMMAND...: the wall seconds of best_of alone.
best_wall() { best_of "$@" | cut -d' ' -f1; }

# big_image FILE: a 16 MiB image, a boot loader and one module whose CRC covers the rest.
big_image() {
  python3 - "$1" <<'PY'
import random, struct, sys
random.seed(1)
size = 16 << 20
data = bytearray(random.getrandbits(8) for _ in range(4096)) * (size // 4096)
def header(ident, length, nxt, name):
    h = bytearray(128); h[0:4] = ident; struct.pack_into(">III", h, 4, length, nxt, 0); h[16:16+len(name)] = name; return h
data[0:128] = header(b"\x01\0\0\0", 112 + 1000, 4096, b"bootloader")
data[4096:4096+128] = header(b"\x03\x01\0\0", size - 4096 - 16, 0, b"maincode")
open(sys.argv[1], "wb").write(data)
PY
}
