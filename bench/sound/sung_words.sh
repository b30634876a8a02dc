#!/bin/sh
# Intelligibility of the singers: common English words, each sung alone on A3 with one note per
# syllable (one second in all), and spoken by the MIDI talker through each singer, recognised by
# pocketsphinx against a closed grammar of the same words. Prints the share recognised for each;
# with FLOOR (percent), fails when any of the four falls below it. The default voice is compiled
# first when it is missing or older than its settings. With --spoken, the same words spoken by
# Festival's slt voice (the default voice's speaker) instead: as spoken, flattened to A3, and
# flattened and stretched to one second: what the sung format itself leaves a recogniser.
# usage: sung_words [--spoken] [BIN_DIR [WORKDIR [FLOOR]]]
set -eu
usage="usage: sung_words [--spoken] [BIN_DIR [WORKDIR [FLOOR]]]
--spoken: the words spoken by Festival (slt) as spoken, at one pitch (A3), and at one pitch
          stretched to one second, instead of sung (needs festival and praat)
BIN_DIR: the build's bin folder (default: ../bin beside this program)
WORKDIR: where the sung files go (default: a temporary folder, removed after)
FLOOR: the least share of words each singer, sung and through the MIDI talker, must have
       recognised, in percent (default 0)"
spoken_only=0
case "${1:-}" in
-h | --help)
    echo "$usage"
    exit 0
    ;;
--spoken)
    spoken_only=1
    shift
    ;;
esac
case "${1:-}" in
-*)
    echo "$usage" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../bin}
dir=${2:-}
floor=${3:-0}
if [ -z "$dir" ]; then
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
fi
vimo=$bin/vimo
voice=$bin/../data/voice
model=/usr/share/pocketsphinx/model/en-us
for tool in pocketsphinx_continuous sox; do
    command -v $tool > /dev/null || { echo "sung_words: needs $tool" >&2; exit 2; }
done
if [ "$spoken_only" = 0 ] && { ! [ -f "$voice/voice_db.qvrfmt" ] ||
    { [ -f "$voice/voice_cfg.txt" ] && ! [ "$voice/voice_db.qvrfmt" -nt "$voice/voice_cfg.txt" ]; }; }; then
    echo "sung_words: compiling the default voice in $voice" >&2
    "$vimo" compile "$voice" > /dev/null
fi
plugins=$bin/../plugins
dict=$bin/../data/cmudict.dict
# word:syllables
words="yes:1 no:1 one:1 two:1 three:1 four:1 five:1 six:1 nine:1 stop:1 go:1 left:1 right:1
up:1 down:1 house:1 school:1 friend:1 light:1 night:1 day:1 time:1 home:1 food:1 hand:1 book:1
fish:1 car:1 dog:1 tree:1 hello:2 water:2 money:2 people:2 morning:2 window:2 music:2 table:2
paper:2 city:2 coffee:2 happy:2 yellow:2 garden:2 mother:2 letter:2 number:2 river:2 sister:2
summer:2 banana:3 tomato:3 family:3 computer:3 elephant:3 beautiful:3 umbrella:3 animal:3
important:3 another:3"
mkdir -p "$dir"
rm -f "$dir"/heard-*
list=$(for e in $words; do echo "${e%%:*}"; done)
printf '#JSGF V1.0;\ngrammar words;\npublic <w> = %s;\n' \
    "$(echo $list | sed 's/ / | /g')" > "$dir/words.gram"
total=$(echo $list | wc -w)

# One second on A3 (note 57), split evenly between the syllables.
notes() {
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++)
        printf "%.3f on 57\n%.3f off 57\n", i / n, (i + 1) / n - 0.02 }'
}

recognised() {
    sox "$1" -b 16 -c 1 -r 16000 "$1.16k.wav" pad 0.3 0.3 gain -n -3 2> /dev/null
    pocketsphinx_continuous -infile "$1.16k.wav" -jsgf "$dir/words.gram" \
        -dict "$model/cmudict-en-us.dict" -hmm "$model/en-us" -logfn /dev/null \
        2> /dev/null | tr -d '\n'
}

