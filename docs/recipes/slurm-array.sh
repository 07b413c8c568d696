#!/bin/bash
# A video split over a Slurm job array, joined when every range is done:
#   OPTS="--color --level 1 --codec mpeg4 --quality 8000" \
#     slurm-array.sh INPUT OUTPUT PARTS [CPUS]
# orvalo-cli --plan cuts INPUT into PARTS ranges; one array task a range,
# with CPUS processors (default 8), runs orvalo-range.sh (beside this
# script); orvalo-cli --join then writes OUTPUT. INPUT, OUTPUT's folder and
# this script's folder must lie on storage that every node sees. The plan,
# the segments and the tasks' logs go into a folder orvalo-parts.* beside
# OUTPUT, removed after the join. Exit status 0 when OUTPUT is written;
# otherwise 1, the failed ranges are named and the folder is kept.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: OPTS=... $0 INPUT OUTPUT PARTS [CPUS]" >&2
  exit 2
fi
in=$(realpath "$1") out=$(realpath -m "$2") parts=$3 cpus=${4:-8}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "$(dirname "$out")/orvalo-parts.XXXXXX")
export OPTS=${OPTS:-}
orvalo-cli --plan "$parts" "$in" >"$work/ranges.txt" || { rm -r "$work"; exit 1; }
tasks=$(wc -l <"$work/ranges.txt")
# --wait: sbatch returns when every task has ended.
sbatch --wait --quiet --job-name=orvalo --array="0-$((tasks - 1))" --cpus-per-task="$cpus" \
  --chdir="$work" --output="$work/task-%a.log" "$here/orvalo-range.sh" "$work" "$in" || true
failed=0 i=0
while read -r range; do
  status=$(cat "$(printf '%s/seg-%04d.status' "$work" "$i")" 2>/dev/null) || status=
  if [ "$status" != 0 ]; then
    why=${status:+exit status $status}
    echo "slurm-array: range $range (task $i) failed (${why:-killed, or never ran}); log: $work/task-$i.log" >&2
    failed=$((failed + 1))
  fi
  i=$((i + 1))
done <"$work/ranges.txt"
if [ "$failed" -ne 0 ]; then
  echo "slurm-array: $failed of $tasks ranges failed; $out is not written; the segments made are in $work" >&2
  exit 1
fi
orvalo-cli --quiet --join "$out" "$work"/seg-*.avi
rm -r "$work"
