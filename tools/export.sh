#!/bin/sh
# Exports a video in chunks run by GNU parallel, on this machine or on the
# machines of an ssh login file, then joins them without re-encoding the
# picture.
#
#   tools/export.sh OUT [--chunks N] [--jobs J] [--sshlogin-file FILE] [--join-only] [capture options]
#
# --join-only renders nothing: it joins parts that another runner (a batch
# system's job array) made with `intro --capture OUT --chunk K/N ...`, given
# the same capture options, against which every part is checked.
# OUT's container is one that `intro --containers` lists with a chunk sound
# (.mp4, .mkv); the capture options are intro's (--from, --to, --fps, --size,
# --scale, --lossless, --music). Each chunk is `intro --capture OUT --chunk
# K/N ...` into OUT.partK.EXT. A job log beside OUT (OUT.EXT.joblog) lets the same
# command, run again after an interruption, render only the chunks that are
# missing or failed. Before the join, every part's frames and samples are
# checked against what the options give (`intro --chunk-plan N`). The parts
# are joined with ffmpeg's concat demuxer by the container's join arguments;
# they go once the join is checked; a failed chunk keeps them.
#
# GNU parallel sees only the chunk index: the chunk command is a small script
# written once beside OUT (OUT.EXT.export), named to the jobs by an environment
# variable, so that no path or option is ever read as a replacement string
# or as shell code. It is also the record of the options, so that a rerun with
# other ones starts over. A lock beside OUT (OUT.EXT.lock) lets one export of OUT
# run at a time. Each of these is named after the whole name, extension and
# all, so that exports of OUT.mp4 and OUT.mkv keep to their own.
#
# With --sshlogin-file, every machine must see the build, the song and OUT's
# folder at the same paths as this one (a shared file system), since the
# chunk command runs there as `cd THIS_DIR && THIS_INTRO ...`.
# With --slurm, the chunks are one Slurm job array instead (the words after
# --slurm go to sbatch): it is submitted from here with every path absolute,
# waited for, and joined; run again, it submits only the chunks whose parts
# are missing or do not hold what the options give. The join trusts the
# parts, never the scheduler's word.
# INTRO=path/to/intro uses that binary instead of building one.
set -eu

me="export"
say() { printf '%s: %s\n' "$me" "$*" >&2; }
die() {
    say "$*"
    exit 2
}
usage() {
    echo "usage: tools/export.sh OUT.mp4|OUT.mkv [--chunks N] [--jobs J] [--sshlogin-file FILE] [--join-only] [capture options] [--slurm [SBATCH OPTIONS]]" >&2
    exit 2
}
# Quotes one word for a shell command line, a trailing newline included.
q() {
    set -- "$(printf '%s.' "$1" | sed "s/'/'\\\\''/g")"
    printf "'%s'" "${1%.}"
}
# A count from 1 to 100000 (intro's bound on chunks); the length check keeps
# a long number from overflowing the shell's arithmetic.
count_ok() {
    case "$1" in '' | *[!0-9]* | 0*) return 1 ;; esac
    [ "${#1}" -le 6 ] && [ "$1" -le 100000 ]
}

[ $# -ge 1 ] || usage
case "$1" in -*) usage ;; esac
out=$1
shift
chunks=4
jobs=1
sshfile=
join_only=0
slurm=0
sbatch_options=
capture=
# The working folder, a trailing newline of its name kept.
here=$(pwd && echo .)
here=${here%?.}
# The song and the live folder by absolute paths: a batch node starts the
# chunk in a folder of the scheduler's, and the record of the options is
# then the same from wherever the export is run.
absolute() {
    case "$1" in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$here" "$1" ;; esac
}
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
    --chunks=* | --jobs=* | --sshlogin-file=*)
        v=${a#*=}
        case "$a" in
        --chunks=*) chunks=$v ;;
        --jobs=*) jobs=$v ;;
        --sshlogin-file=*) sshfile=$v ;;
        esac
        ;;
    --join-only) join_only=1 ;;
    --slurm)
        slurm=1
        # Everything after it is sbatch's, each word passed on as it is;
        # what the export sets itself cannot be given.
        while [ "$n" -gt 0 ]; do
            case "$1" in
            -a | --array | --array=* | -a?* | -o | --output | --output=* | -o?* | -e | --error | --error=* | \
                -e?* | -D | --chdir | --chdir=* | -D?* | -W | --wait | --parsable | --wrap | --wrap=*)
                die "sbatch option ${1%%=*} is set by tools/export.sh --slurm"
                ;;
            esac
            sbatch_options="$sbatch_options $(q "$1")"
            shift
            n=$((n - 1))
        done
        ;;
    --music | --live)
        [ "$n" -gt 0 ] || die "option $a needs a value"
        capture="$capture $(q "$a") $(q "$(absolute "$1")")"
        shift
        n=$((n - 1))
        ;;
    --music=* | --live=*) capture="$capture $(q "${a%%=*}") $(q "$(absolute "${a#*=}")")" ;;
    --capture | --chunk | --chunk-plan | --containers | --window | --start | --capture=* | --chunk=* | \
        --chunk-plan=* | --window=* | --start=*)
        die "${a%%=*} is not for tools/export.sh"
        ;;
    *) capture="$capture $(q "$a")" ;;
    esac
