#!/usr/bin/env bash
# Installs a build into a temporary prefix, or unpacks the Debian package there, and checks
# what a desktop user gets: both programs (and that they start), the desktop entry
# (desktop-file-validate, English and Chinese names), the icon as SVG and as 48 and 256
# pixel PNGs, and the man pages, which must name every subcommand `zelmor --help` lists and
# carry the project's version. For the package also its name, version and dependencies.
#   check_install.sh VERSION --build BUILD_DIR
#   check_install.sh VERSION --deb PACKAGE.deb
set -euo pipefail
version=$1
mode=$2
source=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

if [ "$mode" = --deb ]; then
  dpkg-deb -x "$source" "$root"
  prefix=$root/usr
  [ "$(dpkg-deb -f "$source" Package)" = zelmor ] || fail "the package is not named zelmor"
  [ "$(dpkg-deb -f "$source" Version)" = "$version" ] || fail "the package's version is not $version"
  depends=$(dpkg-deb -f "$source" Depends)
  # From dpkg-shlibdeps (with versions), and the video, font and picture libraries opened
  # at run time.
  for library in 'libqt6widgets6 (>=' 'liblzma5 (>=' 'libc6 (>=' libavcodec libavutil libfontconfig libfreetype \
                 libpng libjpeg; do
    grep -qF "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
  done
else
  prefix=$root
  cmake --install "$source" --prefix "$prefix" >/dev/null
fi
installed=$(find "$prefix" -type f | wc -l)

for program in zelmor zelmor-gui; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
"$prefix/bin/zelmor" --help >/dev/null || fail "the installed zelmor does not start"
# Both programs answer --version with the project's version, from one place.
for program in zelmor zelmor-gui; do
  answer=$("$prefix/bin/$program" --version 2>&1) || fail "$program --version fails"
  [ "$answer" = "$program $version" ] || fail "$program --version says '$answer', not '$program $version'"
done
QT_QPA_PLATFORM=offscreen "$prefix/bin/zelmor-gui" --screenshot "$root/zelmor-window.png" >/dev/null 2>&1 \
  || fail "the installed zelmor-gui does not start"
[ -s "$root/zelmor-window.png" ] || fail "the installed zelmor-gui drew nothing"

desktop=$prefix/share/applications/zelmor-gui.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
grep -q '^Name=Zelmor' "$desktop" || fail "the desktop entry has no English name"
grep -q '^Name\[zh_CN\]=Zelmor数据分析器$' "$desktop" || fail "the desktop entry has no Chinese name"
grep -q '^Exec=zelmor-gui ' "$desktop" || fail "the desktop entry does not start zelmor-gui"
grep -q '^Icon=zelmor$' "$desktop" || fail "the desktop entry names another icon"

icons=$prefix/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/zelmor.svg" || fail "no SVG icon"
for size in 48 256; do
  png=$icons/${size}x${size}/apps/zelmor.png
  python3 - "$png" "$size" <<'PY' || fail "$png is not a ${size}x${size} PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
assert struct.unpack(">II", data[16:24]) == (size, size), "wrong size"
PY
done

for page in zelmor zelmor-gui; do
  man=$prefix/share/man/man1/$page.1.gz
  [ -f "$man" ] || fail "no man page $page.1"
  warnings=$(zcat "$man" | groff -man -Tascii -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
  zcat "$man" | head -1 | grep -q "zelmor $version" || fail "$page.1 does not carry version $version"
done
text=$(zcat "$prefix/share/man/man1/zelmor.1.gz" | groff -man -Tascii -rLL=300n -P-cbou)
grep -q '^EXIT STATUS' <<<"$text" || fail "zelmor.1 has no exit statuses"
# "zelmor font export-list ... | font dedupe ..." names three subcommands.
"$prefix/bin/zelmor" --help | python3 -c '
import re, sys
for line in sys.stdin:
    line = line.strip()
    if not line.startswith("zelmor "):
        continue
    for part in re.split(r" \| (?=(?:font|picture) )", line[len("zelmor "):]):
        words = part.split()
        print(" ".join(words[:2]) if words[0] in ("font", "picture") else words[0])
' | while read -r command; do
  grep -q "^ *zelmor $command\( \|$\)" <<<"$text" || fail "zelmor.1 does not describe zelmor $command"
done
echo "install check: $installed files installed and checked"
