#!/usr/bin/env python3
"""Writes Loftline's theme tune, data/sound/d-b-imdi.it.

The tune is an Impulse Tracker module in sample mode. Every sample is
synthesized below and every note is written out here, so the module can be
rebuilt from this file alone. Python 3 standard library only; the output is
byte-for-byte repeatable (fixed noise seed, no clocks, no dicts ordered by hash).

Usage: make_music.py [OUTPUT.it]
"""

import math
import os
import struct
import sys

RATE = 44100
TAU = 2.0 * math.pi
C4_HZ = 261.6255653  # IT note C-5 (60) plays at the sample's C5Speed; we tune that to middle C

SPEED = 6
TEMPO = 140
ROWS_PER_BAR = 16
BARS_PER_PATTERN = 4
PATTERN_ROWS = ROWS_PER_BAR * BARS_PER_PATTERN

NOTE_CUT = 254


# ---------------------------------------------------------------------------
# Synthesis helpers


class Noise:
    """xorshift32: small, fast and identical on every platform."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def one_pole_lowpass(data, cutoff):
    a = math.exp(-TAU * cutoff / RATE)
    out, y = [], 0.0
    for x in data:
        y = (1.0 - a) * x + a * y
        out.append(y)
    return out


def one_pole_highpass(data, cutoff):
    low = one_pole_lowpass(data, cutoff)
    return [x - l for x, l in zip(data, low)]


def normalise(data, peak=0.95):
    top = max(abs(x) for x in data) or 1.0
    return [x * peak / top for x in data]


def fade_tail(data, seconds):
    n = min(len(data), int(seconds * RATE))
    for i in range(n):
        data[len(data) - n + i] *= 1.0 - (i + 1) / n
    return data


def sigma(k, count):
    """Lanczos factor: tames the ringing of a truncated harmonic series."""
    x = math.pi * k / (count + 1)
    return math.sin(x) / x


class Sample:
    def __init__(self, name, data, c5speed, loop=None, volume=64):
        self.name = name
        self.data = data
        self.c5speed = int(round(c5speed))
        self.loop = loop  # (begin, end) with end one past the last looped frame
        self.volume = volume


def make_lead():
    # Band-limited pulse whose width drifts slowly (PWM) for a lively chiptune lead.
    # The loop spans a whole PWM cycle, so it repeats seamlessly.
    period, cycles, harmonics = 100, 128, 16
    loop_len = period * cycles
    pre = 3000  # bright attack before the loop settles
    sig = [sigma(k, harmonics) * 2.0 / (k * math.pi) for k in range(1, harmonics + 1)]
    data = []
    for i in range(pre + loop_len):
        j = i - pre
        duty = 0.375 + 0.125 * math.sin(TAU * j / loop_len)
        phase = (j % period) / period
        v = 0.0
        for k in range(1, harmonics + 1):
            v += sig[k - 1] * math.sin(math.pi * k * duty) * math.cos(TAU * k * (phase - duty / 2.0))
        if i < pre:
            env = 0.72 + 0.28 * (1.0 - i / pre) ** 2
            env *= min(1.0, i / 120.0)
        else:
            env = 0.72
        data.append(v * env)
    return Sample("Lead pulse", normalise(data), period * C4_HZ, (pre, pre + loop_len), 64)


def make_bass():
    # Saw-like pluck: starts bright, the upper harmonics die away, then a warm sustain loop.
    period, harmonics = 672, 24  # ~C2 at the natural rate, so the pluck keeps its timing
    pre = 13000
    loop_len = period * 4
    data = []
    for i in range(pre + loop_len):
        e = (1.0 - i / pre) ** 3 if i < pre else 0.0
        cutoff = 3.0 + 14.0 * e
        phase = ((i - pre) % period) / period
        v = 0.0
        for k in range(1, harmonics + 1):
            amp = sigma(k, harmonics) / k / (1.0 + (k / cutoff) ** 2)
            v += amp * math.sin(TAU * k * phase)
        v += 0.35 * math.sin(TAU * phase)  # a little extra fundamental for weight
        env = 0.55 + 0.45 * e
        env *= min(1.0, i / 60.0)
        data.append(v * env)
    return Sample("Bass pluck", normalise(data), period * C4_HZ, (pre, pre + loop_len), 64)


def make_pad():
    # Three slightly detuned soft saws; the detune is chosen so all three repeat
    # together after `cycles` periods, which makes the loop seamless.
    period, cycles, harmonics = 168, 150, 14
    loop_len = period * cycles
    pre = 4000
    voices = (cycles - 1, cycles, cycles + 1)
    amps = [sigma(k, harmonics) / k ** 1.2 / (1.0 + (k / 6.0) ** 2) for k in range(1, harmonics + 1)]
    data = []
    for i in range(pre + loop_len):
        j = (i - pre) % loop_len
        v = 0.0
        for n, cyc in enumerate(voices):
            base = TAU * cyc * j / loop_len + n * 2.1
            for k in range(1, harmonics + 1):
                v += amps[k - 1] * math.sin(k * base)
        if i < pre:
            t = i / pre
            env = t * t * (3.0 - 2.0 * t)
        else:
            env = 1.0
        data.append(v * env)
    return Sample("Soft pad", normalise(data), period * C4_HZ, (pre, pre + loop_len), 64)


def make_pluck():
    # Short square blip for arpeggios; one-shot, rendered at C5 so C5Speed is half the rate.
    freq, harmonics = 523.2511, 12
    n = int(0.30 * RATE)
    data = []
    for i in range(n):
        t = i / RATE
        bright = 2.0 + 10.0 * math.exp(-t / 0.05)
        v = 0.0
        for k in range(1, 2 * harmonics, 2):
            v += sigma(k, 2 * harmonics) / k / (1.0 + (k / bright) ** 2) * math.sin(TAU * freq * k * t)
        env = math.exp(-t / 0.07) * min(1.0, i / 40.0)
        data.append(v * env)
    return Sample("Arp pluck", normalise(fade_tail(data, 0.01)), RATE / 2.0, None, 64)


def make_kick(noise):
    n = int(0.32 * RATE)
    data, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        freq = 48.0 + 120.0 * math.exp(-t / 0.03)
        phase += TAU * freq / RATE
        body = math.sin(phase) * math.exp(-t / 0.14)
        click = noise.next() * math.exp(-t / 0.002) * 0.5
        data.append(math.tanh(1.6 * (body + click)) / math.tanh(1.6) * min(1.0, i / 20.0))
    return Sample("Kick", normalise(fade_tail(data, 0.02)), RATE, None, 64)


def make_snare(noise):
    n = int(0.25 * RATE)
    raw = [noise.next() for _ in range(n)]
    band = one_pole_lowpass(one_pole_highpass(raw, 1500.0), 9000.0)
    data = []
    for i in range(n):
        t = i / RATE
        tone = 0.55 * math.sin(TAU * 185.0 * t) * math.exp(-t / 0.05)
        tone += 0.3 * math.sin(TAU * 330.0 * t) * math.exp(-t / 0.03)
        hiss = 2.2 * band[i] * math.exp(-t / 0.075)
        data.append((tone + hiss) * min(1.0, i / 20.0))
    return Sample("Snare", normalise(fade_tail(data, 0.02)), RATE, None, 64)


def make_hat(noise, seconds, decay, name):
    n = int(seconds * RATE)
    raw = [noise.next() for _ in range(n)]
    bright = one_pole_highpass(one_pole_highpass(raw, 7000.0), 7000.0)
    data = [bright[i] * math.exp(-(i / RATE) / decay) * min(1.0, i / 10.0) for i in range(n)]
    return Sample(name, normalise(fade_tail(data, 0.01)), RATE, None, 64)


def make_crash(noise):
    n = int(0.9 * RATE)
    raw = [noise.next() for _ in range(n)]
    bright = one_pole_lowpass(one_pole_highpass(one_pole_highpass(raw, 3500.0), 3500.0), 14000.0)
    data = []
    for i in range(n):
        t = i / RATE
        env = 0.75 * math.exp(-t / 0.35) + 0.25 * math.exp(-t / 0.06)
        data.append(bright[i] * env * min(1.0, i / 30.0))
    return Sample("Crash", normalise(fade_tail(data, 0.15)), RATE, None, 64)


def build_samples():
    noise = Noise(0x4C6F6674)  # fixed seed: the drums come out identical every run
    return [
        make_lead(),                                   # 1
        make_bass(),                                   # 2
        make_pad(),                                    # 3
        make_pluck(),                                  # 4
        make_kick(noise),                              # 5
        make_snare(noise),                             # 6
        make_hat(noise, 0.07, 0.015, "Closed hat"),    # 7
        make_hat(noise, 0.35, 0.09, "Open hat"),       # 8
        make_crash(noise),                             # 9
    ]


S_LEAD, S_BASS, S_PAD, S_PLUCK, S_KICK, S_SNARE, S_HAT, S_OHAT, S_CRASH = range(1, 10)


# ---------------------------------------------------------------------------
# The tune

CH_LEAD, CH_ECHO, CH_BASS, CH_PAD0, CH_PAD1, CH_PAD2, CH_ARP, CH_KICK, CH_SNARE, CH_HAT, CH_CRASH, CH_CTRL = range(12)
CHANNELS = 12
#            lead echo bass pad pad pad arp kick snr hat crash ctrl
CHANNEL_PAN = [30, 46, 32, 14, 32, 50, 42, 32, 28, 38, 22, 32]

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_number(name):
    """'A4' -> 69, 'G#5' -> 80 (MIDI numbering; equals the IT note with our tuning)."""
    semi = NOTE_NAMES[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        semi += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + semi


def phrase(text, bars):
    """'A4.2 C5.2 r.4 ...' -> [(row, note, length)], durations in sixteenths."""
    events, row = [], 0
    for token in text.split():
        name, length = token.split(".")
        length = int(length)
        if name != "r":
            events.append((row, note_number(name), length))
        row += length
    if row != bars * ROWS_PER_BAR:
        raise ValueError("phrase is %d sixteenths, expected %d: %s" % (row, bars * ROWS_PER_BAR, text))
    return events


# Pad voicings kept close together so chord changes move smoothly; bass roots in the low octave.
CHORDS = {
    "Am": ([57, 60, 64], 33),
    "F": ([57, 60, 65], 41),
    "C": ([55, 60, 64], 36),
    "G": ([55, 59, 62], 31),
    "Em": ([55, 59, 64], 40),
    "Dm": ([57, 62, 65], 38),
    "E": ([56, 59, 64], 40),
}

MINOR_SCALE = [n for n in range(0, 128) if n % 12 in (9, 11, 0, 2, 4, 5, 7)]


def third_below(note):
    if note in MINOR_SCALE:
        return MINOR_SCALE[MINOR_SCALE.index(note) - 2]
    return note - 4  # G# over E: drop a major third to the root


def harmony_below(note, chord, length):
    """Second voice under the lead: a chord tone a third or sixth below where one
    exists, so it never rubs against the pad; quick passing notes just follow in thirds."""
    classes = {n % 12 for n in CHORDS[chord][0]}
    if length >= 2 or note % 12 in classes:
        for interval in (3, 4, 8, 9, 5):
            if (note - interval) % 12 in classes:
                return note - interval
    return third_below(note)


# Melody, one string per four bars (one pattern).
A1 = "A4.2 C5.2 E5.4 D5.2 C5.2 E5.4  F5.4 E5.2 C5.2 A4.4 C5.4  G4.2 C5.2 E5.2 G5.2 E5.4 C5.4  D5.6 B4.2 G4.4 r.4"
A2 = "A4.2 C5.2 E5.4 A5.4 G5.2 E5.2  F5.2 E5.2 D5.2 C5.2 D5.4 F5.4  E5.4 G5.4 E5.2 D5.2 C5.4  B4.2 C5.2 D5.4 G4.8"
A1B = "A4.2 C5.2 E5.4 D5.2 C5.2 E5.4  F5.4 E5.2 C5.2 A4.4 C5.4  G4.2 C5.2 E5.2 G5.2 E5.4 C5.4  D5.2 E5.2 D5.2 B4.2 G4.4 A4.2 B4.2"
A3 = "A4.2 C5.2 E5.4 A5.4 G5.2 E5.2  F5.4 A5.4 G5.2 F5.2 E5.4  E5.2 D5.2 C5.2 D5.2 E5.4 G5.4  D5.4 B4.4 D5.4 r.2 E5.2"

B1 = "A5.6 G5.2 F5.4 E5.2 F5.2  G5.6 F5.2 D5.4 B4.4  E5.6 D5.2 E5.4 G5.4  A5.12 r.4"
B2 = "A5.6 G5.2 F5.4 A5.4  B5.6 A5.2 G5.4 D5.4  C6.6 B5.2 A5.4 E5.4  A5.8 r.4 E5.2 G5.2"
B3 = "F5.4 E5.2 D5.2 F5.4 A5.4  G5.4 F5.2 E5.2 G5.4 B5.4  A5.4 G5.2 F5.2 A5.4 C6.4  B5.6 A5.2 G5.4 F5.4"
B4 = "F5.2 A5.2 D5.4 F5.4 A5.4  G5.2 B5.2 E5.4 G5.4 B5.4  C6.6 B5.2 A5.4 F5.4  G#5.6 E5.2 B4.4 D5.4"

BRK1 = "C5.4 A4.4 C5.4 F5.4  D5.4 B4.4 D5.4 G5.4  E5.8 C5.4 A4.4  r.16"
BRK2 = "C5.4 A4.4 C5.4 F5.4  D5.4 B4.4 D5.4 G5.4  G#5.8 E5.4 B4.4  r.8 B4.2 D5.2 E5.2 G#5.2"

AP1 = "A4.1 B4.1 C5.2 E5.4 D5.2 C5.2 E5.4  F5.4 E5.2 C5.2 A4.2 B4.2 C5.4  G4.2 C5.2 E5.2 G5.2 C6.4 G5.4  D5.6 B4.2 G4.2 A4.2 B4.4"
AP2 = "A4.2 C5.2 E5.4 A5.4 G5.2 E5.2  F5.2 E5.2 D5.2 C5.2 D5.4 F5.4  E5.4 G5.4 E5.2 D5.2 C5.4  B4.2 C5.2 D5.4 G5.8"
AP3 = A1B
AP4 = "A4.2 C5.2 E5.4 A5.4 G5.2 E5.2  F5.4 A5.4 G5.2 F5.2 E5.4  E5.2 D5.2 C5.2 D5.2 E5.4 G5.4  D5.4 B4.4 D5.4 E5.2 G5.2"

OUT1 = "A5.4 G5.4 F5.4 E5.4  D5.4 E5.4 F5.4 G5.4  E5.12 r.4  A4.2 C5.2 E5.4 D5.2 C5.2 E5.4"
OUT2 = "F5.4 E5.2 C5.2 A4.4 C5.4  B4.4 D5.4 G5.4 B5.4  A5.32"

PROG_A = ["Am", "F", "C", "G"]
LEAD_VOL = 52

# (name, one chord per bar). Sections play once each, in this order, and the song ends.
SECTIONS = [
    ("intro", PROG_A * 2),
    ("a", PROG_A * 4),
    ("b", ["F", "G", "Em", "Am", "F", "G", "Am", "Am", "Dm", "Em", "F", "G", "Dm", "Em", "F", "E"]),
    ("break", ["F", "G", "Am", "Am", "F", "G", "E", "E"]),
    ("a2", PROG_A * 4),
    ("outro", ["F", "G", "Am", "Am", "F", "G", "Am", "Am"]),
]


def steps(pattern):
    """Drum lane: 'x' hit, '.' rest -> list of step numbers."""
    return [i for i, c in enumerate(pattern) if c != "."]


class Song:
    def __init__(self):
        self.notes = [[] for _ in range(CHANNELS)]  # (row, note, sample, volume, length)
        self.cells = {}  # (row, channel) -> {field: value} for volume/effect-only data
        self.release = {CH_LEAD: (0.4,), CH_ECHO: (0.4,), CH_PAD0: (0.5,), CH_PAD1: (0.5,), CH_PAD2: (0.5,)}

    def note(self, ch, row, note, sample, volume, length=None):
        self.notes[ch].append((row, note, sample, volume, length))

    def set(self, ch, row, **fields):
        self.cells.setdefault((row, ch), {}).update(fields)

    def grid(self, total_rows):
        rows = [dict() for _ in range(total_rows)]
        for (row, ch), fields in sorted(self.cells.items()):
            if row < total_rows:
                rows[row].setdefault(ch, {}).update(fields)
        for ch in range(CHANNELS):
            events = sorted(self.notes[ch], key=lambda e: e[0])
            for i, (row, note, sample, volume, length) in enumerate(events):
                nxt = events[i + 1][0] if i + 1 < len(events) else total_rows
                if nxt == row:
                    raise ValueError("two notes on channel %d row %d" % (ch, row))
                cell = rows[row].setdefault(ch, {})
                cell.update(note=note, sample=sample, vol=volume)
                if length is None:
                    continue
                # End the note: a short drop in level, then a cut, unless the next note takes over.
                end = row + length
                for k, factor in enumerate(self.release.get(ch, ())):
                    if end + k < min(nxt, total_rows):
                        rows[end + k].setdefault(ch, {}).setdefault("vol", max(1, int(volume * factor)))
                end += len(self.release.get(ch, ()))
                if end < min(nxt, total_rows):
                    rows[end].setdefault(ch, {})["note"] = NOTE_CUT
        return rows


def compose():
    song = Song()
    row0 = {}
    pos = 0
    for name, chords in SECTIONS:
        row0[name] = pos
        pos += len(chords) * ROWS_PER_BAR
    total_rows = pos

    def bar_row(section, bar):
        return row0[section] + bar * ROWS_PER_BAR

    def section_end(section):
        chords = dict(SECTIONS)[section]
        return row0[section] + len(chords) * ROWS_PER_BAR

    # --- chords: pad ---------------------------------------------------------
    def pad(section, bars=None, vol=20, ramp=None):
        chords = dict(SECTIONS)[section]
        bars = range(len(chords)) if bars is None else bars
        bars = list(bars)
        for idx, bar in enumerate(bars):
            if idx > 0 and chords[bar] == chords[bars[idx - 1]] and bar == bars[idx - 1] + 1:
                continue  # same chord again: let it ring on
            length = 1
            while bar + length in bars and chords[bar + length] == chords[bar] and bar + length < len(chords):
                length += 1
            v = vol if ramp is None else ramp[idx]
            for ch, note in zip((CH_PAD0, CH_PAD1, CH_PAD2), CHORDS[chords[bar]][0]):
                song.note(ch, bar_row(section, bar), note, S_PAD, v, length * ROWS_PER_BAR - 1)

    # --- bass ------------------------------------------------------------------
    BASS_STYLES = {
        "octave": [(0, 0, 2), (2, 12, 2), (4, 0, 2), (6, 12, 2), (8, 0, 2), (10, 12, 2), (12, 0, 2), (14, 12, 2)],
        "sync": [(0, 0, 3), (3, 0, 3), (6, 12, 2), (8, 0, 3), (11, 0, 3), (14, 12, 2)],
        "long": [(0, 0, 12), (12, 0, 2), (14, 12, 2)],
    }

    def bass(section, style, bars, vol=50):
        chords = dict(SECTIONS)[section]
        for bar in bars:
            root = CHORDS[chords[bar]][1]
            for step, offset, length in BASS_STYLES[style]:
                v = vol if offset == 0 else vol - 8
                song.note(CH_BASS, bar_row(section, bar) + step, root + offset, S_BASS, v, length)

    # --- arpeggio ----------------------------------------------------------------
    ARP_ORDER = [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 2, 1, 2, 3]

    def arp(section, bars, vol=18):
        chords = dict(SECTIONS)[section]
        for bar in bars:
            voicing = CHORDS[chords[bar]][0]
            tones = [n + 12 for n in voicing] + [voicing[0] + 24]
            for step, idx in enumerate(ARP_ORDER):
                v = vol if step % 4 == 0 else vol - 6
                song.note(CH_ARP, bar_row(section, bar) + step, tones[idx], S_PLUCK, v)

    # --- melody ------------------------------------------------------------------
    def melody(section, pattern, text, vol=LEAD_VOL, echo=True, harmony=False):
        start = row0[section] + pattern * PATTERN_ROWS
        end = section_end(section)
        for row, note, length in phrase(text, BARS_PER_PATTERN):
            r = start + row
            v = vol + 4 if row % ROWS_PER_BAR == 0 else vol
            song.note(CH_LEAD, r, note, S_LEAD, v, length)
            if length >= 6:
                # Hold notes get a little vibrato once they have settled.
                for k in range(3, length):
                    song.set(CH_LEAD, r + k, cmd=ord("H") - 64, param=0x42)
            if harmony:
                chord = dict(SECTIONS)[section][pattern * BARS_PER_PATTERN + row // ROWS_PER_BAR]
                song.note(CH_ECHO, r, harmony_below(note, chord, length), S_LEAD, vol * 5 // 9, length)
            elif echo and r + 3 < end:
                # A dotted-eighth echo, quieter and panned away from the lead.
                song.note(CH_ECHO, r + 3, note, S_LEAD, vol // 3, min(length, end - r - 3))

    # --- drums -------------------------------------------------------------------
    def drums(section, bar, kick, snare, hat, hat_vols=(18, 32), ohat="", fill_vols=None):
        r = bar_row(section, bar)
        for s in steps(kick):
            song.note(CH_KICK, r + s, 60, S_KICK, 60)
        for n, s in enumerate(steps(snare)):
            v = 56 if fill_vols is None else fill_vols[n]
            song.note(CH_SNARE, r + s, 60, S_SNARE, v)
        open_steps = steps(ohat)
        for s in steps(hat):
            if s in open_steps:
                continue
            song.note(CH_HAT, r + s, 60, S_HAT, hat_vols[s % 4 != 0] if len(hat_vols) == 2 else hat_vols[s])
        for s in open_steps:
            song.note(CH_HAT, r + s, 60, S_OHAT, 26)

    def crash(section, bar, vol=40):
        song.note(CH_CRASH, bar_row(section, bar), 60, S_CRASH, vol)

    FOUR = "x...x...x...x..."
    BACK = "....x.......x..."
    EIGHTHS = "x.x.x.x.x.x.x.x."
    SIXTEENTHS = "xxxxxxxxxxxxxxxx"
    SMALL_FILL = "....x.......xxxx"
    BIG_FILL = "....x...xxxxxxxx"

    def ramp(n, lo, hi):
        return [int(lo + (hi - lo) * i / max(1, n - 1)) for i in range(n)]

    SMALL_FILL_VOLS = [56, 34, 42, 50, 58]
    BIG_FILL_VOLS = [56] + ramp(8, 28, 60)

    # Tempo and speed are also set on the first row so a restart always begins in time.
    song.set(CH_CTRL, 0, cmd=ord("A") - 64, param=SPEED)
    song.set(CH_CRASH, 0, cmd=ord("T") - 64, param=TEMPO)

    # Intro: pad and arpeggio, hats join, then bass and kick, then a snare roll.
    pad("intro", vol=None, ramp=[12, 15, 18, 20, 22, 22, 22, 22])
    arp("intro", range(8), vol=16)
    for bar in (2, 3):
        drums("intro", bar, "", "", EIGHTHS, hat_vols=(10, 18))
    bass("intro", "long", range(4, 8), vol=46)
    for bar in range(4, 7):
        drums("intro", bar, "x.......x.......", "", EIGHTHS, hat_vols=(12, 22))
    drums("intro", 7, "x.......x.......", "........xxxxxxxx", EIGHTHS, hat_vols=(12, 22), fill_vols=ramp(8, 16, 54))

    # A: the main theme.
    crash("a", 0)
    pad("a")
    bass("a", "octave", range(16))
    for p, text in enumerate((A1, A2, A1B, A3)):
        melody("a", p, text)
    arp("a", range(8, 16), vol=12)
    for bar in range(16):
        if bar == 15:
            drums("a", bar, FOUR, BIG_FILL, EIGHTHS, fill_vols=BIG_FILL_VOLS)
        elif bar % 4 == 3:
            drums("a", bar, FOUR, SMALL_FILL, EIGHTHS, fill_vols=SMALL_FILL_VOLS)
        else:
            drums("a", bar, FOUR, BACK, EIGHTHS)

    # B: new progression, longer melody notes, syncopated bass and busier hats.
    crash("b", 0)
    crash("b", 8, 34)
    pad("b")
    bass("b", "sync", range(16))
    for p, text in enumerate((B1, B2, B3, B4)):
        melody("b", p, text, vol=LEAD_VOL - 2)
    arp("b", range(16), vol=16)
    hat16 = [22, 12, 16, 12] * 4
    for bar in range(16):
        kick = "x.....x.x.....x."
        if bar == 15:
            drums("b", bar, kick, BIG_FILL, SIXTEENTHS, hat_vols=hat16, fill_vols=BIG_FILL_VOLS)
        elif bar % 4 == 3:
            drums("b", bar, kick, SMALL_FILL, SIXTEENTHS, hat_vols=hat16, fill_vols=SMALL_FILL_VOLS)
        else:
            drums("b", bar, kick, BACK, SIXTEENTHS, hat_vols=hat16, ohat="..............x.")

    # Break: strip down to arpeggio and a quiet call, then build back up.
    pad("break", vol=18)
    bass("break", "long", range(4), vol=44)
    bass("break", "octave", range(4, 8), vol=46)
    arp("break", range(8), vol=22)
    melody("break", 0, BRK1, vol=LEAD_VOL - 12)
    melody("break", 1, BRK2, vol=LEAD_VOL - 10)
    for bar in range(4):
        drums("break", bar, "x...............", "", EIGHTHS, hat_vols=(8, 16))
    for bar in range(4, 7):
        drums("break", bar, FOUR, BACK if bar >= 6 else "", EIGHTHS, hat_vols=(10, 20))
    drums("break", 7, FOUR, SIXTEENTHS, SIXTEENTHS, hat_vols=[12, 6, 8, 6] * 4, fill_vols=ramp(16, 14, 56))

    # A again: varied melody with a harmony line a third below, open hats on the offbeats.
    crash("a2", 0, 44)
    crash("a2", 8, 34)
    pad("a2")
    bass("a2", "octave", range(16), vol=52)
    for p, text in enumerate((AP1, AP2, AP3, AP4)):
        melody("a2", p, text, harmony=True)
    arp("a2", range(16), vol=12)
    for bar in range(16):
        if bar == 15:
            drums("a2", bar, FOUR, BIG_FILL, SIXTEENTHS, hat_vols=hat16, fill_vols=BIG_FILL_VOLS)
        elif bar % 4 == 3:
            drums("a2", bar, FOUR, SMALL_FILL, SIXTEENTHS, hat_vols=hat16, fill_vols=SMALL_FILL_VOLS)
        else:
            drums("a2", bar, FOUR, BACK, SIXTEENTHS, hat_vols=hat16, ohat="..x...x...x...x.")

    # Outro: a last statement, slowing down onto a long A minor that fades out.
    crash("outro", 0, 44)
    pad("outro", range(6))
    bass("outro", "octave", range(6))
    melody("outro", 0, OUT1)
    melody("outro", 1, OUT2, echo=False)
    arp("outro", range(6), vol=14)
    for bar in range(6):
        drums("outro", bar, FOUR, BIG_FILL if bar == 5 else BACK, EIGHTHS,
              fill_vols=BIG_FILL_VOLS if bar == 5 else None)

    last = bar_row("outro", 6)
    crash("outro", 6, 48)
    song.note(CH_KICK, last, 60, S_KICK, 60)
    song.note(CH_BASS, last, CHORDS["Am"][1], S_BASS, 52)
    for ch, note in zip((CH_PAD0, CH_PAD1, CH_PAD2), CHORDS["Am"][0]):
        song.note(ch, last, note, S_PAD, 24)
    song.note(CH_ECHO, last, 64, S_LEAD, 22)  # E5 under the final A5
    # Ease the tempo into the last chord.
    for offset, tempo in ((-8, 134), (-4, 128), (0, 122), (8, 116), (16, 110)):
        song.set(CH_CTRL, last + offset, cmd=ord("T") - 64, param=tempo)
    # Fade everything still sounding over the final two bars.
    fade_rows = total_rows - last
    for k in range(1, fade_rows):
        g = (1.0 - k / (fade_rows - 2)) if k < fade_rows - 2 else 0.0
        g = max(0.0, g) ** 1.6
        for ch, base in ((CH_LEAD, LEAD_VOL + 4), (CH_ECHO, 22), (CH_BASS, 52), (CH_PAD0, 24), (CH_PAD1, 24), (CH_PAD2, 24)):
            song.set(ch, last + k, vol=int(round(base * g)))

    return song, total_rows


# ---------------------------------------------------------------------------
# Impulse Tracker writer


def pack_pattern(rows):
    data = bytearray()
    for cells in rows:
        for ch in sorted(cells):
            cell = cells[ch]
            mask, body = 0, bytearray()
            if "note" in cell:
                mask |= 1
                body.append(cell["note"])
            if "sample" in cell:
                mask |= 2
                body.append(cell["sample"])
            if "vol" in cell:
                mask |= 4
                body.append(max(0, min(64, cell["vol"])))
            if "cmd" in cell:
                mask |= 8
                body += bytes((cell["cmd"], cell["param"]))
            if mask:
                # Always send the mask: simple, and every player reads it the same way.
                data += bytes(((ch + 1) | 0x80, mask)) + body
        data.append(0)
    return struct.pack("<HH4x", len(data), len(rows)) + bytes(data)


def pcm16(values):
    return struct.pack("<%dh" % len(values), *(max(-32768, min(32767, int(round(v * 32767.0)))) for v in values))


def fixed(text, size):
    raw = text.encode("ascii")[: size - 1]
    return raw + b"\0" * (size - len(raw))


def write_it(path, song, total_rows, samples):
    grid = song.grid(total_rows)
    patterns = [pack_pattern(grid[p:p + PATTERN_ROWS]) for p in range(0, total_rows, PATTERN_ROWS)]
    orders = list(range(len(patterns))) + [255]
    if len(orders) % 2:
        orders.append(255)

    header_size = 192 + len(orders) + 4 * len(samples) + 4 * len(patterns)
    sample_header_at = [header_size + 80 * i for i in range(len(samples))]
    offset = header_size + 80 * len(samples)
    pattern_at = []
    for p in patterns:
        pattern_at.append(offset)
        offset += len(p)
    blobs = [pcm16(s.data) for s in samples]
    data_at = []
    for b in blobs:
        data_at.append(offset)
        offset += len(b)

    out = bytearray()
    flags = 0x01 | 0x08  # stereo, linear slides; bit 2 clear = sample mode (no instruments)
    pan = bytes(CHANNEL_PAN) + bytes([32 | 128] * (64 - CHANNELS))  # unused channels disabled
    out += struct.pack(
        "<4s26sBBHHHHHHHHBBBBBBHII",
        b"IMPM", fixed("Loftline", 26), 4, 16,
        len(orders), 0, len(samples), len(patterns),
        0x0214, 0x0214, flags, 0,
        128, 40, SPEED, TEMPO, 128, 0, 0, 0, 0)
    out += pan + bytes([64] * 64)
    out += bytes(orders)
    out += b"".join(struct.pack("<I", o) for o in sample_header_at)
    out += b"".join(struct.pack("<I", o) for o in pattern_at)
    assert len(out) == header_size

    for i, s in enumerate(samples):
        sflags = 0x01 | 0x02  # has data, 16-bit
        loop_begin = loop_end = 0
        if s.loop:
            sflags |= 0x10
            loop_begin, loop_end = s.loop
        out += struct.pack(
            "<4s12sBBBB26sBBIIIIIIIBBBB",
            b"IMPS", fixed("smp%02d.raw" % (i + 1), 12), 0, 64, sflags, s.volume,
            fixed(s.name, 26), 0x01, 32,
            len(s.data), loop_begin, loop_end, s.c5speed, 0, 0, data_at[i],
            0, 0, 0, 0)
    for p in patterns:
        out += p
    for b in blobs:
        out += b
    assert len(out) == offset

    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)
    return len(out), len(patterns)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "sound", "d-b-imdi.it")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    song, total_rows = compose()
    size, count = write_it(path, song, total_rows, build_samples())
    print("make_music: wrote %s (%d bytes, %d patterns)" % (os.path.normpath(path), size, count))


if __name__ == "__main__":
    main()