done
count_ok "$chunks" || die "bad number for --chunks: \"$chunks\" (1 to 100000)"
count_ok "$jobs" || die "bad number for --jobs: \"$jobs\" (1 to 100000)"
[ -z "$sshfile" ] || [ -r "$sshfile" ] || die "cannot read the ssh login file $sshfile"
for tool in ffmpeg ffprobe flock; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool not found (tools/install-deps.sh export installs it)"
done
if [ "$join_only" -eq 0 ] && [ "$slurm" -eq 0 ]; then
    command -v parallel >/dev/null 2>&1 ||
        die "GNU parallel not found (Debian package parallel; tools/install-deps.sh export installs it)"
fi
if [ "$slurm" -eq 1 ]; then
    [ "$join_only" -eq 0 ] || die "--join-only and --slurm: the join needs no Slurm"
    [ -z "$sshfile" ] || die "--sshlogin-file and --slurm: the chunks run where Slurm puts them"
    for tool in sbatch scancel scontrol; do
        command -v "$tool" >/dev/null 2>&1 || die "$tool not found: --slurm needs Slurm's commands (Debian package slurm-client)"
    done
fi
case "$out" in /*) ;; *) out="$here/$out" ;; esac
folder=${out%/*}
[ -d "${folder:-/}" ] || die "the folder of $out does not exist"
[ -w "${folder:-/}" ] || die "cannot write in the folder of $out"

# The build, as tools/run.sh makes it.
if [ -z "${INTRO:-}" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    "$root/tools/install-deps.sh" export
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF >/dev/null
    cmake --build "$root/build" -j"$(nproc 2>/dev/null || echo 2)" --target intro >/dev/null
    INTRO="$root/build/intro"
fi
case "$INTRO" in /*) ;; *) INTRO="$here/$INTRO" ;; esac
if [ ! -x "$INTRO" ] || [ ! -f "$INTRO" ]; then die "no intro binary at $INTRO"; fi

# The container's row: the extension (lower case, with its dot), then the
# fields that `intro --containers` names in its first line.
table=$("$INTRO" --containers) || die "$INTRO cannot list its containers"
ext=${out##*.}
row=$(printf '%s\n' "$table" | awk -F '\t' -v e=".$ext" '!/^#/ && $1 == tolower(e) && $5 != ""')
if [ -z "$row" ]; then
    names=$(printf '%s\n' "$table" | awk -F '\t' '!/^#/ && $5 != "" { n[++c] = "an " $1 }
        END { for (i = 1; i <= c; i++) printf "%s%s", n[i], i == c ? "" : i == c - 1 ? " or " : ", " }')
    die "OUT must be $names: $out"
fi
field() { printf '%s\n' "$row" | awk -F '\t' -v i="$1" '{ print $i }'; }
muxer=$(field 2)
join_args=$(field 6)
muxer_flags=$(field 8)

stem=${out%.*}
part() { printf '%s' "$stem.part$1.$ext"; }
log="$out.joblog"
state="$out.export"
lock="$out.lock"
joining=
work=

# Every file of another run's chunks: OUT.partK.EXT and OUT.partK.EXT.log for
# any K, one a line (a name with a newline in it still counts once).
chunk_files() {
    for f in "$stem".part*."$ext" "$stem".part*."$ext".log; do
        [ -e "$f" ] || continue
        rest=${f#"$stem".part}
        k=${rest%%.*}
        case "$k" in '' | *[!0-9]*) continue ;; esac
        case "$rest" in "$k.$ext" | "$k.$ext.log") printf '%s\n' "$k" ;; esac
    done
}

# Nothing but the parts of an unfinished export stays behind: the join's
# folder always goes, the options and the job log only when no part needs them.
locked=0
cleanup() {
    [ -z "$joining" ] || rm -rf "$joining"
    [ -z "$work" ] || rm -rf "$work"
    [ "$locked" -eq 1 ] || return 0
    [ -n "$(chunk_files)" ] || rm -f "$state" "$log"
    rm -f "$lock"
}
trap cleanup EXIT

# One export of OUT at a time. The lock file goes at the end, so a run that
# opened it just before checks that it still holds the one in place.
tries=0
while :; do
    exec 9>>"$lock"
    flock -n 9 || {
        say "another export of $out is running (it holds $lock)"
        exit 1
    }
    [ "$(stat -L -c %d:%i "$lock" 2>/dev/null)" != "$(stat -L -c %d:%i /proc/$$/fd/9)" ] || break
    tries=$((tries + 1))
    [ "$tries" -lt 10 ] || {
        say "cannot take the lock $lock"
        exit 1
    }
done
locked=1
# A join killed outright (SIGKILL) leaves its work folder: it goes now, under
# the lock, so never one a running join uses.
for f in "$out".joining.??????; do
    [ ! -d "$f" ] || [ -L "$f" ] || rm -rf -- "$f"
done

# A part's temporary files left by a render that was killed outright, and
# only those: intro holds a lock on the file it writes for as long as it
# writes it, so a file no one holds a lock on is no render's any more. A name
# that is no regular file (a link) is not touched.
remove_stale_partials() {
    for f in "$stem".part*."$ext".??????.partial; do
        if [ ! -f "$f" ] || [ -L "$f" ]; then continue; fi
        rest=${f#"$stem".part}
        k=${rest%%.*}
        case "$k" in '' | 0* | *[!0-9]*) continue ;; esac
        if [ "${#k}" -gt 6 ] || [ "$k" -gt "$chunks" ]; then continue; fi
        case "$rest" in "$k.$ext".??????.partial) ;; *) continue ;; esac
        # Opened, not made: flock(1) given a name that just went would
        # make the file. A shared lock needs only reading, also over NFS.
        if (exec 8<"$f" && flock -s -n 8 && rm -f -- "$f") 2>/dev/null; then
            say "removed $f, left by a render that was killed"
        fi
    done
}

remove_stale_partials

# What every chunk must hold, from the same options: "K frames samples record" a line.
eval "set -- $capture"
plan=$(INTRO_NO_DIALOGS=1 "$INTRO" --capture "$out" --chunk-plan "$chunks" "$@") || exit 2
[ "$(printf '%s\n' "$plan" | wc -l)" -eq "$chunks" ] || {
    say "intro gave no plan of the $chunks chunks"
    exit 1
}
planned() { printf '%s\n' "$plan" | awk -F '\t' -v k="$1" -v i="$2" '$1 == k { print $i }'; }
total_frames=0
for f in $(printf '%s\n' "$plan" | cut -f 2); do total_frames=$((total_frames + f)); done
packets() {
    ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "file:$1"
}
# In the shell's 64-bit arithmetic: mawk prints large counts as 2.5e+09.
samples() {
    set -- "$(ffmpeg -nostdin -v error -i "file:$1" -map 0:a:0 -f s16le -ac 2 -ar 44100 - | wc -c)"
    echo $(($1 / 4))
}
# "FRAMES SAMPLES" that part K holds; "unreadable" for what cannot be read.
holds() {
    f=$(packets "$(part "$1")" 2>/dev/null) || f=unreadable
    s=$(samples "$(part "$1")" 2>/dev/null) || s=unreadable
    echo "${f:-unreadable} $s"
}
# The record of the options that part K was made with, as intro wrote it
# into the file; nothing when it carries none.
record() {
    ffprobe -v error -show_entries format_tags=intro_part -of default=nw=1:nk=1 "file:$(part "$1")" 2>/dev/null |
        head -n 1
}
# The record part K must carry. The join copies the picture as it is, so
# without --lossless it takes lossless parts as well as others, but never a
# mix: the parts are held to part 1's.
# read_first_lossless reads part 1's once the parts are there.
first_lossless=
read_first_lossless() {
    first_lossless=$(record 1 | tr ' ' '\n' | grep '^lossless=' | head -n 1 || true)
}
wanted() {
    w=$(planned "$1" 4)
    case " $w " in
    *" lossless=no "*)
        [ -z "$first_lossless" ] || w=$(printf '%s\n' "$w" | sed "s/ lossless=no / $first_lossless /")
        ;;
    esac
    printf '%s\n' "$w"
}
# Part K is whole and made with these options.
part_is_this_exports() {
    [ "$(holds "$1")" = "$(planned "$1" 2) $(planned "$1" 3)" ] && [ "$(record "$1")" = "$(wanted "$1")" ]
}
# What part K was made with that differs from what the options give, one
# "KEY=PART'S, the options give KEY=OURS" a line.
record_differences() {
    printf '%s\n%s\n' "$(wanted "$1")" "$(record "$1")" | awk '
        NR == 1 { n = split($0, w, " "); for (i = 1; i <= n; i++) { k = w[i]; sub(/=.*/, "", k); want[k] = w[i]; order[i] = k } }
        NR == 2 { m = split($0, g, " "); for (i = 1; i <= m; i++) { k = g[i]; sub(/=.*/, "", k); got[k] = g[i] } }
        END {
            for (i = 1; i <= n; i++) {
                k = order[i]
                if (!(k in got)) print "no " k ", the options give " want[k]
                else if (got[k] != want[k]) print got[k] ", the options give " want[k]
            }
        }'
}

