#!/usr/bin/env bash
# Builds Loftline's sound effects into data/sound/ (or the directory given as $1).
# Needs sox and lame; the game itself only loads the results.
# Output is byte-for-byte repeatable: -R fixes sox's noise seed, -D turns off dither.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../data/sound}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

for tool in sox lame awk; do
    command -v "$tool" >/dev/null || { echo "make_sounds: $tool not found" >&2; exit 1; }
done

# All intermediate and final files: 44.1 kHz, 16-bit, mono.
fmt=(-r 44100 -c 1 -b 16)
SOX=(sox -R -D -V1)

# tone FILE LENGTH SYNTH-ARGS... [-- EFFECTS...]: one synthesized voice.
tone() {
    local file="$1" len="$2"; shift 2
    local synth=() fx=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do synth+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    fx=("$@")
    # The null input gets the real rate too, else sox synthesizes at 48 kHz and resamples.
    # synth runs at full scale; drop it first so filter overshoot cannot clip.
    "${SOX[@]}" -r 44100 -c 1 -n "${fmt[@]}" "$file" synth "$len" "${synth[@]}" gain -8 "${fx[@]}"
}

# mix OUT IN...: sum voices (sox -m scales each by 1/n, so nothing clips here).
mix() {
    local dst="$1"; shift
    if [ $# -eq 1 ]; then cp "$1" "$dst"; else "${SOX[@]}" -m "$@" "${fmt[@]}" "$dst"; fi
}

# finish IN OUT PEAK_DB [EFFECTS...]: final polish and peak normalisation.
finish() {
    local src="$1" dst="$2" peak="$3"; shift 3
    # reverb widens to stereo; fold back to mono before measuring the peak.
    "${SOX[@]}" "$src" "${fmt[@]}" "$dst" "$@" channels 1 gain -n "$peak"
}

calc() { awk "BEGIN { printf \"%.5f\", $1 }"; }

# --- air: band of noise swept upwards, built from overlapping windowed grains ---
n=18; grain=0.18; hop=0.05
grains=()
for ((i = 0; i < n; i++)); do
    f=$(calc "350 * (5200 / 350) ^ ($i / ($n - 1))")
    lo=$(calc "$f * 0.7"); hi=$(calc "$f * 1.45")
    # Swell in, hold, tail off so it reads as "lift-off ... airborne".
    amp=$(calc "(($i + 0.5) / $n < 0.75) ? 0.35 + 0.65 * (($i + 0.5) / $n) / 0.75 : 1.0 - 2.2 * (($i + 0.5) / $n - 0.75)")
    start=$(calc "$i * $hop")
    half=$(calc "$grain / 2")
    tone "$tmp/air$i.wav" "$grain" pinknoise -- \
        sinc "$lo-$hi" fade h "$half" "$grain" "$half" vol "$amp" pad "$start"
    grains+=("$tmp/air$i.wav")
done
mix "$tmp/air_mix.wav" "${grains[@]}"
finish "$tmp/air_mix.wav" "$tmp/air.wav" -2 highpass 120 fade q 0.04 "$(calc "($n - 1) * $hop + $grain")" 0.12
# Fixed bitrate and no ReplayGain scan: the encoder then depends only on its input.
lame --quiet -m m -b 128 --cbr --noreplaygain "$tmp/air.wav" "$tmp/air.mp3"
cp "$tmp/air.mp3" "$out/air.mp3"

# --- bonus: rising bell arpeggio (C6 E6 G6 C7), each with an inharmonic overtone ---
parts=()
k=0
for f in 1046.50 1318.51 1567.98 2093.00; do
    start=$(calc "$k * 0.055")
    len=$(calc "0.85 - $start")
    tone "$tmp/b${k}a.wav" "$len" sine "$f" -- fade q 0.004 fade l 0 "$len" "$(calc "$len - 0.004")" pad "$start"
    tone "$tmp/b${k}b.wav" "$len" sine "$(calc "$f * 2.756")" -- fade q 0.004 fade l 0 "$len" "$(calc "$len * 0.6")" vol 0.35 pad "$start"
    tone "$tmp/b${k}c.wav" "$len" sine "$(calc "$f * 5.404")" -- fade q 0.004 fade l 0 "$len" "$(calc "$len * 0.3")" vol 0.12 pad "$start"
    parts+=("$tmp/b${k}a.wav" "$tmp/b${k}b.wav" "$tmp/b${k}c.wav")
    k=$((k + 1))
done
mix "$tmp/bonus_mix.wav" "${parts[@]}"
finish "$tmp/bonus_mix.wav" "$out/bonus.wav" -1.5 pad 0 0.12 reverb 30 50 60 fade t 0 0.97 0.15

# --- crash: falling sine thump plus a burst of dark noise ---
tone "$tmp/c_thump.wav" 0.34 sine 140/38 -- fade l 0.001 0.34 0.32
tone "$tmp/c_noise.wav" 0.22 brownnoise -- sinc -2200 fade l 0.001 0.22 0.21 vol 0.8
tone "$tmp/c_click.wav" 0.03 whitenoise -- sinc 800-6000 fade l 0 0.03 0.03 vol 0.5
mix "$tmp/crash_mix.wav" "$tmp/c_thump.wav" "$tmp/c_noise.wav" "$tmp/c_click.wav"
finish "$tmp/crash_mix.wav" "$out/crash.wav" -1.5 overdrive 8 lowpass 5000 gain -n -1 fade t 0 0.34 0.04

# --- gameover: diminished fall A4 F#4 D#4, landing on a drooping C4 ---
# Square for the retro edge, triangle underneath to soften it.
notes=()
k=0
for f in 440.00 369.99 311.13; do
    tone "$tmp/g${k}s.wav" 0.27 square "$f" 0 0 40 -- sinc -2200 fade q 0.005 0.27 0.07 vol 0.45
    tone "$tmp/g${k}t.wav" 0.27 triangle "$f" -- sinc -3000 fade q 0.005 0.27 0.07
    mix "$tmp/g$k.wav" "$tmp/g${k}s.wav" "$tmp/g${k}t.wav"
    notes+=("$tmp/g$k.wav")
    k=$((k + 1))
done
tone "$tmp/g3s.wav" 0.68 square 261.63/246.94 0 0 40 -- sinc -2000 fade q 0.005 0.68 0.45 vol 0.45
tone "$tmp/g3t.wav" 0.68 triangle 261.63/246.94 -- sinc -3000 fade q 0.005 0.68 0.45
mix "$tmp/g3m.wav" "$tmp/g3s.wav" "$tmp/g3t.wav"
"${SOX[@]}" "$tmp/g3m.wav" "${fmt[@]}" "$tmp/g3.wav" tremolo 5.5 30 sinc -3000
notes+=("$tmp/g3.wav")
"${SOX[@]}" "${notes[@]}" "${fmt[@]}" "$tmp/gameover_cat.wav"
finish "$tmp/gameover_cat.wav" "$out/gameover.wav" -3 pad 0 0.1 reverb 25 50 50 fade t 0 1.59 0.1

# --- menu_go: quick rising two-tone blip (A5 then E6) ---
for tone in "1 880 0.06 0.015" "2 1318.51 0.09 0.07"; do
    read -r k f len tail <<<"$tone"
    tone "$tmp/m${k}s.wav" "$len" square "$f" 0 0 30 -- sinc -4500 fade q 0.002 "$len" "$tail" vol 0.5
    tone "$tmp/m${k}t.wav" "$len" triangle "$f" -- fade q 0.002 "$len" "$tail"
    mix "$tmp/m$k.wav" "$tmp/m${k}s.wav" "$tmp/m${k}t.wav"
done
"${SOX[@]}" "$tmp/m1.wav" "$tmp/m2.wav" "${fmt[@]}" "$tmp/menu_go_cat.wav"
finish "$tmp/menu_go_cat.wav" "$out/menu_go.wav" -3

# --- menu_select: soft, short tick (mostly a decaying sine) ---
tone "$tmp/s1.wav" 0.06 sine 1760 -- fade q 0.002 fade l 0 0.06 0.057
tone "$tmp/s2.wav" 0.06 triangle 3520 -- fade q 0.002 fade l 0 0.06 0.03 vol 0.25
mix "$tmp/sel_mix.wav" "$tmp/s1.wav" "$tmp/s2.wav"
finish "$tmp/sel_mix.wav" "$out/menu_select.wav" -3

echo "make_sounds: wrote air.mp3 bonus.wav crash.wav gameover.wav menu_go.wav menu_select.wav to $out"
