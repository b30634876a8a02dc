#!/bin/sh
# Rewrites src/lts/generated/fr/FrLts*.cpp: builds the French dictionary (wfrench pronounced by espeak-ng,
# typed by hunspell-fr-classical, with tools/dictfr/fixture.txt over them) and trains the open
# branches of the trees below the fixed levels of tools/frlts/skeleton.txt
# on it. The results follow the Debian packages installed (Debian 12: wfrench 1.2.7-2,
# espeak-ng 1.51+dfsg-10+deb12u2, hunspell-fr-classical 1:7.0-1). The build never runs this.
#
#   tools/frlts/regenerate.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target dictfr_data frlts_train -j4 >/dev/null
"$build/bin/frlts_train" --dict "$build/data/french.dictfr" --skeleton "$root/tools/frlts/skeleton.txt" \
  --given "$root/tools/frlts/given_codes.txt" \
  --out "$root/src/lts/generated/fr" --quiet
