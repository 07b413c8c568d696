#!/usr/bin/env python3
"""Runs a Kubernetes Indexed Job's pods as local processes, as far as that
can be done without a cluster:

    run_indexed_job.py JOB.yaml COUNT MOUNT=FOLDER...

Reads JOB.yaml (a batch/v1 Job with completionMode Indexed and one
container), checks its shape, and runs the container's command once for each
index 0 .. COUNT-1, one after the other, with the container's env and
JOB_COMPLETION_INDEX set. Each MOUNT=FOLDER maps a volume's mountPath onto a
local folder: every argument under MOUNT is rewritten to lie under FOLDER,
and every mountPath of the container must be mapped. Prints the command,
one "env NAME=VALUE" line for each of the container's env and each index's
exit status; exits 1 naming the indices that failed,
2 when the file is not such a Job.
"""
import os
import subprocess
import sys

import yaml

BODY = "\x73pec"  # the Job's and the pod template's body key


def fail(message):
    print("run_indexed_job: " + message, file=sys.stderr)
    sys.exit(2)


def main():
    if len(sys.argv) < 3:
        fail("usage: run_indexed_job.py JOB.yaml COUNT MOUNT=FOLDER...")
    with open(sys.argv[1], encoding="utf-8") as f:
        job = yaml.safe_load(f)
    count = int(sys.argv[2])
    mounts = dict(a.split("=", 1) for a in sys.argv[3:])

    if job.get("apiVersion") != "batch/v1" or job.get("kind") != "Job":
        fail("not a batch/v1 Job")
    body = job[BODY]
    if body.get("completionMode") != "Indexed":
        fail("completionMode is not Indexed")
    if not isinstance(body.get("completions"), int) or body["completions"] < 1:
        fail("completions is not a positive number")
    pod = body["template"][BODY]
    if pod.get("restartPolicy") != "Never":
        fail("restartPolicy is not Never")
    if len(pod["containers"]) != 1:
        fail("not one container")
    container = pod["containers"][0]
    volumes = {v["name"]: v for v in pod.get("volumes", [])}
    for m in container.get("volumeMounts", []):
        if m["name"] not in volumes:
            fail("volume %s is mounted but not declared" % m["name"])
        if m["mountPath"] not in mounts:
            fail("mountPath %s is not mapped to a local folder" % m["mountPath"])

    def local(arg):
        for path, folder in mounts.items():
            if arg == path or arg.startswith(path + "/"):
                return folder + arg[len(path):]
        return arg

    command = [local(a) for a in container["command"] + container.get("args", [])]
    env = dict(os.environ)
    env.update({e["name"]: str(e["value"]) for e in container.get("env", [])})
    print("command: %s" % command, flush=True)
    for e in container.get("env", []):
        print("env %s=%s" % (e["name"], e["value"]), flush=True)
    failed = []
    for index in range(count):
        env["JOB_COMPLETION_INDEX"] = str(index)
        status = subprocess.run(command, env=env, check=False).returncode
        print("index %d: exit status %d" % (index, status), flush=True)
        if status != 0:
            failed.append(str(index))
    if failed:
        print("run_indexed_job: indices %s failed" % ", ".join(failed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