# The chunk command; its text is the record of the options.
script="#!/bin/sh
# Renders chunk \$1 of $chunks of tools/export.sh's export; written by it.
# Without \$1 it is a Slurm array task's, whose log Slurm writes.
if [ \$# -eq 0 ]; then
    set -- \"\${SLURM_ARRAY_TASK_ID-}\"
    logged=1
fi
case \"\$1\" in '' | *[!0-9]*) echo 'export: bad chunk index' >&2; exit 2 ;; esac
[ -n \"\${logged-}\" ] || exec 2>$(q "$stem").part\"\$1\".$(q "$ext").log
cd $(q "$here") || exit 1
# A render killed outright (SIGKILL) leaves its temporary file: it goes now.
for f in $(q "$stem").part\"\$1\".$(q "$ext").??????.partial; do
    [ ! -f \"\$f\" ] || rm -f -- \"\$f\"
done
INTRO_NO_DIALOGS=1
export INTRO_NO_DIALOGS
exec $(q "$INTRO") --capture $(q "$out") --chunk \"\$1\"/$chunks$capture
"

if [ "$join_only" -eq 0 ]; then
    # A rerun with other options starts over: the old run's parts, whatever
    # their number, are not this export's. With Slurm each part is judged by
    # its own record below, wherever it came from.
    if [ "$slurm" -eq 0 ] && [ -n "$(chunk_files)" ] && ! printf '%s' "$script" | cmp -s - "$state" 2>/dev/null; then
        say "the options differ from the interrupted export's: starting over"
        for k in $(chunk_files | sort -u); do rm -f "$(part "$k")" "$(part "$k").log"; done
        rm -f "$log"
    fi
    printf '%s' "$script" >"$state.new"
    mv -f "$state.new" "$state"
fi

# A chunk the log calls done whose part is gone is rendered again.
done_chunks() {
    [ -e "$log" ] || return 0
    awk -F '\t' 'NR > 1 && $7 == 0 && $8 == 0 { print $1 }' "$log" | sort -n | uniq
}
read_first_lossless
keep=
if [ "$join_only" -eq 0 ] && [ -e "$log" ]; then
    # A part is kept only when it holds what the plan gives it.
    for k in $(done_chunks); do
        if [ -e "$(part "$k")" ] && part_is_this_exports "$k"; then
            keep="$keep $k"
        fi
    done
    awk -F '\t' -v keep="$keep" 'BEGIN { n = split(keep, a, " "); for (i = 1; i <= n; i++) ok[a[i]] = 1 }
        NR == 1 || ok[$1] { print }' "$log" >"$log.tmp"
    mv "$log.tmp" "$log"
    [ -z "$keep" ] || say "chunks already done:$keep"
fi
before=$(done_chunks | wc -l)
todo=$((chunks - before))
[ "$join_only" -eq 0 ] || todo=0
# With Slurm the parts are the record: a part is kept when it holds what the
# options give it, and any other part of this export's name goes.
submit=
if [ "$slurm" -eq 1 ]; then
    keep=
    for k in $(seq 1 "$chunks"); do
        if [ -e "$(part "$k")" ] && part_is_this_exports "$k"; then
            keep="$keep $k"
        else
            if [ -e "$(part "$k")" ]; then
                say "part $k does not hold what the options give it: rendering it again"
                rm -f "$(part "$k")"
            fi
            submit="$submit $k"
        fi
    done
    [ -z "$keep" ] || say "chunks already done:$keep"
    before=$(echo "$keep" | wc -w)
    todo=$((chunks - before))
fi

now_ms() { date +%s%3N; }
start=$(now_ms)
status=0
# The frames this run renders: every chunk's but the kept ones'.
todo_frames=0
for k in $(seq 1 "$chunks"); do
    case " $keep " in *" $k "*) continue ;; esac
    todo_frames=$((todo_frames + $(planned "$k" 2)))
done
# The frames a chunk has rendered so far, from the last progress line in its
# log ("frame D of N, ..."); nothing before the first.
rendered_in_log() {
    sed -n 's/^.*frame \([0-9][0-9]*\) of [0-9][0-9]*, .*$/\1/p' "$(part "$1").log" 2>/dev/null | tail -n 1
}
# Counts the frames this run rendered: the planned frames of the chunks it
# finished and, from their logs, those of the chunks still rendering. Said
# when the count moved, and at the end.
reported=-1
report_chunks() {
    elapsed=$(($(now_ms) - start))
    finished=0
    frames=0
    finished_list=" $(done_chunks | tr '\n' ' ') "
    for k in $(seq 1 "$chunks"); do
        case " $keep " in *" $k "*) continue ;; esac
        case "$finished_list" in
        *" $k "*)
            finished=$((finished + 1))
            frames=$((frames + $(planned "$k" 2)))
            ;;
        *)
            d=$(rendered_in_log "$k")
            frames=$((frames + ${d:-0}))
            ;;
        esac
    done
    [ "$frames" -ne "$reported" ] || [ "${1-}" = final ] || return 0
    [ "$frames" -gt 0 ] || [ "${1-}" = final ] || return 0
    reported=$frames
    [ "$elapsed" -gt 0 ] || elapsed=1
    left="?"
    [ "$frames" -eq 0 ] || left=$(((todo_frames - frames) * elapsed / frames / 1000))
    say "$((before + finished)) of $chunks chunks done, $frames frames this run," \
        "$(awk "BEGIN { printf \"%.2f\", $frames * 1000 / $elapsed }") frames/s overall," \
        "about $left s left"
}

