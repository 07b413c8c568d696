#!/bin/sh
# One range of a split run, as one task of a scheduler's array:
#   orvalo-range.sh WORK INPUT
# The task's index I, from 0 (SLURM_ARRAY_TASK_ID in a Slurm job array,
# JOB_COMPLETION_INDEX in a Kubernetes Indexed Job), picks line I+1 of
# WORK/ranges.txt (orvalo-cli --plan); the range goes into WORK/seg-IIII.avi
# and orvalo-cli's exit status into WORK/seg-IIII.status. OPTS holds the
# processing options, the same for every task; the threads are the task's
# CPUs under Slurm, THREADS elsewhere, else one per core.
set -u
work=$1 in=$2
index=${SLURM_ARRAY_TASK_ID:-${JOB_COMPLETION_INDEX:-}}
if [ -z "$index" ]; then
  echo "orvalo-range: no task index (SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX)" >&2
  exit 2
fi
seg=$(printf '%s/seg-%04d' "$work" "$index")
range=$(sed -n "$((index + 1))p" "$work/ranges.txt")
if [ -z "$range" ]; then
  echo "orvalo-range: task $index has no line in $work/ranges.txt" >&2
  echo 2 >"$seg.status"
  exit 2
fi
threads=${SLURM_CPUS_PER_TASK:-${THREADS:-$(nproc)}}
# $OPTS unquoted on purpose: one word per option.
orvalo-cli --quiet --threads "$threads" ${OPTS:-} --frames "$range" "$in" "$seg.avi"
status=$?
echo "$status" >"$seg.status"
if [ "$status" -ne 0 ]; then
  echo "orvalo-range: range $range (task $index) failed with exit status $status" >&2
fi
exit "$status"
