#!/usr/bin/env bash
# Boot picture fit against ffmpeg's best MPEG-1 intra encodings of the same inputs, in one run, measured
# as a viewer sees the picture: by error (RGB PSNR) and by structure (SSIM).
# Pictures: Debian's opencv-doc example photos (installed here when missing; `make test` never needs
# them), fur, foliage, grass and fabric among them, and logo-like pictures made here with ffmpeg: Chinese
# and Latin text at several sizes on a flat and on a gradient background, flat shapes with hard edges,
# thin lines, fine print (hairlines and text down to 10 pixels), a photo with a caption.
# Points: photos at 20000 bytes (352x288), 40000 and 80000 (720x576); logos at 15000 (352x288), 30000
# and 60000 (720x576).
#   ours: `zelmor picture fit` on a BMP already at the target size (so no scaling of ours runs);
#   ffmpeg a1: mpeg1video -trellis 1 -mbd rd -mpv_flags +qp_rd -threads 1 at the finest fractional -q:v
#           (bisected, 12 steps between 1 and 31) whose stream fits the budget, from the same BMP;
#   ffmpeg a2: the same with ffmpeg's own masking (-lumi_mask and -scplx_mask, each of MASKS tried), which
#           works only under its rate control: the picture's lambda pinned by -lmin = -lmax (bisected,
#           12 steps between q 1 and 31), the macroblocks free within -mblmin/-mblmax; of the strengths,
#           the stream of best SSIM.
# Every stream is decoded by libavcodec (ffmpeg). RGB_dB: PSNR over the red, green and blue samples
# against the BMP (the source at the target size) after ffmpeg's default yuv420p to rgb24 conversion,
# each encoder's own colour conversion included. SSIM: ffmpeg's ssim filter with both sides converted by
# format=gbrp, its "All" figure (the mean over the R, G and B planes).
# ffmpeg's best per point and metric is the better of a1 and a2.
# Prints per point bytes, RGB_dB and SSIM of ours, a1 and a2, our time per fit (whole zelmor process,
# best of RUNS=3 wall seconds) and our gaps to ffmpeg's best; then per metric the points at or above and
# the mean gap. Goal: at every point RGB_dB and SSIM at or above ffmpeg's best, mean RGB gain >= 0.8 dB,
# <= 0.5 s per fit. On a shared machine the wall time includes waiting for the CPU.
# PICTURES="baboon text_flat" POINTS="40000" narrow a run while tuning (POINTS applies to both kinds);
# FFMPEG_CACHE=folder keeps ffmpeg's streams between runs (they depend only on the inputs and MASKS).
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
pictures=${PICTURES:-"baboon fruits leuvenA aloeL squirrel_cls messi5 text_flat text_gradient shapes lines fine_print caption"}
# lumi_mask,scplx_mask pairs tried for a2.
masks=${MASKS:-"0.1,0.1 0.2,0.2 0.3,0.3 0,0.3"}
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
    fine_print)
        ffmpeg -v error -y -f lavfi -i "color=c=white:s=720x576" -frames:v 1 -vf "drawgrid=w=12:h=12:t=1:color=0xC8D0E0,drawgrid=w=60:h=60:t=1:color=0x202060,drawbox=x=30:y=30:w=660:h=516:color=black:t=1,drawbox=x=34:y=34:w=652:h=508:color=0xA00000:t=1,drawtext=$text=black:fontsize=10:x=50:y=60:text='Model 8000 HD  S/N 0123456789  FW 2.1.07  (c) 2026  all rights reserved',drawtext=$text=black:fontsize=12:x=50:y=90:text='本机适用于数字卫星信号接收 请勿自行拆卸 以免触电',drawtext=$text=0x103080:fontsize=14:x=50:y=124:text='Input 950-2150 MHz  LNB 13/18 V  400 mA max  DiSEqC 1.0/1.2',drawtext=$text=black:fontsize=11:x=50:y=160:text='固件版本 2.1.07 生产日期 2026年12月 产地 中国',drawbox=x=420:y=200:w=240:h=300:color=0x203040:t=1,drawtext=$text=0x203040:fontsize=10:x=430:y=220:text='频率 频道 节目 设置',drawtext=$text=0x203040:fontsize=10:x=430:y=240:text='11.720 H 27500 3/4',drawtext=$text=0x203040:fontsize=10:x=430:y=260:text='12.015 V 30000 5/6'" -pix_fmt bgr24 "$2" ;;
    caption)
        ffmpeg -v error -y -i "$data/fruits.jpg" -frames:v 1 -vf "scale=720:576,drawbox=x=0:y=456:w=720:h=120:color=black@0.6:t=fill,drawtext=$text=white:fontsize=44:x=30:y=470:text='新鲜水果 每日送达',drawtext=$text=yellow:fontsize=22:x=30:y=530:text='Fresh fruit every day  www.example.com'" -pix_fmt bgr24 "$2" ;;
    esac
}
is_photo() { [ -f "$data/$1.jpg" ]; }

