#!/bin/sh
# The render farm on a real one-node Slurm: munged, slurmctld and slurmd on
# 127.0.0.1 with their keys, state, spool and logs in a temporary folder,
# started here and stopped by their process ids. It runs, on a few seconds
# of a generated song at 320x180:
#   - tools/export.sh --slurm with 4 chunks, to a whole video;
#   - the hand-written recipe of docs/export.md (sbatch --array --wrap, then --join-only);
#   - a task cancelled and a task killed outright while they render, then
#     --slurm again, which submits only those two;
#   - parts of another size, another pose and another song of the same
#     length, each refused by the join with its name, then --slurm again,
#     which renders only those.
# Starting the daemons needs root; elsewhere it says so in one line and
# passes. Every wait has a deadline.
# Usage: sh tests/farm/farm.sh BUILD_DIR
set -eu
[ $# -eq 1 ] || {
    echo "usage: sh tests/farm/farm.sh BUILD_DIR" >&2
    exit 2
}
if [ "$(id -u)" -ne 0 ]; then
    echo "farm: skipped: starting munged, slurmctld and slurmd needs root" >&2
    exit 0
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
intro="$build/intro"
export_sh="$root/tools/export.sh"
for tool in munged slurmctld slurmd sbatch squeue scancel sinfo lame ffmpeg ffprobe; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "farm: $tool not found (tools/install-deps.sh test installs it)" >&2
        exit 1
    }
done

