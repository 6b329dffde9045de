#!/usr/bin/env bash
# Boot picture fit against ffmpeg's MPEG-1 encoder on the same 720x576 inputs, in one run.
# For each picture and budget: our `zelmor picture fit` against ffmpeg mpeg1video
# (-frames:v 1 -g 1 -qmin 1 -threads 1) at the best integer -q:v whose stream fits.
# Prints stream bytes, luma PSNR against the same input (both decoded by ffmpeg),
# attempts and time. Goal: our PSNR >= ffmpeg's at every budget, our search < 0.5 s.
# A budget below 25000 bytes at width 720 is encoded at 352x288 (the import's rule);
# both encoders then get the same 352x288 input.
set -euo pipefail
cd "$(dirname "$0")/.."
zelmor=${ZELMOR:-build/release/zelmor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$zelmor" ] || { echo "build the release preset first (make release)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg not installed: skipped"; exit 0; }

# A photo from an installed Debian package when there is one; else a smooth synthetic stand-in.
photo=""
for candidate in /usr/share/matplotlib/sample_data/grace_hopper.jpg \
    /usr/lib/python3/dist-packages/matplotlib/mpl-data/sample_data/grace_hopper.jpg \
    /usr/share/backgrounds/gnome/*.jpg /usr/share/wallpapers/*/contents/images/*.jpg; do
    [ -f "$candidate" ] && { photo=$candidate; break; }
done
inputs=()
if [ -n "$photo" ]; then
    ffmpeg -v error -y -i "$photo" -vf scale=720:576 -frames:v 1 -pix_fmt bgr24 "$work/photo.bmp"
    inputs+=("photo:$work/photo.bmp")
else
    echo "(no photo installed by a Debian package: using ffmpeg's testsrc2 as the smooth picture)"
    ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576 -frames:v 1 -pix_fmt bgr24 "$work/smooth.bmp"
    inputs+=("testsrc2:$work/smooth.bmp")
fi
ffmpeg -v error -y -f lavfi -i mandelbrot=size=720x576 -frames:v 1 -pix_fmt bgr24 "$work/mandelbrot.bmp"
inputs+=("mandelbrot:$work/mandelbrot.bmp")

now() { date +%s.%N; }
psnr_y() {  # psnr_y STREAM REFERENCE.bmp
    ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1
}

printf '%-10s %7s | %7s %6s %3s %7s | %7s %6s %3s %4s %7s | %s\n' picture budget ours_B dB tries ours_s \
    ffm_B dB tries q ffm_s "dB gain"
for entry in "${inputs[@]}"; do
    name=${entry%%:*}
    source=${entry#*:}
    for budget in 20000 40000 80000 150000; do
        input=$source
        size=720x576
        if [ "$budget" -lt 25000 ]; then
            input=$work/small_$name.bmp
            size=352x288
            ffmpeg -v error -y -i "$source" -vf scale=352:288 -pix_fmt bgr24 "$input"
        fi
        t0=$(now)
        report=$("$zelmor" picture fit "$input" --size "$size" --budget "$budget" -o "$work/ours.m1v")
        t1=$(now)
        ours_bytes=$(stat -c %s "$work/ours.m1v")
        ours_tries=$(sed -n 's/.*attempts \([0-9]*\).*/\1/p' <<<"$report")
        ours_psnr=$(psnr_y "$work/ours.m1v" "$input")
        ours_time=$(python3 -c "print(f'{$t1 - $t0:.3f}')")

        ffm_q=none ffm_bytes=0 ffm_psnr=0 ffm_tries=0 ffm_time=0
        for q in $(seq 1 31); do
            ffm_tries=$q
            s0=$(now)
            ffmpeg -v error -y -i "$input" -frames:v 1 -c:v mpeg1video -g 1 -qmin 1 -q:v "$q" -threads 1 \
                -pix_fmt yuv420p -f mpeg1video "$work/ffm.m1v"
            s1=$(now)
            if [ "$(stat -c %s "$work/ffm.m1v")" -le "$budget" ]; then
                ffm_q=$q
                ffm_bytes=$(stat -c %s "$work/ffm.m1v")
                ffm_psnr=$(psnr_y "$work/ffm.m1v" "$input")
                ffm_time=$(python3 -c "print(f'{$s1 - $s0:.3f}')")
                break
            fi
        done
        gain=$(python3 -c "print(f'{float(\"$ours_psnr\") - float(\"$ffm_psnr\"):+.2f}')")
        printf '%-10s %7d | %7d %6s %3s %7s | %7d %6s %3s %4s %7s | %s\n' "$name" "$budget" "$ours_bytes" \
            "$ours_psnr" "$ours_tries" "$ours_time" "$ffm_bytes" "$ffm_psnr" "$ffm_tries" "$ffm_q" "$ffm_time" "$gain"
    done
done
echo "ours_s: whole zelmor process (file read, scaling, conversion, search); ffm_s: ffmpeg's one fitting encode"
