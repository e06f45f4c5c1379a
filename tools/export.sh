#!/bin/sh
# Exports a video in chunks run by GNU parallel, on this machine or on the
# machines of an ssh login file, then joins them without re-encoding the
# picture.
#
#   tools/export.sh OUT [--chunks N] [--jobs J] [--sshlogin-file FILE] [--join-only] [capture options]
#
# --join-only renders nothing: it joins parts that another runner (a batch
# system's job array) made with `intro --capture OUT --chunk K/N ...`.
# OUT is an .mp4 or an .mkv; the capture options are intro's (--from, --to,
# --fps, --size, --scale, --lossless, --music). Each chunk is
# `intro --capture OUT --chunk K/N ...` into OUT.partK.EXT. A job log beside
# OUT (OUT.joblog) lets the same command, run again after an interruption,
# render only the chunks that are missing or failed. The parts are joined with
# ffmpeg's concat demuxer by stream copy; for an .mp4 the parts carry ALAC and
# the joined sound is encoded to AAC once. The parts go once the join is
# checked; a failed chunk keeps them.
#
# With --sshlogin-file, every machine must see the build, the song and OUT's
# folder at the same paths as this one (a shared file system), since the
# chunk command runs there as `cd THIS_DIR && THIS_INTRO ...`.
# INTRO=path/to/intro uses that binary instead of building one.
set -eu

me=export
say() { echo "$me: $*" >&2; }
die() { say "$*"; exit 2; }
usage() {
    echo "usage: tools/export.sh OUT.mp4|OUT.mkv [--chunks N] [--jobs J] [--sshlogin-file FILE] [--join-only] [capture options]" >&2
    exit 2
}
# Quotes one word for a shell command line.
q() { printf "'%s'" "$(printf %s "$1" | sed "s/'/'\\\\''/g")"; }

[ $# -ge 1 ] || usage
case "$1" in -*) usage ;; esac
out=$1
shift
chunks=4
jobs=1
sshfile=
join_only=0
capture=
n=$#
while [ "$n" -gt 0 ]; do
    a=$1
    shift
    n=$((n - 1))
    case "$a" in
    --chunks | --jobs | --sshlogin-file)
        [ "$n" -gt 0 ] || die "option $a needs a value"
        v=$1
        shift
        n=$((n - 1))
        case "$a" in
        --chunks) chunks=$v ;;
        --jobs) jobs=$v ;;
        --sshlogin-file) sshfile=$v ;;
        esac
        ;;
    --join-only) join_only=1 ;;
    --capture | --chunk | --window | --start) die "$a is not for tools/export.sh" ;;
    *) capture="$capture $(q "$a")" ;;
    esac
done
case "$chunks" in '' | *[!0-9]* | 0*) die "bad number for --chunks: \"$chunks\" (1 or more)" ;; esac
case "$jobs" in '' | *[!0-9]* | 0*) die "bad number for --jobs: \"$jobs\" (1 or more)" ;; esac
[ -z "$sshfile" ] || [ -r "$sshfile" ] || die "cannot read the ssh login file $sshfile"
ext=${out##*.}
case "$(printf %s "$ext" | tr 'A-Z' 'a-z')" in
mp4) mp4=1 ;;
mkv) mp4=0 ;;
*) die "OUT must be an .mp4 or an .mkv: $out" ;;
esac
command -v parallel >/dev/null 2>&1 || die "GNU parallel not found (Debian package parallel; tools/install-deps.sh export installs it)"

