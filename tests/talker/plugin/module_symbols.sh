#!/bin/sh
# module_symbols.sh MODULE NAME...: every NAME (a demangled function name) is defined in MODULE's
# symbol table, whether exported or not.
module=$1
shift
symbols=$(nm -C --defined-only "$module") || exit 1
status=0
for name in "$@"; do
    if ! printf '%s\n' "$symbols" | grep -qF " $name("; then
        echo "$module does not hold $name" >&2
        status=1
    fi
done
exit $status
