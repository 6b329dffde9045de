#!/usr/bin/env bash
# Boot picture fit against ffmpeg's best MPEG-1 intra encoding of the same inputs, in one run, measured
# as a viewer sees the picture.
# Pictures: Debian's opencv-doc example photos (installed here when missing; `make test` never needs
# them), and logo-like pictures made here with ffmpeg: Chinese and Latin text at several sizes on a flat
# and on a gradient background, flat shapes with hard edges, thin lines, a photo with a caption.
# Points: photos at 20000 bytes (352x288), 40000 and 80000 (720x576); logos at 15000 (352x288), 30000
# and 60000 (720x576).
#   ours: `zelmor picture fit` on a BMP already at the target size (so no scaling of ours runs);
#   ffmpeg: mpeg1video -trellis 1 -mbd rd -mpv_flags +qp_rd -threads 1 at the finest fractional -q:v
#           (bisected, 12 steps between 1 and 31) whose stream fits the budget, from the same BMP.
# Both streams are decoded by libavcodec (ffmpeg) and turned into RGB by ffmpeg's default yuv420p to
# rgb24 conversion; RGB_dB is the PSNR over the red, green and blue samples against the BMP (the source
# at the target size), each encoder's own colour conversion included. Y_dB: luma PSNR against the BMP
# converted to yuv420p by ffmpeg, for the record.
# Prints per point bytes, Y_dB, RGB_dB, our time per fit (whole zelmor process, best of RUNS=3 wall
# seconds) and the RGB gain; then the mean RGB gain. Goal: RGB gain >= 0 at every point, mean gain
# >= 0.3 dB, <= 0.5 s per fit. On a shared machine the wall time includes waiting for the CPU.
# PICTURES="baboon text_flat" POINTS="40000" narrow a run while tuning (POINTS applies to both kinds);
# FFMPEG_CACHE=folder keeps ffmpeg's best streams between runs (they depend only on the inputs).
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
font=$(fc-match -f '%{file}' 'WenQuanYi Zen Hei:lang=zh-cn')
pictures=${PICTURES:-"baboon fruits leuvenA aloeL text_flat text_gradient shapes lines caption"}
runs=${RUNS:-3}
cache=${FFMPEG_CACHE:-$work/ffmpeg}
mkdir -p "$cache"

# make_logo NAME OUT.bmp: a 720x576 logo-like picture.
make_logo() {
    local text="fontfile=$font:fontcolor"
    local words="drawtext=$text=white:fontsize=96:x=40:y=40:text='数字卫星',drawtext=$text=yellow:fontsize=48:x=40:y=170:text='欢迎使用高清接收机',drawtext=$text=white:fontsize=24:x=40:y=250:text='正在启动 请稍候',drawtext=$text=0xFF4040:fontsize=14:x=40:y=290:text='版本 2.1 系统加载中 请勿关闭电源'"
    local latin="drawtext=$text=white:fontsize=64:x=40:y=360:text='SATELLITE HD',drawtext=$text=0x80FFFF:fontsize=32:x=40:y=440:text='Digital Receiver 8000',drawtext=$text=white:fontsize=16:x=40:y=500:text='Starting up, please wait... www.example.com'"
    case $1 in
    text_flat)
        ffmpeg -v error -y -f lavfi -i "color=c=0x1030A0:s=720x576" -frames:v 1 -vf "$words,$latin" -pix_fmt bgr24 "$2" ;;
    text_gradient)
        ffmpeg -v error -y -f lavfi -i "color=c=black:s=720x576" -frames:v 1 \
            -vf "format=gbrp,geq=r='20+200*X/W':g='30+140*Y/H':b='170-120*X/W',$words,$latin" -pix_fmt bgr24 "$2" ;;
    shapes)
        ffmpeg -v error -y -f lavfi -i "color=c=white:s=720x576" -frames:v 1 -vf "format=gbrp,geq=r='if(lt(hypot(X-520,Y-380),130),230,255)':g='if(lt(hypot(X-520,Y-380),130),30,255)':b='if(lt(hypot(X-520,Y-380),130),40,255)',drawbox=x=40:y=40:w=260:h=180:color=0x0050C0:t=fill,drawbox=x=340:y=60:w=140:h=140:color=0x20A040:t=fill,drawbox=x=520:y=40:w=160:h=90:color=0xF0C000:t=fill,drawbox=x=60:y=300:w=300:h=60:color=0xE02020:t=fill,drawbox=x=60:y=400:w=120:h=140:color=0x802080:t=fill,drawbox=x=210:y=420:w=150:h=100:color=0x000000:t=fill,drawbox=x=230:y=440:w=110:h=60:color=0x00C0E0:t=fill" -pix_fmt bgr24 "$2" ;;
    lines)
        ffmpeg -v error -y -f lavfi -i "color=c=0xF0F0E8:s=720x576" -frames:v 1 -vf "drawgrid=w=48:h=48:t=1:color=0x3050A0,drawgrid=x=24:y=24:w=96:h=96:t=2:color=0xC02020,drawbox=x=100:y=100:w=520:h=376:color=black:t=1,drawbox=x=140:y=140:w=440:h=296:color=0x10A010:t=3,drawtext=$text=black:fontsize=20:x=180:y=270:text='线条 Lines 1px 2px 3px'" -pix_fmt bgr24 "$2" ;;
    caption)
        ffmpeg -v error -y -i "$data/fruits.jpg" -frames:v 1 -vf "scale=720:576,drawbox=x=0:y=456:w=720:h=120:color=black@0.6:t=fill,drawtext=$text=white:fontsize=44:x=30:y=470:text='新鲜水果 每日送达',drawtext=$text=yellow:fontsize=22:x=30:y=530:text='Fresh fruit every day  www.example.com'" -pix_fmt bgr24 "$2" ;;
    esac
}
is_photo() { [ -f "$data/$1.jpg" ]; }

