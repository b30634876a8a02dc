#!/usr/bin/env python3
"""What a listener hears of the singers, beside the recogniser's score: the demo song's peak and
consonant bursts, energy below 60 Hz and how late vowel-initial words start. Needs sox; prints
figures, times nothing."""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

DEMO = "Twinkle, twinkle, little star, how I wonder what you are"


def read(path):
    with wave.open(path, "rb") as w:
        n, rate, width = w.getnframes(), w.getframerate(), w.getsampwidth()
        data = w.readframes(n)
        ch = w.getnchannels()
    if width != 2:
        sys.exit(f"sound_figures: {path}: expected 16-bit samples")
    s = struct.unpack(f"<{n * ch}h", data)[::ch]
    return [v / 32768.0 for v in s], rate


def to_pcm(src, dst):
    subprocess.run(["sox", src, "-b", "16", "-e", "signed-integer", dst], check=True)


def rms(x):
    return math.sqrt(sum(v * v for v in x) / max(1, len(x)))


def db(a):
    return 20 * math.log10(max(a, 1e-9))


def low_share(path, tmp):
    low = os.path.join(tmp, "low.wav")
    subprocess.run(["sox", path, low, "lowpass", "60", "lowpass", "60"], check=True)
    x, _ = read(path)
    y, _ = read(low)
    return (rms(y) / max(rms(x), 1e-12)) ** 2


def sing(vimo, singer, text, notes, out, tmp):
    script = os.path.join(tmp, "notes.txt")
    with open(script, "w") as f:
        f.write(notes)
    raw = out + ".raw.wav"
    r = subprocess.run([vimo, "sing", "--quiet", "--singer", singer, "--text", text, "--out", raw,
                        script], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"sound_figures: vimo sing failed: {r.stderr}")
    to_pcm(raw, out)
    return r.stderr


def onset(path, tmp):
    """Seconds until the output above 80 Hz (a slow offset is no sound) first reaches a tenth of
    its peak."""
    high = os.path.join(tmp, "high.wav")
    subprocess.run(["sox", path, high, "highpass", "80", "highpass", "80"], check=True)
    x, rate = read(high)
    peak = max(abs(v) for v in x)
    for i, v in enumerate(x):
        if abs(v) >= 0.1 * peak:
            return i / rate
    return float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("bin", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "bin"),
                    help="the build's bin folder (default: ../bin beside this program)")
    ap.add_argument("--melody", default=None, help="the demo's note script")
    a = ap.parse_args()
    vimo = os.path.join(a.bin, "vimo")
    plugins = os.path.join(a.bin, "..", "plugins")
    melody = a.melody or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                      "tools", "default_voice", "demo_melody.txt")
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("Cantovox2", "Cantovox"):
            singer = os.path.join(plugins, name + ".so")
            print(f"{name}:")
            if os.path.exists(melody):
                out = os.path.join(tmp, "demo.wav")
                err = sing(vimo, singer, DEMO, open(melody).read(), out, tmp)
                x, rate = read(out)
                peak = max(abs(v) for v in x)
                win = rate // 100
                peaks = sorted(max(abs(v) for v in x[i:i + win]) for i in range(0, len(x) - win, win))
                loud = [p for p in peaks if p > peak * 0.01]
                typical = loud[len(loud) // 2] if loud else 1e-9
                rescaled = " (passed full scale)" if "full scale" in err.lower() else ""
                print(f"  demo song: peak {db(peak):.1f} dBFS{rescaled}, loudest 10 ms "
                      f"{db(peak / typical):.1f} dB above the typical 10 ms peak, "
                      f"below 60 Hz {100 * low_share(out, tmp):.1f} % of the energy")
            lates = []
            for word in ("apple", "umbrella", "orange", "eagle", "open"):
                out = os.path.join(tmp, word + ".wav")
                sing(vimo, singer, word, "0 on 57\n0.45 off 57\n0.5 on 57\n1.0 off 57\n", out, tmp)
                lates.append(onset(out, tmp))
            print("  vowel-initial words start after " +
                  ", ".join(f"{1000 * t:.0f}" for t in lates) + " ms")


if __name__ == "__main__":
    main()