# Festival's slt speaks each word; its silence trimmed, sox stretches it to one second without
# changing its pitch, and praat flattens the pitch of both to A3 (overlap-add).
if [ "$spoken_only" = 1 ]; then
    for tool in festival praat; do
        command -v $tool > /dev/null || { echo "sung_words: needs $tool" >&2; exit 2; }
    done
    mkdir -p "$dir"
    printf '%s\n' 'form Flatten' '  sentence In' '  sentence Out' '  real Pitch' 'endform' \
        'sound = Read from file: in$' 'dur = Get total duration' \
        'manipulation = To Manipulation: 0.01, 75, 600' \
        'tier = Create PitchTier: "flat", 0, dur' 'Add point: 0, pitch' \
        'selectObject: manipulation, tier' 'Replace pitch tier' 'selectObject: manipulation' \
        'result = Get resynthesis (overlap-add)' 'Save as WAV file: out$' > "$dir/flat.praat"
    {
        echo "(voice_cmu_us_slt_arctic_hts)"
        for e in $words; do
            echo "(utt.save.wave (SayText \"${e%%:*}\") \"$dir/said-${e%%:*}.wav\" 'riff)"
        done
    } > "$dir/say.scm"
    festival -b "$dir/say.scm" > /dev/null 2>&1
    said=0 flat=0 long=0
    for e in $words; do
        w=${e%%:*}
        sox "$dir/said-$w.wav" "$dir/trim-$w.wav" silence 1 0.01 1% reverse silence 1 0.01 1% reverse \
            2> /dev/null
        praat --run "$dir/flat.praat" "$dir/trim-$w.wav" "$dir/flat-$w.wav" 220 > /dev/null 2>&1
        sox "$dir/trim-$w.wav" "$dir/slow-$w.wav" tempo -s "$(soxi -D "$dir/trim-$w.wav")" \
            2> /dev/null
        praat --run "$dir/flat.praat" "$dir/slow-$w.wav" "$dir/long-$w.wav" 220 > /dev/null 2>&1
        [ "$(recognised "$dir/said-$w.wav")" = "$w" ] && said=$((said + 1))
        [ "$(recognised "$dir/flat-$w.wav")" = "$w" ] && flat=$((flat + 1))
        [ "$(recognised "$dir/long-$w.wav")" = "$w" ] && long=$((long + 1))
    done
    echo "words recognised of $total, spoken by Festival (slt): as spoken $((said * 100 / total)) %," \
        "at A3 $((flat * 100 / total)) %, at A3 and one second long $((long * 100 / total)) %"
    exit 0
fi

sung() { # singer module name
    ok=0
    for e in $words; do
        w=${e%%:*}
        notes "${e##*:}" > "$dir/$1-$w.notes"
        "$vimo" sing --quiet --singer "$plugins/$1.so" --text "$w" --tail 0.3 \
            --out "$dir/sung-$1-$w.wav" "$dir/$1-$w.notes" > /dev/null
        heard=$(recognised "$dir/sung-$1-$w.wav")
        echo "$w: $heard" >> "$dir/heard-sung-$1"
        [ "$heard" = "$w" ] && ok=$((ok + 1))
    done
    echo $((ok * 100 / total))
}

spoken() { # singer module name
    ok=0
    for e in $words; do
        w=${e%%:*}
        "$vimo" speak --voice Midi --voice-path "$dict" --singer "$plugins/$1.so" \
            --key 57 --out "$dir/midi-$1-$w.wav" "$w" > /dev/null
        heard=$(recognised "$dir/midi-$1-$w.wav")
        echo "$w: $heard" >> "$dir/heard-midi-$1"
        [ "$heard" = "$w" ] && ok=$((ok + 1))
    done
    echo $((ok * 100 / total))
}

echo "sung_words: singing $total words with each singer and the MIDI talker" >&2
# The four runs write files of their own: run them side by side.
sung Cantovox2 > "$dir/score-sung-2" &
sung Cantovox > "$dir/score-sung-1" &
spoken Cantovox2 > "$dir/score-midi-2" &
spoken Cantovox > "$dir/score-midi-1" &
wait
for f in sung-2 sung-1 midi-2 midi-1; do
    [ -s "$dir/score-$f" ] || { echo "sung_words: the $f run failed" >&2; exit 1; }
done
cv2=$(cat "$dir/score-sung-2")
cv1=$(cat "$dir/score-sung-1")
mcv2=$(cat "$dir/score-midi-2")
mcv1=$(cat "$dir/score-midi-1")
echo "words recognised of $total, sung on A3: Cantovox 2 $cv2 %, Cantovox $cv1 %"
echo "words recognised of $total, MIDI talker: through Cantovox 2 $mcv2 %, through Cantovox $mcv1 %"
[ "$cv2" -ge "$floor" ] && [ "$cv1" -ge "$floor" ] &&
    [ "$mcv2" -ge "$floor" ] && [ "$mcv1" -ge "$floor" ]