# Counts the frames of a Slurm job array: the planned frames of the parts
# made, from the logs those of the chunks still rendering.
report_slurm() {
    frames=0
    made=0
    for k in $submit; do
        if [ -e "$(part "$k")" ]; then
            made=$((made + 1))
            frames=$((frames + $(planned "$k" 2)))
        else
            d=$(rendered_in_log "$k")
            frames=$((frames + ${d:-0}))
        fi
    done
    [ "$frames" -ne "$reported" ] || [ "${1-}" = final ] || return 0
    [ "$frames" -gt 0 ] || [ "${1-}" = final ] || return 0
    reported=$frames
    say "$((before + made)) of $chunks parts made, $frames of $todo_frames frames this run"
}

# A signal ends GNU parallel, which ends every job's process group, and waits
# for it: nothing renders on after this script, and the finished parts stay.
child=
stop() {
    trap '' HUP INT TERM
    job=$(slurm_job)
    if [ -n "$job" ]; then
        # A controller that does not answer does not hold up the end.
        if timeout 30 scancel "$job" 2>/dev/null; then
            say "cancelled Slurm job $job"
        else
            say "could not cancel Slurm job $job: cancel it with scancel $job"
        fi
    fi
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    say "stopped by SIG$1; the parts made are kept; run the same command again to render the rest"
    exit "$2"
}
trap 'stop HUP 129' HUP
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM

# The chunks as an sbatch --array list: "1-3,7".
array_list() {
    echo "$@" | tr ' ' '\n' | awk 'NF {
        if (start == "") { start = $1; last = $1; next }
        if ($1 == last + 1) { last = $1; next }
        printf "%s%s", sep, (start == last ? start : start "-" last); sep = ","; start = $1; last = $1 }
        END { if (start != "") printf "%s%s\n", sep, (start == last ? start : start "-" last) }'
}
# The job array's id once sbatch has said it; nothing before.
slurm_job() {
    [ -n "$work" ] && [ -s "$work/job" ] || return 0
    cut -d ';' -f 1 "$work/job" | head -n 1
}

if [ "$slurm" -eq 1 ] && [ "$todo" -gt 0 ]; then
    # Array indices go up to MaxArraySize - 1.
    max_array=$(scontrol show config 2>/dev/null | awk '$1 == "MaxArraySize" { print $3 }')
    case "$max_array" in '' | *[!0-9]*) max_array= ;; esac
    if [ -n "$max_array" ] && [ "$chunks" -ge "$max_array" ]; then
        say "$chunks chunks need array indices up to $chunks; this Slurm takes up to $((max_array - 1)) (MaxArraySize=$max_array): give fewer --chunks"
        exit 2
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/export-slurm.XXXXXX")
    # shellcheck disable=SC2086 # the chunks, one word each
    list=$(array_list $submit)
    # Slurm's file name pattern: a % of the name is %%; %a is the task's index.
    logs=$(printf '%s' "$stem" | sed 's/%/%%/g').part%a.$(printf '%s' "$ext" | sed 's/%/%%/g').log
    case "$logs" in *\\*) die "OUT's path holds a backslash, which keeps sbatch from naming each task's log: $out" ;; esac
    for k in $submit; do rm -f "$(part "$k").log"; done
    say "submitting chunks $list of $chunks ($todo_frames frames) as one Slurm job array"
    eval "set -- $sbatch_options"
    if ! sbatch --parsable --array="$list" --chdir="$here" --output="$logs" --job-name=export --export=ALL \
        "$@" "$state" >"$work/job" 2>"$work/err" || [ -z "$(slurm_job)" ]; then
        say "sbatch did not take the job array: $(tr '\n' ' ' <"$work/err")"
        exit 1
    fi
    job=$(slurm_job)
    say "Slurm job $job: waiting for its tasks"
    # Until no task of the job is left in the queue. A job the controller has
    # already forgotten is an invalid id; a controller that cannot be reached
    # for five minutes ends the wait, the tasks left to Slurm.
    unreachable=
    while :; do
        if states=$(squeue -h -j "$job" -o %T 2>"$work/squeue"); then
            [ -n "$states" ] || break
            unreachable=
        else
            ! grep -q -i 'invalid job id' "$work/squeue" || break
            [ -n "$unreachable" ] || unreachable=$(date +%s)
            if [ $(($(date +%s) - unreachable)) -ge 300 ]; then
                say "squeue has failed for 5 minutes ($(tr '\n' ' ' <"$work/squeue")); job $job is Slurm's: join with --join-only once it has ended"
                exit 1
            fi
        fi
        report_slurm
        sleep 2
    done
    report_slurm final
    say "Slurm job $job has ended; checking the parts"