# rgb_y STREAM REFERENCE.bmp: "RGB-PSNR Y-PSNR" of the decoded stream.
rgb_y() {
    local rgb y
    rgb=$(ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR r:.* average:\([0-9.inf]*\).*/\1/p' | tail -1)
    y=$(ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\) .*/\1/p' | tail -1)
    echo "$rgb $y"
}
ffmpeg_encode() {  # ffmpeg_encode INPUT.bmp Q OUT
    ffmpeg -v error -y -i "$1" -frames:v 1 -c:v mpeg1video -g 1 -qmin 1 -qmax 31 -q:v "$2" -trellis 1 -mbd rd \
        -mpv_flags +qp_rd -threads 1 -pix_fmt yuv420p -f mpeg1video "$3"
}
# ffmpeg_best INPUT.bmp BUDGET OUT: the finest bisected q whose stream fits; "q" or "none".
ffmpeg_best() {
    local low=1 high=31 q best=none
    ffmpeg_encode "$1" 31 "$work/ffm.m1v"
    [ "$(stat -c %s "$work/ffm.m1v")" -le "$2" ] || { echo none; return; }
    cp "$work/ffm.m1v" "$3"
    best=31
    for _ in $(seq 12); do
        q=$(python3 -c "print(f'{($low + $high) / 2:.4f}')")
        ffmpeg_encode "$1" "$q" "$work/ffm.m1v"
        if [ "$(stat -c %s "$work/ffm.m1v")" -le "$2" ]; then
            high=$q best=$q
            cp "$work/ffm.m1v" "$3"
        else
            low=$q
        fi
    done
    echo "$best"
}

printf '%-13s %-7s %6s | %6s %6s %6s %6s | %6s %6s %6s %5s | %6s\n' picture size budget ours_B Y_dB RGB_dB wall_s \
    ffm_B Y_dB RGB_dB ffm_q "RGB gain"
gains=() slowest=0
for picture in $pictures; do
    if is_photo "$picture"; then points=${POINTS:-"20000 40000 80000"}; else points=${POINTS:-"15000 30000 60000"}; fi
    for budget in $points; do
        size=720x576
        [ "$budget" -lt 25000 ] && size=352x288
        input=$work/${picture}_$size.bmp
        if [ ! -f "$input" ]; then
            if is_photo "$picture"; then
                ffmpeg -v error -y -i "$data/$picture.jpg" -vf "scale=${size/x/:}" -frames:v 1 -pix_fmt bgr24 "$input"
            else
                [ -f "$work/${picture}_720x576.bmp" ] || make_logo "$picture" "$work/${picture}_720x576.bmp"
                [ -f "$input" ] || ffmpeg -v error -y -i "$work/${picture}_720x576.bmp" -vf "scale=${size/x/:}" \
                    -frames:v 1 -pix_fmt bgr24 "$input"
            fi
        fi
        "$zelmor" picture fit "$input" --size "$size" --budget "$budget" -o "$work/ours.m1v" >/dev/null
        ours_time=$(best_wall "$runs" "$zelmor" picture fit "$input" --size "$size" --budget "$budget" -o "$work/ours.m1v")
        ours_bytes=$(stat -c %s "$work/ours.m1v")
        read -r ours_rgb ours_y < <(rgb_y "$work/ours.m1v" "$input")

        key=$cache/${picture}_${size}_$budget
        if [ ! -f "$key.q" ]; then ffmpeg_best "$input" "$budget" "$key.m1v" >"$key.q"; fi
        ffm_q=$(cat "$key.q")
        if [ "$ffm_q" != none ]; then
            ffm_bytes=$(stat -c %s "$key.m1v")
            read -r ffm_rgb ffm_y < <(rgb_y "$key.m1v" "$input")
        else
            ffm_bytes=0 ffm_rgb=0 ffm_y=0
        fi
        gain=$(python3 -c "print(f'{float(\"$ours_rgb\") - float(\"$ffm_rgb\"):+.2f}')")
        gains+=("$gain")
        slowest=$(python3 -c "print(max($slowest, $ours_time))")
        printf '%-13s %-7s %6d | %6d %6.2f %6.2f %6.3f | %6d %6.2f %6.2f %5s | %6s\n' "$picture" "$size" "$budget" \
            "$ours_bytes" "$ours_y" "$ours_rgb" "$ours_time" "$ffm_bytes" "$ffm_y" "$ffm_rgb" "${ffm_q:0:5}" "$gain"
    done
done
python3 - "${gains[@]}" <<'PY'
import sys
gains = [float(g) for g in sys.argv[1:]]
print(f"RGB gain: mean {sum(gains) / len(gains):+.3f} dB, worst {min(gains):+.2f} dB over {len(gains)} points"
      " (goal: mean >= +0.3, worst >= 0)")
PY
echo "slowest fit ${slowest} s wall, best of $runs (goal <= 0.5 s); $(nproc) cores, $(uptime | sed 's/.*load/load/')"
