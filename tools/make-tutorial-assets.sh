#!/usr/bin/env bash
# Regenerates the tutorial's pictures and narrations (assets/tutorial/):
#   - the two arrows and slides 0 to 2, drawn with ImageMagick (slide 2 on a
#     shot of the main window);
#   - slides 3 to 7, shots of the program walking the demo exam under Xvfb
#     (tools/desktop/SlideShots.cpp against the demo), marked up;
#   - narrations A to F, spoken by espeak-ng in Mandarin, resampled to 16 000
#     samples per second by sox and padded with silence to their fixed lengths.
# Needs the dev build (configured here when missing) and the demo port 8443.
# Usage: tools/make-tutorial-assets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=assets/tutorial
build=build/dev
convert=/usr/bin/convert   # ImageMagick itself, not a stand-in of the same name
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
bold=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
for tool in "$convert" sox espeak-ng python3 xvfb-run cmake; do
    command -v "$tool" >/dev/null || { echo "make-tutorial-assets: $tool is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
done
for file in "$font" "$bold"; do
    [ -f "$file" ] || { echo "make-tutorial-assets: $file is missing (apt-get install fonts-noto-cjk)" >&2; exit 1; }
done
strip=(-strip +set date:create +set date:modify -define png:exclude-chunks=date,time)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
started=$(date +%s)

# ---------------------------------------------------------------- narrations
# Each is spoken at 200 words a minute, then padded with silence to its file length.
narration() {  # letter, file bytes, text
    local name="$out/narration-$1.wav"
    espeak-ng -v cmn -s 200 -w "$tmp/spoken.wav" "$3"
    sox -R -D -v 0.9 "$tmp/spoken.wav" -t raw -r 16000 -c 1 -b 16 -e signed-integer "$tmp/spoken.raw"
    python3 tools/pcm-to-wave.py "$tmp/spoken.raw" "$name" --file-bytes "$2" ||
        { echo "make-tutorial-assets: shorten the text of narration $1" >&2; exit 1; }
}
narration a 1202604 "欢迎使用考试助手。本教程用八张图片介绍它的用法。点右边的箭头看下一张，点左边的箭头回到上一张。考试助手在窗口里打开你的考试，读出页面上的题目，向答案服务查询，再把每道题的答案显示给你。它不会替你答题，也不会提交试卷，每一题都由你自己选择。"
narration b 1138604 "这是主窗口。最上面是菜单，有关于、求助和官网。菜单下面是考试地址框，右边是打开考试连接按钮。左边的大框显示题目和答案，旁边是上一题和下一题按钮，再右边是初始化和查看教程按钮。窗口下方的大片区域是浏览器，考试页面就显示在这里。"
narration c 871724 "第一步，打开考试。点一下考试地址框，输入你的考试地址，然后点打开考试连接，或者直接按回车键。考试页面会在下方的浏览器里打开。地址输错了，就点地址框右边的叉号清空，再重新输入。"
narration d 730284 "第二步，登录并进入考试。在下方的浏览器里登录你的卖家账号，进入考试页面，等页面上的题目全部显示出来。页面打不开时，请检查网络和考试地址。"
narration e 738604 "第三步，点初始化。考试助手读取页面上的题目，向答案服务查询。查询完成后，状态显示连接服务器成功，答案框提示点击下一题按钮开始答题。"
narration f 1927724 "第四步，查看答案。点下一题，或者按键盘的下方向键，答案框就显示下一道题的题号、题目和题库里的每一个答案。点上一题，或者按上方向键，回到前一题。一道题有几个答案时，请按需选择。题库里没有的题，可以点搜索答案，在新窗口里搜索这道题。答完全部题目并交卷后，考试助手认出成绩页面，答案框显示恭喜你，考试完毕。"

# -------------------------------------------------------------------- arrows
# 450 x 450 PNG: a white arrow on a blue square (left) and on a blue disc (right).
"$convert" -size 450x450 xc:'#1f6fd1' -fill white \
    -draw 'polygon 70,225 230,75 230,165 380,165 380,285 230,285 230,375' \
    "${strip[@]}" "$out/arrow-left.png"
"$convert" -size 450x450 xc:none -fill '#1f6fd1' -draw 'circle 224.5,224.5 224.5,2' -fill white \
    -draw 'polygon 380,225 220,75 220,165 70,165 70,285 220,285 220,375' \
    "${strip[@]}" "$out/arrow-right.png"

# ---------------------------------------------------------- slides 0 and 1
# Slide 0, JPEG 1117 x 691: the welcome.
"$convert" -size 1117x691 gradient:'#0b3d91'-'#5fa8e8' \
    -fill '#ffffff22' -draw 'circle 980,110 1100,110' -draw 'circle 140,600 230,600' \
    -fill white -font "$bold" -pointsize 78 -gravity north -annotate +0+170 '欢迎使用考试助手' \
    -font "$font" -pointsize 36 -annotate +0+300 '八张图片，一步一步学会用它查看考试答案' \
    -fill '#ffe27a' -pointsize 32 -annotate +0+470 '点右边的箭头看下一张，点左边的箭头回到上一张' \
    "${strip[@]}" -quality 90 "$out/slide-0.jpg"

# Slide 1, PNG 1190 x 778: what it does and what it never does.
"$convert" -size 1190x778 xc:'#f4f8fc' \
    -fill '#1f4e79' -draw 'rectangle 0,0 1190,120' \
    -fill white -font "$bold" -pointsize 50 -gravity north -annotate +0+28 '考试助手能做什么' -gravity northwest \
    -fill '#e3f1e3' -stroke '#3c9a3c' -strokewidth 3 -draw 'roundrectangle 60,170 575,720 24,24' \
    -fill '#fbe4e4' -stroke '#c0392b' -draw 'roundrectangle 615,170 1130,720 24,24' -stroke none \
    -fill '#2e7d32' -font "$bold" -pointsize 40 -annotate +100+200 '✓ 它会' \
    -fill '#b03a2e' -annotate +655+200 '× 它不会' \
    -fill '#222222' -font "$font" -pointsize 31 \
    -annotate +100+300 '在窗口里打开你的考试' -annotate +100+380 '读出页面上的题目' \
    -annotate +100+460 '向答案服务查询答案' -annotate +100+540 '逐题显示题库里的答案' \
    -annotate +100+620 '在新窗口里搜索一道题' \
    -annotate +655+300 '替你选择答案' -annotate +655+380 '替你提交试卷' \
    -annotate +655+460 '改动考试页面的内容' -annotate +655+540 '保证题库里一定有答案' \
    -annotate +655+620 '同时运行第二个副本' \
    "${strip[@]}" "$out/slide-1.png"

# ------------------------------------------------------------ the shots
# Pictures the program carries must exist before it can be built to take the
# shots; missing ones are stood in by blank pictures until they are made.
for stand_in in slide-2.jpg slide-3.png slide-4.jpg slide-5.png slide-6.jpg slide-7.jpg; do
    [ -f "$out/$stand_in" ] || "$convert" -size 8x8 xc:white "${strip[@]}" "$out/$stand_in"
done
[ -f "$build/CMakeCache.txt" ] || cmake --preset dev >/dev/null
cmake --build --preset dev --target answer-service quorvane_slide_shots >/dev/null
shots=$tmp/shots
bash tools/desktop/with-demo.sh "$build" . "$build/tools/desktop/quorvane_slide_shots" --slides "$shots" \
    >"$tmp/road.log" 2>&1 ||
    { cat "$tmp/road.log" >&2; echo "make-tutorial-assets: the slide shots failed" >&2; exit 1; }

# Red frames around the controls a shot points at (slide-N.rects), as draw options.
frames_of() {  # slide number; sets `frames`
    local left top width height
    frames=(-fill none -stroke '#e02020' -strokewidth 4)
    while read -r left top width height; do
        frames+=(-draw "roundrectangle $((left - 3)),$((top - 3)) $((left + width + 2)),$((top + height + 2)) 8,8")
    done <"$shots/slide-$1.rects"
    frames+=(-stroke none)
}
# A shot with its frames and, in a dark band along the bottom, the step in white.
marked_shot() {  # slide number, caption, output file
    local size
    size=$("$convert" "$shots/slide-$1.png" -format '%wx%h' info:)
    local height=${size#*x}
    frames_of "$1"
    "$convert" "$shots/slide-$1.png" "${frames[@]}" \
        -fill '#000000b8' -draw "rectangle 0,$((height - 64)) 10000,$height" \
        -fill white -font "$bold" -pointsize 28 -gravity south -annotate +0+14 "$2" \
        "${strip[@]}" -quality 90 "$3"
}
marked_shot 3 '第一步：在考试地址框输入考试地址，点“打开考试连接”或按回车' "$out/slide-3.png"
marked_shot 4 '第二步：在浏览器里登录并进入考试，等题目全部显示出来' "$out/slide-4.jpg"
marked_shot 5 '第三步：点“初始化”，答案框提示点击“下一题”开始答题' "$out/slide-5.png"
# Slide 6 also shows the search window, in the lower right corner.
"$convert" "$shots/slide-6-search.png" -resize 46% -bordercolor '#e02020' -border 4 "$tmp/search.png"
marked_shot 6 '第四步：点“下一题”“上一题”或按↓↑键；题库里没有时点“搜索答案”' "$tmp/slide-6.png"
"$convert" "$tmp/slide-6.png" "$tmp/search.png" -gravity southeast -geometry +24+84 -composite \
    "${strip[@]}" -quality 90 "$out/slide-6.jpg"
marked_shot 7 '交卷后出现成绩页面，答案框显示“恭喜你，考试完毕！”' "$out/slide-7.jpg"

# Slide 2, JPEG 800 x 482: the main window's parts, numbered as the narration names them.
frames_of 2
"$convert" "$shots/slide-2.png" "${frames[@]}" -resize '800x482!' "$tmp/parts.png"
# Each label sits inside the top of its frame: at the left, or at the right
# ("r") where the left holds text; the menu's label goes past the menu titles.
labels=(菜单 考试地址框:r 答案框:r 上一题 下一题 初始化 查看教程 浏览器)
label_options=()
i=0
while read -r left top width _; do
    # The shot is 1000 x 602; the slide is four fifths of it.
    text="$((i + 1)) ${labels[$i]%:r}"
    label_width=$((22 + (${#text} - 2) * 16))
    x=$((left * 4 / 5 + 5)) y=$((top * 4 / 5 + 4))
    [ "$i" -eq 0 ] && x=$((x + 150))
    [ "${labels[$i]}" != "${labels[$i]%:r}" ] && x=$(((left + width) * 4 / 5 - label_width - 40))
    [ $((x + label_width)) -gt 796 ] && x=$((796 - label_width))
    label_options+=(-fill '#e02020' -draw "roundrectangle $x,$y $((x + label_width)),$((y + 22)) 5,5"
                    -fill white -annotate "+$((x + 5))+$((y + 1))" "$text")
    i=$((i + 1))
done <"$shots/slide-2.rects"
"$convert" "$tmp/parts.png" -font "$bold" -pointsize 15 -gravity northwest "${label_options[@]}" \
    "${strip[@]}" -quality 90 "$out/slide-2.jpg"

ls -l "$out"
echo "make-tutorial-assets: done in $(($(date +%s) - started)) s"