elif [ "$todo" -gt 0 ]; then
    say "rendering $todo of $chunks chunks ($todo_frames frames), $jobs at a time${sshfile:+ on the machines of $sshfile}"
    # A log left by an earlier run of a chunk to render would count its frames.
    for k in $(seq 1 "$chunks"); do
        case " $keep " in *" $k "*) ;; *) rm -f "$(part "$k").log" ;; esac
    done
    EXPORT_CHUNK_SCRIPT=$state
    export EXPORT_CHUNK_SCRIPT
    set -- --will-cite --jobs "$jobs" --joblog "$log" --resume-failed --halt never
    [ -z "$sshfile" ] || set -- "$@" --sshloginfile "$sshfile" --env EXPORT_CHUNK_SCRIPT
    # shellcheck disable=SC2016 # expanded by the job's shell, not here
    seq 1 "$chunks" | parallel "$@" 'sh "$EXPORT_CHUNK_SCRIPT" {}' &
    child=$!
    # The last chunk may end between a look at the job log and the check of
    # the runner: one more look after the loop always shows the final count.
    while kill -0 "$child" 2>/dev/null; do
        sleep 2
        kill -0 "$child" 2>/dev/null && report_chunks
    done
    wait "$child" || status=$?
    child=
    report_chunks final
fi