say() { printf 'farm: %s\n' "$*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}

farm=$(mktemp -d "${TMPDIR:-/tmp}/intro-farm.XXXXXX")
chmod 755 "$farm"
pids=
runner=
cleanup() {
    # No export nor job outlives the test: an export still waiting is ended,
    # and the farm's own queue emptied, before the daemons go.
    if [ -n "$runner" ]; then
        kill -TERM "$runner" 2>/dev/null || true
        wait "$runner" 2>/dev/null || true
    fi
    if [ -n "$pids" ]; then
        scancel --full --quiet --user=root 2>/dev/null || true
        end=$(($(date +%s) + 30))
        while [ -n "$(timeout 10 squeue -h -o %i 2>/dev/null)" ] && [ "$(date +%s)" -lt "$end" ]; do
            sleep 0.5
        done
    fi
    for p in $pids; do kill -TERM "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    rm -rf "$farm"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# until SECONDS WHAT COMMAND...: runs the command five times a second until it
# succeeds; fails the test after SECONDS.
until_true() {
    limit=$1
    what=$2
    shift 2
    end=$(($(date +%s) + limit))
    until "$@"; do
        [ "$(date +%s)" -lt "$end" ] || fail "$what did not happen within $limit s"
        sleep 0.2
    done
}

# Two ports of our own for this run.
port=$((20000 + $$ % 20000))
mkdir -p "$farm/munge" "$farm/state" "$farm/spool" "$farm/log" "$farm/work"
chmod 711 "$farm/munge"
dd if=/dev/urandom of="$farm/munge/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$farm/munge/munge.key"
cat >"$farm/slurm.conf" <<EOF
ClusterName=farm
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$farm/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$farm/state
SlurmdSpoolDir=$farm/spool
SlurmctldPidFile=$farm/slurmctld.pid
SlurmdPidFile=$farm/slurmd.pid
SlurmctldLogFile=$farm/log/slurmctld.log
SlurmdLogFile=$farm/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
KillWait=5
NodeName=farm1 NodeAddr=127.0.0.1 NodeHostname=$(hostname) CPUs=2 State=UNKNOWN
PartitionName=farm Nodes=farm1 Default=YES MaxTime=INFINITE State=UP
EOF
SLURM_CONF="$farm/slurm.conf"
export SLURM_CONF
munged -F -f --key-file="$farm/munge/munge.key" --socket="$farm/munge/socket" --pid-file="$farm/munge/pid" \
    --log-file="$farm/log/munged.log" --seed-file="$farm/munge/seed" >"$farm/log/munged.out" 2>&1 &
pids="$!"
until_true 30 "munged's socket" test -S "$farm/munge/socket"
slurmctld -D -i >"$farm/log/slurmctld.out" 2>&1 &
pids="$! $pids"
slurmd -D -N farm1 >"$farm/log/slurmd.out" 2>&1 &
pids="$! $pids"
node_idle() { [ "$(sinfo -h -n farm1 -o %t 2>/dev/null)" = idle ]; }
until_true 60 "the node farm1 coming up idle ($(tail -n 3 "$farm/log/slurmd.out" 2>/dev/null | tr '\n' ' '))" node_idle
say "Slurm is up on 127.0.0.1:$port (munged, slurmctld, slurmd: $pids)"

# The song: three bars, 5 s; the other song: the same made quieter and
# encoded again, as long to the sample.
cd "$farm/work"
"$build/tools/soundtrack/make_soundtrack" --bars 3 song.mp3 2>/dev/null
ffmpeg -nostdin -v error -i song.mp3 -af volume=0.5 quieter.wav
lame --silent -b 192 --cbr quieter.wav quieter.mp3
span="--from 0 --to 4 --fps 10 --size 320x180"
# shellcheck disable=SC2086 # the span's words
export_farm() { INTRO="$intro" INTRO_NO_DIALOGS=1 sh "$export_sh" "$@"; }

# frames FILE: the picture's frames; samples FILE: the sound decoded.
frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
# The sound's length in samples, as the container's edit list says it.
samples() { ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$1"; }
# A whole 4 s export: 40 frames (or $2) and a sound track of 176400 samples.
whole() {
    [ -f "$1" ] || fail "no $1"
    [ "$(frames "$1")" = "${2:-40}" ] || fail "$1 holds $(frames "$1") frames, not ${2:-40}"
    [ "$(samples "$1")" = 176400 ] || fail "$1 holds $(samples "$1") samples, not 176400"
}
# Nothing of the export is left beside OUT but OUT.
nothing_but() {
    left=
    for f in * .[!.]*; do
        case "$f" in song.mp3 | quieter.mp3 | quieter.wav | "$1" | "*" | ".[!.]*") ;; *) left="$left $f" ;; esac
    done
    [ -z "$left" ] || fail "left beside $1:$left"
}
has() { grep -q -F -e "$2" "$1" || fail "no \"$2\" in $1: $(cat "$1")"; }

step() { say "$*"; }

step "--slurm, 4 chunks"
began=$(date +%s)
# shellcheck disable=SC2086
export_farm slurm.mp4 --chunks 4 $span --music song.mp3 --slurm 2>"$farm/err" || fail "--slurm: $(cat "$farm/err")"
whole slurm.mp4
has "$farm/err" "submitting chunks 1-4 of 4"
nothing_but slurm.mp4
say "--slurm: a whole video in $(($(date +%s) - began)) s"
rm -f slurm.mp4

step "the hand-written recipe of docs/export.md"
# shellcheck disable=SC2016 # the task's shell expands it
job=$(sbatch --parsable --array=1-4 --chdir="$PWD" --output='hand.part%a.mp4.log' \
    --wrap "cd '$PWD' && exec '$intro' --capture hand.mp4 $span --music song.mp3 "'--chunk ${SLURM_ARRAY_TASK_ID}/4')
job_gone() { [ -z "$(squeue -h -j "$job" -o %i 2>/dev/null)" ]; }
until_true 240 "job $job ending" job_gone
# shellcheck disable=SC2086
export_farm hand.mp4 --chunks 4 $span --music song.mp3 --join-only 2>"$farm/err" || fail "the recipe's join: $(cat "$farm/err")"
whole hand.mp4
nothing_but hand.mp4
rm -f hand.mp4

step "a task cancelled and a task killed while they render, then --slurm again"
# The intro of chunk K of OUT: its process id (its command line is the
# chunk command's, which names OUT by its absolute path).
chunk_pid() {
    pgrep -n -f -- "^$intro --capture $PWD/$1 --chunk $2/4 "
}
# hold K: stops chunk K's intro (SIGSTOP) once it renders: its temporary
# file is there and it has begun its frames; its process id in held.
held=
hold() {
    ls "cut.part$1.mp4".??????.partial >/dev/null 2>&1 && grep -q '^intro: capturing ' "cut.part$1.mp4.log" 2>/dev/null ||
        return 1
    held=$(chunk_pid cut.mp4 "$1") && kill -STOP "$held"
}
# 30 frames a chunk here, some seconds of rendering each.
cut_span="--from 0 --to 4 --fps 30 --size 320x180"
# shellcheck disable=SC2086
export_farm cut.mp4 --chunks 4 $cut_span --music song.mp3 --slurm 2>"$farm/err" &
runner=$!
# Two CPUs: chunks 1 and 2 start. Chunk 2 is held mid-render, so chunk 3
# starts once 1 is done; it is held too. Then 2 is cancelled and 3 killed
# outright.
until_true 120 "chunk 2 rendering" hold 2
until_true 120 "chunk 3 rendering" hold 3
three=$held
job=$(squeue -h -o %F -n export | head -n 1)
[ -n "$job" ] || fail "no job array of the export in the queue"
scancel "${job}_2"
kill -KILL "$three"
status=0
wait "$runner" || status=$?
runner=
[ "$status" -eq 1 ] || fail "--slurm with chunks 2 and 3 gone ended with $status: $(cat "$farm/err")"
has "$farm/err" "chunk 2 failed"
has "$farm/err" "chunk 3 failed"
has "$farm/err" "run the same command again to submit only chunks 2-3"
has cut.part2.mp4.log "intro: stopped by SIGTERM: $PWD/cut.part2.mp4 is not written, its unfinished file is removed"
ls cut.part3.mp4.??????.partial >/dev/null 2>&1 || fail "the killed chunk left no temporary file"
# shellcheck disable=SC2086
export_farm cut.mp4 --chunks 4 $cut_span --music song.mp3 --slurm 2>"$farm/err" || fail "--slurm again: $(cat "$farm/err")"
has "$farm/err" "chunks already done: 1 4"
has "$farm/err" "submitting chunks 2-3 of 4"
has "$farm/err" "removed $PWD/cut.part3.mp4."
whole cut.mp4 120
nothing_but cut.mp4
rm -f cut.mp4

step "parts of another size, another pose and another song, then --slurm again"
for k in 1 2 3 4; do
    case $k in
    1) made="$span --music song.mp3" ;;
    2) made="--from 0 --to 4 --fps 10 --size 640x360 --music song.mp3" ;;
    3) made="$span --music song.mp3 --eye 1,2,3 --target 0,1.5,0" ;;
    4) made="$span --music quieter.mp3" ;;
    esac
    # shellcheck disable=SC2086
    INTRO_NO_DIALOGS=1 "$intro" --capture mixed.mp4 --chunk "$k/4" $made 2>"$farm/err" ||
        fail "rendering part $k: $(cat "$farm/err")"
