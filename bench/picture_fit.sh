#!/usr/bin/env bash
# Boot picture fit against ffmpeg's best MPEG-1 intra encoding of the same inputs, in one run.
# Photos: Debian's opencv-doc example data (installed here when missing; `make test` never needs it).
# For each photo and budget (20000 bytes at 352x288, 40000 and 80000 bytes at 720x576):
#   ours: `zelmor picture fit` on a BMP already at the target size (so no scaling of ours runs);
#   ffmpeg: mpeg1video -trellis 1 -mbd rd -mpv_flags +qp_rd -threads 1 at the finest fractional -q:v
#           (bisected, 12 steps between 1 and 31) whose stream fits the budget, from the same BMP.
# Both streams are decoded by ffmpeg; PSNR-Y is measured against the same BMP converted by ffmpeg.
# C_dB: the chroma PSNR (mean of Cb and Cr), for the record: our encoder weighs chroma errors at half
# the luma ones, so it trades some chroma fidelity for luma (the goal is stated on PSNR-Y).
# Prints bytes, PSNR-Y, the difference and our time per fit (whole zelmor process: file read,
# conversion, analysis, search, write), wall and CPU. Goal: ours >= ffmpeg at every point, <= 0.5 s
# per fit. On a shared machine the wall time includes waiting for the CPU (load printed at the end).
# PHOTOS="baboon fruits" POINTS="40000" narrow a run while tuning.
source "$(dirname "$0")/lib.sh"
need_programs zelmor
command -v ffmpeg >/dev/null || { echo "ffmpeg not installed: skipped"; exit 0; }
data=/usr/share/doc/opencv-doc/examples/data
if [ ! -f "$data/baboon.jpg" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "(installing opencv-doc for its example photos)"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends opencv-doc >/dev/null
    else
        echo "opencv-doc is not installed and installing it needs root: skipped"; exit 0
    fi
fi
photos=${PHOTOS:-"baboon fruits leuvenA aloeL"}
points=${POINTS:-"20000 40000 80000"}
now() { date +%s.%N; }
psnr_yc() {  # psnr_yc STREAM REFERENCE.bmp: "Y-PSNR chroma-PSNR" (chroma: the mean of Cb and Cr)
    ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' | tail -1 |
        python3 -c "import sys; y, u, v = map(float, sys.stdin.read().split()); print(f'{y:.2f} {(u + v) / 2:.2f}')"
}
ffmpeg_encode() {  # ffmpeg_encode INPUT.bmp Q OUT
    ffmpeg -v error -y -i "$1" -frames:v 1 -c:v mpeg1video -g 1 -qmin 1 -qmax 31 -q:v "$2" -trellis 1 -mbd rd \
        -mpv_flags +qp_rd -threads 1 -pix_fmt yuv420p -f mpeg1video "$3"
}

printf '%-8s %-7s %6s | %6s %6s %5s %6s %5s | %6s %6s %5s %5s | %6s %6s\n' photo size budget ours_B ours_dB C_dB \
    wall_s cpu_s ffm_B ffm_dB C_dB ffm_q "dB gain" "C gain"
worst=99 slowest=0 slowest_cpu=0
for photo in $photos; do
    for budget in $points; do
        size=720x576
        [ "$budget" -lt 25000 ] && size=352x288
        input=$work/${photo}_$size.bmp
        [ -f "$input" ] || ffmpeg -v error -y -i "$data/$photo.jpg" -vf "scale=${size/x/:}" -frames:v 1 -pix_fmt bgr24 "$input"
        /usr/bin/time -f "%e %U %S" -o "$work/time" \
            "$zelmor" picture fit "$input" --size "$size" --budget "$budget" -o "$work/ours.m1v" >/dev/null
        read -r wall user system <"$work/time"
        ours_bytes=$(stat -c %s "$work/ours.m1v")
        read -r ours_psnr ours_chroma < <(psnr_yc "$work/ours.m1v" "$input")
        ours_time=$wall
        ours_cpu=$(python3 -c "print(f'{$user + $system:.2f}')")

        low=1 high=31 ffm_q=none ffm_bytes=0
        ffmpeg_encode "$input" 31 "$work/ffm.m1v"
        if [ "$(stat -c %s "$work/ffm.m1v")" -le "$budget" ]; then
            cp "$work/ffm.m1v" "$work/ffm_best.m1v"
            ffm_q=31
            for _ in $(seq 12); do
                q=$(python3 -c "print(f'{($low + $high) / 2:.4f}')")
                ffmpeg_encode "$input" "$q" "$work/ffm.m1v"
                if [ "$(stat -c %s "$work/ffm.m1v")" -le "$budget" ]; then
                    high=$q ffm_q=$q
                    cp "$work/ffm.m1v" "$work/ffm_best.m1v"
                else
                    low=$q
                fi
            done
            ffm_bytes=$(stat -c %s "$work/ffm_best.m1v")
            read -r ffm_psnr ffm_chroma < <(psnr_yc "$work/ffm_best.m1v" "$input")
        else
            ffm_psnr=0 ffm_chroma=0
        fi
        gain=$(python3 -c "print(f'{float(\"$ours_psnr\") - float(\"$ffm_psnr\"):+.2f}')")
        chroma_gain=$(python3 -c "print(f'{float(\"$ours_chroma\") - float(\"$ffm_chroma\"):+.2f}')")
        worst=$(python3 -c "print(min($worst, $gain))")
        slowest=$(python3 -c "print(max($slowest, $ours_time))")
        slowest_cpu=$(python3 -c "print(max($slowest_cpu, $ours_cpu))")
        printf '%-8s %-7s %6d | %6d %6.2f %5.2f %6s %5s | %6d %6.2f %5.2f %5s | %6s %6s\n' "$photo" "$size" "$budget" \
            "$ours_bytes" "$ours_psnr" "$ours_chroma" "$ours_time" "$ours_cpu" "$ffm_bytes" "$ffm_psnr" "$ffm_chroma" \
            "${ffm_q:0:5}" "$gain" "$chroma_gain"
    done
done
echo "worst gain ${worst} dB (goal >= 0); slowest fit ${slowest} s wall, ${slowest_cpu} s CPU (goal <= 0.5 s)"
echo "wall_s: whole zelmor process (read, conversion, analysis, search, write); $(nproc) cores, $(uptime | sed 's/.*load/load/')"
