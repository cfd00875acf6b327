#!/usr/bin/env bash
# The man pages say what the programs say: each page renders with man -l, carries the program's
# version, and names every option of its --help (for vyrctl also every command and the options of
# each command's help). Usage: man_pages.sh MAN_DIR PROGRAM...
set -uo pipefail
mandir=$1
shift
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The options a help text names.
options_of() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }

for program in "$@"; do
    name=$(basename "$program")
    page="$mandir/$name.1.gz"
    [ -f "$page" ] || { fail "$name: no page $page"; continue; }
    text=$(MANWIDTH=200 MAN_KEEP_FORMATTING= man -l "$page" 2>&1 | col -b) || { fail "$name: man -l failed: $text"; continue; }
    grep -q "^NAME" <<<"$text" && grep -qE "^ +$name +- " <<<"$text" || fail "$name: no NAME section naming it"
    grep -q "^SYNOPSIS" <<<"$text" || fail "$name: no SYNOPSIS"
    version=$(ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$program" --version)
    grep -qF "$version" <<<"$text" || fail "$name: the page does not carry '$version'"
    # Words broken at a hyphen at the end of a line would hide options: the page joins them back.
    flat=$(tr -s ' \n' ' ' <<<"$text" | sed 's/- //g')
    helps=$(ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$program" --help)
    if [ "$name" = vyrctl ]; then
        commands=$(awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1; next } on { exit }' <<<"$helps")
        [ -n "$commands" ] || fail "vyrctl --help lists no commands"
        for command in $commands; do
            grep -qE "^   $command$" <<<"$text" || fail "vyrctl: the page has no section for the command $command"
            helps+=$'\n'$(ASAN_OPTIONS=detect_leaks=0 "$program" "$command" --help)
        done
    fi
    for option in $(options_of <<<"$helps"); do
        grep -qF -- "$option" <<<"$flat" || fail "$name: the page does not name $option"
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "man pages: ok"