missing=
k=1
while [ "$k" -le "$chunks" ]; do
    if [ "$join_only" -eq 1 ] || [ "$slurm" -eq 1 ]; then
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
    # shellcheck disable=SC2086 # the chunks, one word each
    again=$(array_list $missing)
    if [ "$join_only" -eq 1 ]; then
        say "the parts made are kept; render chunks $again again (with Slurm: sbatch --array=$again and the rest of the first submission), then join"
    elif [ "$slurm" -eq 1 ]; then
        say "the parts made are kept; run the same command again to submit only chunks $again"
    else
        say "the parts made are kept; run the same command again to render only the missing chunks"
    fi
    exit 1
fi

# The join checks what it joins: no part or log of another run beyond N, and
# every part holding exactly the frames and samples the options give it.
extra=
for k in $(chunk_files | sort -u); do
    case "$k" in 0*) ;; *) if [ "${#k}" -le 6 ] && [ "$k" -le "$chunks" ]; then continue; fi ;; esac
    for f in "$(part "$k")" "$(part "$k").log"; do
        if [ -e "$f" ]; then
            say "not a part of $chunks chunks: $f"
            extra=1
        fi
    done
done
read_first_lossless
k=1
bad=
while [ "$k" -le "$chunks" ]; do
    refused=
    # shellcheck disable=SC2046 # two words, split on purpose
    set -- $(holds "$k")
    if [ "$1 $2" != "$(planned "$k" 2) $(planned "$k" 3)" ]; then
        say "part $k holds $1 frames and $2 samples, the options give it $(planned "$k" 2) and $(planned "$k" 3): $(part "$k")"
        refused=1
    fi
    got=$(record "$k")
    if [ -z "$got" ]; then
        say "part $k carries no record of the options it was made with: $(part "$k")"
        refused=1
    elif [ "$got" != "$(wanted "$k")" ]; then
        record_differences "$k" | while IFS= read -r d; do say "part $k was made with $d: $(part "$k")"; done
        refused=1
    fi
    [ -z "$refused" ] || bad="$bad $k"
    k=$((k + 1))
done
if [ -n "$extra" ] || [ -n "$bad" ]; then
    if [ -n "$extra" ]; then say "remove the files of the other export, or give its --chunks"; fi
    if [ -n "$bad" ]; then
        say "the parts do not make this export (other options, or a chunk cut short)"
        # shellcheck disable=SC2086 # the chunks, one word each
        again=$(array_list $bad)
        if [ "$join_only" -eq 1 ]; then
            say "render chunks $again again with these options (with Slurm: sbatch --array=$again and the rest of the first submission), then join"
        elif [ "$slurm" -eq 1 ]; then
            say "run the same command again to submit only chunks $again"
        fi
    fi
    say "nothing is joined"
    exit 1
fi

# The join, in a folder of its own beside OUT and run there: the list names
# the parts by links with plain relative names, since neither the concat list
# (a line each) nor ffmpeg's URLs ('#', '?') can hold every file name.
joining=$(mktemp -d "$out.joining.XXXXXX")
k=1
while [ "$k" -le "$chunks" ]; do
    ln -s "$(part "$k")" "$joining/$k.$ext"
    printf "file '%s'\n" "$k.$ext" >>"$joining/list"
    k=$((k + 1))
done
join_start=$(date +%s)
# shellcheck disable=SC2086 # the table's arguments are words without spaces
(cd "$joining" && exec ffmpeg -nostdin -hide_banner -loglevel error -nostats -y -f concat -i list \
    -map 0:v -map 0:a -map_metadata -1 $join_args $muxer_flags -f "$muxer" joined) &
child=$!
wait "$child" || {
    child=
    say "joining the parts failed; they are kept"
    exit 1
}
child=
got=$(packets "$joining/joined") || got=unreadable
if [ "$got" != "$total_frames" ]; then
    say "the joined file has $got frames, the parts $total_frames; the parts are kept"
    exit 1
fi
mv -f "$joining/joined" "$out"
k=1
while [ "$k" -le "$chunks" ]; do
    rm -f "$(part "$k")" "$(part "$k").log"
    k=$((k + 1))
done
rm -f "$log" "$state"
say "joined $chunks chunks, $total_frames frames, into $out in $(($(date +%s) - join_start)) s"
