#!/usr/bin/env bash
# A private OpenSSH server on 127.0.0.1, standing in for a remote machine in
# the tests of the ssh recipe (docs/recipes/parallel-ssh.sh) and for trying
# it by hand:
#
#   scripts/local-sshd.sh start DIR [BIN]   starts sshd on a free high port
#                                           with everything in DIR
#   scripts/local-sshd.sh stop DIR          ends that sshd by its pid
#
# DIR gets the server's own host key and sshd_config, a key pair made for
# this server alone (the only authorised key), a known_hosts file, and
# ssh_config, a client configuration in which the host "node1" is this
# server: `ssh -F DIR/ssh_config node1`. A session logs in as the current
# user, starts in DIR/home (its HOME; the "remote" files land there, not in
# the user's own home) and has BIN, when given, first in its PATH.
set -euo pipefail

usage() {
  echo "usage: $0 start DIR [BIN] | stop DIR" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=$(realpath -m "$2")

DAEMONS_NAME=local-sshd
# shellcheck source=lib/daemons.sh
. "$(dirname "$0")/lib/daemons.sh"

# Ends the listener that DIR's configuration started (sshd shows its command
# line as one string, "sshd: /usr/sbin/sshd -f ..."); sessions still open
# end with their connections.
stop() { end_daemons 10 " -f $dir/sshd_config " "$dir/sshd.pid"; }

start() {
  local bin=${1:-} user port i
  for tool in /usr/sbin/sshd ssh ssh-keygen; do
    command -v "$tool" >/dev/null || {
      echo "local-sshd: $tool is missing (scripts/install-deps.sh installs openssh-server)" >&2
      exit 1
    }
  done
  user=$(id -un)
  mkdir -p "$dir/home"
  chmod 700 "$dir"
  rm -f "$dir/host_key" "$dir/host_key.pub" "$dir/client_key" "$dir/client_key.pub"
  ssh-keygen -q -t ed25519 -N '' -C "local-sshd host" -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -C "local-sshd client" -f "$dir/client_key"
  cp "$dir/client_key.pub" "$dir/authorized_keys"
  # sshd's privilege separation needs this folder; Debian's service makes it
  # at boot, which a container never has.
  if [ ! -d /run/sshd ] && [ "$(id -u)" -eq 0 ]; then mkdir -p -m 0755 /run/sshd; fi

  for ((i = 0; i < 5; i++)); do
    port=$(free_port)
    cat >"$dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey "$dir/host_key"
PidFile "$dir/sshd.pid"
AuthorizedKeysFile "$dir/authorized_keys"
AllowUsers $user
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
X11Forwarding no
PrintMotd no
Subsystem sftp internal-sftp
# The session's home is DIR/home, and the command runs there, as it would
# in the home of a user on another machine.
SetEnv "HOME=$dir/home" "PATH=${bin:+$bin:}/usr/local/bin:/usr/bin:/bin"
ForceCommand cd "\$HOME" && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
EOF
    rm -f "$dir/sshd.pid"
    /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log" && break
    port=
  done
  [ -n "$port" ] || {
    echo "local-sshd: sshd did not start; its log:" >&2
    cat "$dir/sshd.log" >&2
    exit 1
  }
  echo "[127.0.0.1]:$port $(cut -d' ' -f1-2 "$dir/host_key.pub")" >"$dir/known_hosts"
  cat >"$dir/ssh_config" <<EOF
Host node1
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile "$dir/client_key"
  IdentitiesOnly yes
  UserKnownHostsFile "$dir/known_hosts"
  StrictHostKeyChecking yes
  BatchMode yes
EOF
  # Up when a command runs through it.
  for ((i = 0; i < 100; i++)); do
    ssh -F "$dir/ssh_config" node1 true 2>/dev/null && return 0
    sleep 0.1
  done
  echo "local-sshd: no session through sshd in 10 s; its log:" >&2
  cat "$dir/sshd.log" >&2
  stop
  exit 1
}

case "$action" in
  start) start "${3:-}" ;;
  stop) stop ;;
  *) usage ;;
esac