done
status=0
# shellcheck disable=SC2086
export_farm mixed.mp4 --chunks 4 $span --music song.mp3 --join-only 2>"$farm/err" || status=$?
[ "$status" -eq 1 ] || fail "the join of mixed parts ended with $status: $(cat "$farm/err")"
has "$farm/err" "part 2 was made with size=640x360, the options give size=320x180: $PWD/mixed.part2.mp4"
has "$farm/err" "part 3 was made with pose=1,2,3:0,1.5,0, the options give pose=scripted: $PWD/mixed.part3.mp4"
has "$farm/err" "part 4 was made with song="
has "$farm/err" "render chunks 2-4 again with these options (with Slurm: sbatch --array=2-4"
grep 'part 4 was made with song=' "$farm/err" | grep -q -E 'song=([0-9]+):[0-9a-f]{16}, the options give song=\1:' ||
    fail "the other song is not as long: $(cat "$farm/err")"
[ ! -e mixed.mp4 ] || fail "mixed parts were joined"
say "the join refused:"
grep -e 'was made with' "$farm/err" >&2
# shellcheck disable=SC2086
export_farm mixed.mp4 --chunks 4 $span --music song.mp3 --slurm 2>"$farm/err" || fail "--slurm over mixed parts: $(cat "$farm/err")"
has "$farm/err" "part 2 does not hold what the options give it: rendering it again"
has "$farm/err" "chunks already done: 1"
has "$farm/err" "submitting chunks 2-4 of 4"
whole mixed.mp4
nothing_but mixed.mp4
say "passed"