here=$(pwd)
case "$out" in /*) ;; *) out="$here/$out" ;; esac
[ -d "$(dirname "$out")" ] || die "the folder of $out does not exist"
stem=${out%.*}
part() { echo "$stem.part$1.$ext"; }

# The build, as tools/run.sh makes it.
if [ -z "${INTRO:-}" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    "$root/tools/install-deps.sh" export
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF >/dev/null
    cmake --build "$root/build" -j"$(nproc 2>/dev/null || echo 2)" --target intro >/dev/null
    INTRO="$root/build/intro"
fi
case "$INTRO" in /*) ;; *) INTRO="$here/$INTRO" ;; esac
[ -x "$INTRO" ] || die "no intro binary at $INTRO"

# A rerun with other options starts over: old parts are not this export's.
log="$stem.joblog"
state="$stem.export"
want="chunks=$chunks ext=$ext capture=$capture"
if [ "$join_only" -eq 0 ] && [ -e "$state" ] && [ "$(cat "$state")" != "$want" ]; then
    say "the options differ from the interrupted export's: starting over"
    k=1
    while [ "$k" -le "$chunks" ]; do rm -f "$(part "$k")" "$(part "$k").log"; k=$((k + 1)); done
    rm -f "$log"
fi
[ "$join_only" -eq 1 ] || printf '%s\n' "$want" >"$state"

# A chunk the log calls done whose part is gone is rendered again.
done_chunks() {
    [ -e "$log" ] || return 0
    awk -F '\t' 'NR > 1 && $7 == 0 && $8 == 0 { print $1 }' "$log" | sort -n | uniq
}
if [ -e "$log" ]; then
    keep=
    for k in $(done_chunks); do
        if [ -e "$(part "$k")" ]; then keep="$keep $k"; fi
    done
    awk -F '\t' -v keep="$keep" 'BEGIN { n = split(keep, a, " "); for (i = 1; i <= n; i++) ok[a[i]] = 1 }
        NR == 1 || ok[$1] { print }' "$log" >"$log.tmp"
    mv "$log.tmp" "$log"
    [ -z "$keep" ] || say "chunks already done:$keep"
fi
before=$(done_chunks | wc -l)
todo=$((chunks - before))
[ "$join_only" -eq 0 ] || todo=0

# Each job renders chunk {} and keeps its messages in OUT.partK.EXT.log.
cmd="cd $(q "$here") && INTRO_NO_DIALOGS=1 $(q "$INTRO") --capture $(q "$out") --chunk {}/$chunks$capture 2>$(q "$stem").part{}.$(q "$ext").log"
set -- --will-cite --jobs "$jobs" --joblog "$log" --resume-failed --halt never
[ -z "$sshfile" ] || set -- "$@" --sshloginfile "$sshfile"
start=$(date +%s)
status=0
report_chunks() {
    now=$(date +%s)
    finished=$(($(done_chunks | wc -l) - before))
    frames=0
    for k in $(done_chunks); do
        f=$(sed -n 's/^captured \([0-9]*\) frames.*/\1/p' "$(part "$k").log" 2>/dev/null | tail -n 1)
        frames=$((frames + ${f:-0}))
    done
    elapsed=$((now - start))
    if [ "$finished" -gt 0 ] && [ "$elapsed" -gt 0 ]; then
        left=$(((todo - finished) * elapsed / finished))
        say "$((before + finished)) of $chunks chunks done, $(awk "BEGIN { printf \"%.2f\", $frames / $elapsed }") frames/s overall, about $left s left"
    fi
}
if [ "$todo" -gt 0 ]; then
    say "rendering $todo of $chunks chunks, $jobs at a time${sshfile:+ on the machines of $sshfile}"
    seq 1 "$chunks" | parallel "$@" "$cmd" &
    runner=$!
    trap 'kill "$runner" 2>/dev/null; exit 130' INT TERM
    # The last chunk may end between a look at the job log and the check of
    # the runner: one more look after the loop always shows the final count.
    while kill -0 "$runner" 2>/dev/null; do
        sleep 2
        kill -0 "$runner" 2>/dev/null && report_chunks
    done
    wait "$runner" || status=$?
    report_chunks
    trap - INT TERM
fi
missing=
k=1
while [ "$k" -le "$chunks" ]; do
    if [ "$join_only" -eq 1 ]; then
        [ -e "$(part "$k")" ] || missing="$missing $k"
    else
        done_chunks | grep -qx "$k" && [ -e "$(part "$k")" ] || missing="$missing $k"
    fi
    k=$((k + 1))
done
if [ "$status" -ne 0 ] || [ -n "$missing" ]; then
    for k in $missing; do
        if [ "$join_only" -eq 1 ]; then
            say "part $k is missing: $(part "$k")"
        else
            say "chunk $k failed: $(tail -n 1 "$(part "$k").log" 2>/dev/null || echo "no log")"
        fi
    done
    say "the parts made are kept; run the same command again to render only the missing chunks"
    exit 1
fi

# The join: the picture by stream copy; an .mp4's sound encoded to AAC once.
list="$stem.concat"
: >"$list"
k=1
while [ "$k" -le "$chunks" ]; do
    printf "file %s\n" "$(q "$(part "$k")")" >>"$list"
    k=$((k + 1))
done
joined="$stem.joining.$ext"
if [ "$mp4" -eq 1 ]; then
    # The parts' sound is numbered afresh by its samples: the concat demuxer
    # steps each part on by its container's duration, which need not be the
    # sound's to the sample.
    codec="-c:v copy -af asetpts=N/SR/TB -c:a aac -b:a 256k -movie_timescale 44100"
else
    codec="-c copy"
fi
join_start=$(date +%s)
# shellcheck disable=SC2086
if ! ffmpeg -hide_banner -loglevel error -nostats -y -f concat -safe 0 -i "$list" -map 0:v -map 0:a $codec \
    "file:$joined"; then
    rm -f "$joined"
    say "joining the parts failed; they are kept"
    exit 1
fi
packets() {
    ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
sum=0
k=1
while [ "$k" -le "$chunks" ]; do
    sum=$((sum + $(packets "$(part "$k")")))
    k=$((k + 1))
done
got=$(packets "$joined")
if [ "$got" != "$sum" ]; then
    rm -f "$joined"
    say "the joined file has $got frames, the parts $sum; the parts are kept"
    exit 1
fi
mv -f "$joined" "$out"
k=1
while [ "$k" -le "$chunks" ]; do rm -f "$(part "$k")" "$(part "$k").log"; k=$((k + 1)); done
rm -f "$list" "$log" "$state"
say "joined $chunks chunks, $sum frames, into $out in $(($(date +%s) - join_start)) s"
