#!/usr/bin/env python3
"""Legato from vowel to vowel: two syllables sung on two notes of half a second each, A3 then C4,
the second beginning with a vowel (across words, "you are", and inside words, "create"). For each
singer and lyric, how long after its note-on the second vowel is heard (its level within 10 dB of
the level it holds) and the deepest level between the two vowels, against the quieter of the two
held levels; levels in 10 ms windows. A lyric with a consonant between ("you were") is shown for
comparison. With --most-late and --least-dip, fails when a vowel-initial lyric is later or dips
deeper. Needs only the build; compiles the default voice first when it is missing or older than
its settings. Prints figures, times nothing."""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

NOTES = "0.0 on 57\n0.5 off 57\n0.5 on 60\n1.0 off 60\n"
NOTE_ON = 0.5
# The second syllable starts with a vowel; the first ends in one.
ACROSS = ["you are", "how I", "go on", "see it", "my eyes", "we all", "to each", "say it", "say a",
          "go out", "now I", "boy is", "high up"]
INSIDE = ["create", "going", "being", "poem", "science"]
CONSONANT = ["you were", "how my", "go now", "see him"]


def levels(path):
    """Level (dB of full scale, RMS) of each 10 ms window from the start."""
    with wave.open(path, "rb") as w:
        n, rate, width, ch = w.getnframes(), w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(n)
    if width != 2:
        sys.exit(f"legato: {path}: expected 16-bit samples")
    s = struct.unpack(f"<{n * ch}h", data)[::ch]
    win = rate // 100
    out = []
    for i in range(0, len(s) - win + 1, win):
        e = math.sqrt(sum(v * v for v in s[i:i + win]) / win) / 32768.0
        out.append(20 * math.log10(max(e, 1e-9)))
    return out


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2]


def measure(lv):
    """(onset after the note-on in seconds, deepest dip in dB under the quieter held vowel)."""
    at = lambda t: int(round(t * 100))  # window index of a time
    first = median(lv[at(0.15):at(0.45)])
    second = median(lv[at(0.80):at(1.0)])
    end = at(1.0)
    # The second vowel is heard from the first window after which the level stays within 10 dB
    # of its held level up to the note-off.
    start = end
    while start > at(NOTE_ON) and lv[start - 1] >= second - 10.0:
        start -= 1
    onset = start / 100.0 - NOTE_ON
    dip = min(lv[at(0.45):max(at(0.80), start + 1)]) - min(first, second)
    return onset, dip


def sing(vimo, singer, text, notes, out):
    r = subprocess.run([vimo, "sing", "--quiet", "--singer", singer, "--text", text, "--tail",
                        "0.3", "--out", out, notes], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"legato: vimo sing failed for {text!r}: {r.stderr.strip()}")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("bin", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "bin"),
                    help="the build's bin folder (default: ../bin beside this program)")
    ap.add_argument("--most-late", type=float, metavar="MS",
                    help="fail when a vowel-initial syllable is heard later than MS after its note")
    ap.add_argument("--least-dip", type=float, metavar="DB",
                    help="fail when the level between two vowels falls more than DB under the "
                    "quieter of them")
    a = ap.parse_args()
    vimo = os.path.join(a.bin, "vimo")
    plugins = os.path.join(a.bin, "..", "plugins")
    voice = os.path.join(a.bin, "..", "data", "voice")
    db, cfg = os.path.join(voice, "voice_db.qvrfmt"), os.path.join(voice, "voice_cfg.txt")
    if not os.path.exists(db) or (os.path.exists(cfg) and
                                  os.path.getmtime(db) <= os.path.getmtime(cfg)):
        print(f"legato: compiling the default voice in {voice}", file=sys.stderr)
        r = subprocess.run([vimo, "compile", voice], capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"legato: vimo compile failed: {r.stderr.strip()}")
    failed = []
    with tempfile.TemporaryDirectory() as tmp:
        notes = os.path.join(tmp, "notes.txt")
        with open(notes, "w") as f:
            f.write(NOTES)
        for name, label in (("Cantovox2", "Cantovox 2"), ("Cantovox", "Cantovox")):
            singer = os.path.join(plugins, name + ".so")
            print(f"{label}: second syllable heard after its note-on (ms), deepest level between "
                  "the vowels (dB under the quieter)")
            for group, lyrics in (("across words", ACROSS), ("inside words", INSIDE),
                                  ("consonant between", CONSONANT)):
                cells = []
                for text in lyrics:
                    out = os.path.join(tmp, "sung.wav")
                    sing(vimo, singer, text, notes, out)
                    onset, dip = measure(levels(out))
                    cells.append(f"{text} {1000 * onset:.0f} {dip:.0f}")
                    if group == "consonant between":
                        continue
                    if a.most_late is not None and 1000 * onset > a.most_late:
                        failed.append(f"{label} {text!r}: heard {1000 * onset:.0f} ms late")
                    if a.least_dip is not None and dip < -a.least_dip:
                        failed.append(f"{label} {text!r}: dips {-dip:.0f} dB")
                print(f"  {group}: " + ", ".join(cells))
    for f in failed:
        print(f"legato: {f}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
