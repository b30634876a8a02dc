#!/bin/sh
# Single English words spoken by the MacinTalk voice ("Amber") and the Atari ST voice
# ("Gravel") through `vimo speak`, recognised by pocketsphinx against a closed grammar of the
# same words. Prints both scores; fails when Amber falls more than MARGIN words behind Gravel or
# below FLOOR words.
# usage: intelligibility.sh VIMO WORKDIR [MARGIN] [FLOOR]
set -eu
usage="usage: intelligibility.sh VIMO WORKDIR [MARGIN] [FLOOR]"
case "${1:-}" in
-h | --help)
    echo "$usage"
    exit 0
    ;;
esac
if [ $# -lt 2 ]; then
    echo "$usage" >&2
    exit 2
fi
vimo=$1
dir=$2
margin=${3:-3}
floor=${4:-10}
model=/usr/share/pocketsphinx/model/en-us
words="yes no one two three four five six seven eight nine zero stop go left right up down
hello water house money people morning window music table paper city coffee"
mkdir -p "$dir"
printf '#JSGF V1.0;\ngrammar words;\npublic <w> = %s;\n' \
    "$(echo $words | sed 's/ / | /g')" > "$dir/words.gram"
score() {
    ok=0
    for w in $words; do
        "$vimo" speak --voice "$1" --rate 16000 --out "$dir/$1-$w.wav" "$w" > /dev/null
        sox "$dir/$1-$w.wav" -b 16 -c 1 -r 16000 "$dir/$1-$w-16.wav" pad 0.3 0.3 gain -n -3
        heard=$(pocketsphinx_continuous -infile "$dir/$1-$w-16.wav" -jsgf "$dir/words.gram" \
            -dict "$model/cmudict-en-us.dict" -hmm "$model/en-us" -logfn /dev/null \
            2> /dev/null | tr -d '\n')
        [ "$heard" = "$w" ] && ok=$((ok + 1))
    done
    echo $ok
}
amber=$(score Amber)
gravel=$(score Gravel)
total=$(echo $words | wc -w)
echo "recognised words: Amber $amber/$total, Gravel $gravel/$total"
[ "$amber" -ge $((gravel - margin)) ] && [ "$amber" -ge "$floor" ]