# rgb_ssim STREAM REFERENCE.bmp: "RGB-PSNR SSIM" of the decoded stream.
rgb_ssim() {
    local rgb ssim
    rgb=$(ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR r:.* average:\([0-9.inf]*\).*/\1/p' | tail -1)
    ssim=$(ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]ssim" -f null - 2>&1 |
        sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p' | tail -1)
    echo "$rgb $ssim"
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

# ffmpeg_masked INPUT.bmp LUMI SCPLX LAMBDA OUT: a2's encoding at one picture lambda.
ffmpeg_masked() {
    ffmpeg -v error -y -i "$1" -frames:v 1 -c:v mpeg1video -g 1 -b:v 8000000 -qmin 1 -qmax 31 -lmin "$4" -lmax "$4" \
        -mblmin 118 -mblmax 3658 -lumi_mask "$2" -scplx_mask "$3" -trellis 1 -mbd rd -mpv_flags +qp_rd -threads 1 \
        -pix_fmt yuv420p -f mpeg1video "$5"
}
# ffmpeg_masked_best INPUT.bmp BUDGET OUT: per strength the finest bisected lambda that fits, then the
# strength of best SSIM; "lumi,scplx" or "none".
ffmpeg_masked_best() {
    local mask lumi scplx low high l best chosen=none chosen_ssim=-1 ssim
    for mask in $masks; do
        lumi=${mask%,*} scplx=${mask#*,}
        ffmpeg_masked "$1" "$lumi" "$scplx" 3658 "$work/ffm.m1v"
        [ "$(stat -c %s "$work/ffm.m1v")" -le "$2" ] || continue
        cp "$work/ffm.m1v" "$work/mask.m1v"
        low=118 high=3658
        for _ in $(seq 12); do
            l=$(( (low + high) / 2 ))
            ffmpeg_masked "$1" "$lumi" "$scplx" "$l" "$work/ffm.m1v"
            if [ "$(stat -c %s "$work/ffm.m1v")" -le "$2" ]; then
                high=$l
                cp "$work/ffm.m1v" "$work/mask.m1v"
            else
                low=$l
            fi
        done
        read -r _ ssim < <(rgb_ssim "$work/mask.m1v" "$1")
        if python3 -c "import sys; sys.exit(0 if $ssim > $chosen_ssim else 1)"; then
            chosen=$mask chosen_ssim=$ssim
            cp "$work/mask.m1v" "$3"
        fi
    done
    echo "$chosen"
}

printf '%-13s %-7s %6s | %6s %6s %6s %6s | %6s %6s %6s | %6s %6s %6s %-7s | %6s %7s\n' picture size budget ours_B RGB_dB \
    SSIM wall_s a1_B RGB_dB SSIM a2_B RGB_dB SSIM mask dB_gain SSIM_gap
rows=() slowest=0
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
        read -r ours_rgb ours_ssim < <(rgb_ssim "$work/ours.m1v" "$input")

        key=$cache/${picture}_${size}_$budget
        if [ ! -f "$key.q" ]; then ffmpeg_best "$input" "$budget" "$key.m1v" >"$key.q"; fi
        a1_bytes=0 a1_rgb=0 a1_ssim=0
        if [ "$(cat "$key.q")" != none ]; then
            a1_bytes=$(stat -c %s "$key.m1v")
            read -r a1_rgb a1_ssim < <(rgb_ssim "$key.m1v" "$input")
        fi
        mask_key=$key.mask_${masks// /_}
        if [ ! -f "$mask_key.txt" ]; then ffmpeg_masked_best "$input" "$budget" "$mask_key.m1v" >"$mask_key.txt"; fi
        mask=$(cat "$mask_key.txt")
        a2_bytes=0 a2_rgb=0 a2_ssim=0
        if [ "$mask" != none ]; then
            a2_bytes=$(stat -c %s "$mask_key.m1v")
            read -r a2_rgb a2_ssim < <(rgb_ssim "$mask_key.m1v" "$input")
        fi
        read -r gain gap < <(python3 -c "print(f'{$ours_rgb - max($a1_rgb, $a2_rgb):+.2f} {$ours_ssim - max($a1_ssim, $a2_ssim):+.4f}')")
        rows+=("$gain $gap")
        slowest=$(python3 -c "print(max($slowest, $ours_time))")
        printf '%-13s %-7s %6d | %6d %6.2f %6.4f %6.3f | %6d %6.2f %6.4f | %6d %6.2f %6.4f %-7s | %6s %7s\n' "$picture" \
            "$size" "$budget" "$ours_bytes" "$ours_rgb" "$ours_ssim" "$ours_time" "$a1_bytes" "$a1_rgb" "$a1_ssim" \
            "$a2_bytes" "$a2_rgb" "$a2_ssim" "$mask" "$gain" "$gap"
    done
done
python3 - "${rows[@]}" <<'PY'
import sys
rows = [tuple(float(v) for v in r.split()) for r in sys.argv[1:]]
for name, column, unit, form in (("RGB PSNR", 0, " dB", "+.3f"), ("SSIM", 1, "", "+.4f")):
    gaps = [r[column] for r in rows]
    print(f"{name} against ffmpeg's best: {sum(g >= 0 for g in gaps)}/{len(gaps)} points at or above, "
          f"mean gap {sum(gaps) / len(gaps):{form}}{unit}, worst {min(gaps):{form}}{unit}")
PY
echo "(goal: every point at or above in both, mean RGB gain >= +0.8 dB)"
echo "slowest fit ${slowest} s wall, best of $runs (goal <= 0.5 s); $(nproc) cores, $(uptime | sed 's/.*load/load/')"
