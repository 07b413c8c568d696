#!/bin/bash
# A video split over machines reached by ssh, with GNU parallel, and joined
# here; no shared folder needed:
#   OPTS="--color --level 1 --codec mpeg4 --quality 8000" \
#     parallel-ssh.sh SSHLOGINS INPUT OUTPUT PARTS
# SSHLOGINS is parallel's --sshlogin list: 4/alpha,4/beta,: runs four ranges
# at a time on alpha and on beta, and one per core on this machine (":").
# Each host needs orvalo-cli in its PATH and rsync. parallel copies INPUT to
# a folder of the login's home there, runs the range, brings the segment
# back and removes both. The plan and the segments go into a folder
# orvalo-parts.* beside OUTPUT, removed after the join. Exit status 0 when
# OUTPUT is written; otherwise 1, the failed ranges are named and the
# folder is kept.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: OPTS=... $0 SSHLOGINS INPUT OUTPUT PARTS" >&2
  exit 2
fi
logins=$1 in=$(realpath "$2") out=$(realpath -m "$3") parts=$4
work=$(mktemp -d "$(dirname "$out")/orvalo-parts.XXXXXX")
orvalo-cli --plan "$parts" "$in" >"$work/ranges.txt" || { rm -r "$work"; exit 1; }
# Every path below is relative, the same here and in the hosts' homes: the
# jobs on this machine run in OUTPUT's folder and read the input through a
# link; rsync copies what the link points to (-L).
cd "$(dirname "$work")"
w=$(basename "$work") name=$(basename "$in")
ln -s "$in" "$w/$name"
export PARALLEL_RSYNC_OPTS=-rLDzR
read -ra opts <<<"${OPTS:-}"
# -q quotes every word for the remote shell: names with spaces pass intact.
parallel --will-cite -q -S "$logins" --transferfile "$w/$name" --return "$w/seg-{#}.avi" --cleanup \
  --joblog "$w/jobs.log" orvalo-cli --quiet "${opts[@]}" --frames {} "$w/$name" "$w/seg-{#}.avi" \
  :::: "$w/ranges.txt" || true
# The job log has a line per job run: number, host, ..., exit status,
# signal; the last try of each range counts (--retries makes more).
failed=0 i=0
while read -r range; do
  i=$((i + 1))
  result=$(awk -F'\t' -v job="$i" '$1 == job { r = $2 " (exit status " $7 ", signal " $8 ")" } END { print r }' \
    "$w/jobs.log")
  case "$result" in
    *" (exit status 0, signal 0)") continue ;;
    "") echo "parallel-ssh: range $range never ran" >&2 ;;
    *) echo "parallel-ssh: range $range failed on $result" >&2 ;;
  esac
  failed=$((failed + 1))
done <"$w/ranges.txt"
tasks=$i
if [ "$failed" -ne 0 ]; then
  echo "parallel-ssh: $failed of $tasks ranges failed; $out is not written; the segments made are in $work" >&2
  exit 1
fi
orvalo-cli --quiet --join "$out" "$w"/seg-*.avi
rm -r "$work"
