#!/usr/bin/env bash
# A private one-node Slurm cluster on this machine, for the tests of the
# cluster recipes in docs/recipes/ and for trying them by hand:
#
#   scripts/local-slurm.sh start DIR   starts munged, slurmctld and slurmd
#                                      with everything in DIR (slurm.conf,
#                                      munge key and socket, state, spool,
#                                      logs, pid files) and waits until the
#                                      node takes jobs
#   scripts/local-slurm.sh stop DIR    cancels the cluster's jobs and ends
#                                      those three daemons by their pids
#
# Clients reach the cluster with SLURM_CONF=DIR/slurm.conf. The node is this
# host with all its processors, in one partition, "local". Nothing of the
# machine's own Slurm or munge set-up is read or touched; the two Slurm
# ports are picked free. Needs root: slurmd starts jobs as their users.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$(realpath -m "$2")
conf="$dir/slurm.conf"
export SLURM_CONF="$conf"

DAEMONS_NAME=local-slurm
# shellcheck source=lib/daemons.sh
. "$(dirname "$0")/lib/daemons.sh"

# The pid in pid file $1 when that process is still a daemon that this
# cluster started (its command line names a file in $dir), else nothing.
own_pid() { daemon_pid "$1" "$dir/"; }

stop() {
  [ -d "$dir" ] || return 0
  # Jobs first, through Slurm, so that no job step outlives its slurmd.
  if [ -n "$(own_pid "$dir/run/slurmctld.pid")" ]; then
    scancel --quiet --full --partition=local 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
      [ -z "$(squeue --noheader --states=all 2>/dev/null | grep -v -E ' (CD|F|CA|TO|NF|PR|OOM) ')" ] && break
      sleep 0.1
    done
  fi
  end_daemons 15 "$dir/" "$dir/run/slurmd.pid" "$dir/run/slurmctld.pid" "$dir/run/munged.pid"
}

start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "local-slurm: needs root (slurmd starts jobs as their users)" >&2
    exit 77
  fi
  for tool in munged mungekey slurmctld slurmd sbatch sinfo; do
    command -v "$tool" >/dev/null || {
      echo "local-slurm: $tool is missing (scripts/install-deps.sh installs slurm-wlm and munge)" >&2
      exit 1
    }
  done
  mkdir -p "$dir"
  chmod 755 "$dir"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" "$dir/run"
  chmod 700 "$dir/munge"
  local host ctl_port node_port
  host=$(hostname -s)
  ctl_port=$(free_port)
  node_port=$(free_port)
  while [ "$node_port" = "$ctl_port" ]; do node_port=$(free_port); done

  mungekey --create --keyfile="$dir/munge/munge.key" --force
  munged --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/munged.seed" --force

  cat >"$conf" <<EOF
# One-node cluster of scripts/local-slurm.sh; everything lies in $dir.
ClusterName=orvalo-local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

  slurmctld -f "$conf" -i
  slurmd -f "$conf" -N "$host"
  for ((i = 0; i < 600; i++)); do
    if [ "$(sinfo --noheader --nodes="$host" --format=%t 2>/dev/null)" = "idle" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "local-slurm: the node did not come up in 60 s; logs:" >&2
  tail -n 20 "$dir/log/"*.log >&2 || true
  stop
  exit 1
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
