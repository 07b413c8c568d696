# One line per step for scripts whose tools write to a log ($log): sourced
# by bash after `log` is set. failed STEP shows the log's last lines and
# ends the script.
failed() {
  echo "$1 failed. The last lines of the log:" >&2
  tail -n 25 "$log" >&2
  echo "The whole log: $log" >&2
  exit 1
}
