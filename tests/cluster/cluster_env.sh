# Sourced by the cluster tests: a one-node Slurm cluster and an sshd on 127.0.0.1 and 127.0.0.2,
# both on this machine, in the folder $CLUSTER (made by the caller, removed by it). Each start
# function registers its stop in cluster_stop, which the caller runs from its EXIT trap.
#   slurm_start   munged on a private socket, slurmctld and slurmd; exports SLURM_CONF (first says
#                 at once what of a one-node Slurm this machine lacks)
#   sshd_start    sshd on a high port with generated host and user keys; exports PARALLEL_SSH and
#                 writes $CLUSTER/hosts (parallel's --sshloginfile form, one slot each). On
#                 127.0.0.1 commands run as a login shell of /bin/sh runs them (dash: no bash
#                 quoting), on 127.0.0.2 through bash, by a host that can be made to fail.
# shellcheck shell=bash

cluster_pids=()
cluster_stop() {
  local pid
  for pid in ${cluster_pids[@]+"${cluster_pids[@]}"}; do kill "$pid" 2>/dev/null || true; done
  for pid in ${cluster_pids[@]+"${cluster_pids[@]}"}; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  cluster_pids=()
}

# A TCP port nobody listens on.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_for() {  # SECONDS COMMAND...: until the command succeeds
  local t=$1; shift
  for _ in $(seq 1 $((t * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# What a one-node Slurm needs of this machine, checked before anything starts: a daemon that
# lacks one of these waits and retries for minutes before it gives up.
slurm_check() {
  local node=$1 c
  for c in munged slurmctld slurmd sinfo sbatch; do
    command -v "$c" >/dev/null ||
      { echo "FAIL: no $c: a one-node Slurm needs slurm-wlm and munge (scripts/deps.sh --all installs them)"; return 1; }
  done
  # Slurm finds its controller and its node by the host name: the name must resolve (Debian's
  # installer writes it into /etc/hosts; a container or a debootstrap root may lack it).
  getent ahosts "$node" >/dev/null ||
    { echo "FAIL: this machine's host name '$node' does not resolve (getent ahosts $node finds nothing), and Slurm needs it: add the line '127.0.1.1 $node' to /etc/hosts"; return 1; }
  # slurmd starts its cgroup plugin whatever tracks the processes, and stops without one.
  awk '$2 ~ "^/sys/fs/cgroup" && $3 ~ /^cgroup2?$/ { found = 1 } END { exit !found }' /proc/self/mounts ||
    { echo "FAIL: no cgroup file system under /sys/fs/cgroup (see /proc/self/mounts), and slurmd needs one: in a chroot or container, mount it (mount --rbind /sys DIR/sys)"; return 1; }
}

slurm_start() {
  local d=$CLUSTER/slurm node
  node=$(hostname)
  slurm_check "$node" || return 1
  mkdir -p "$d"/{state,spool,log,munge}
  chmod 700 "$d/munge"
  dd if=/dev/urandom of="$d/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$d/munge/munge.key"
  munged --force --key-file="$d/munge/munge.key" --socket="$d/munge/munge.socket" \
         --pid-file="$d/munge/munged.pid" --log-file="$d/log/munged.log" --seed-file="$d/munge/seed" ||
    { echo "munged did not start"; cat "$d/log/munged.log"; return 1; }
  wait_for 10 test -s "$d/munge/munged.pid" || return 1
  cluster_pids+=("$(cat "$d/munge/munged.pid")")
  cat >"$d/slurm.conf" <<EOF
ClusterName=zuvtest
SlurmctldHost=$node
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$d/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool
SlurmctldPidFile=$d/slurmctld.pid
SlurmdPidFile=$d/slurmd.pid
SlurmctldLogFile=$d/log/slurmctld.log
SlurmdLogFile=$d/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MinJobAge=600
KillWait=5
SchedulerParameters=sched_interval=1
NodeName=$node CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$d/slurm.conf
  slurmctld -c -f "$SLURM_CONF" || { cat "$d/log/slurmctld.log"; return 1; }
  wait_for 10 test -s "$d/slurmctld.pid" || return 1
  cluster_pids+=("$(cat "$d/slurmctld.pid")")
  slurmd -f "$SLURM_CONF" || { cat "$d/log/slurmd.log"; return 1; }
  wait_for 10 test -s "$d/slurmd.pid" || return 1
  cluster_pids+=("$(cat "$d/slurmd.pid")")
  # The node is up once sinfo says it is idle.
  wait_for 30 bash -c 'sinfo -h -o %t | grep -q idle' || { echo "the node did not come up"; sinfo; tail "$d"/log/*.log; return 1; }
}

sshd_start() {
  local d=$CLUSTER/ssh port
  port=$(free_port)
  mkdir -p "$d" /run/sshd
  chmod 700 "$d"
  ssh-keygen -q -t ed25519 -N '' -f "$d/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$d/user_key"
  cp "$d/user_key.pub" "$d/authorized_keys"
  for a in 127.0.0.1 127.0.0.2; do echo "[$a]:$port $(cut -d' ' -f1,2 "$d/host_key.pub")"; done >"$d/known_hosts"
  # 127.0.0.2 stands for a machine that can fail: while $d/fail-next exists, the next render
  # that runs there for more than a moment is killed (SIGKILL, as a machine that dies).
  cat >"$d/flaky.sh" <<EOF
#!/bin/bash
if [ -e "$d/fail-next" ]; then
  bash -c "\$SSH_ORIGINAL_COMMAND" <&0 &
  child=\$!
  for _ in \$(seq 1 600); do
    kill -0 \$child 2>/dev/null || break
    pids=\$(ps -o pid=,comm= --sid "\$(ps -o sid= -p \$\$ | tr -d " ")" | awk '\$2 == "demo-render" { print \$1 }')
    # Stopped at once, so that a part too short to outlive the second cannot finish first.
    if [ -n "\$pids" ] && rm "$d/fail-next" 2>/dev/null; then kill -STOP \$pids; sleep 1; kill -9 \$pids; break; fi
    sleep 0.1
  done
  wait \$child
  exit \$?
fi
exec bash -c "\$SSH_ORIGINAL_COMMAND"
EOF
  chmod +x "$d/flaky.sh"
  cat >"$d/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
ListenAddress 127.0.0.2
HostKey $d/host_key
AuthorizedKeysFile $d/authorized_keys
PidFile $d/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
PermitRootLogin prohibit-password
MaxStartups 50
Subsystem sftp internal-sftp
Match LocalAddress 127.0.0.2
  ForceCommand $d/flaky.sh
Match LocalAddress 127.0.0.1
  ForceCommand env SHELL=/bin/sh /bin/sh -c "\$SSH_ORIGINAL_COMMAND"
EOF
  /usr/sbin/sshd -D -f "$d/sshd_config" -E "$d/sshd.log" &
  cluster_pids+=("$!")
  cat >"$d/ssh_config" <<EOF
Host 127.0.0.1 127.0.0.2
  Port $port
  IdentityFile $d/user_key
  UserKnownHostsFile $d/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster no
EOF
  export PARALLEL_SSH="ssh -F $d/ssh_config"
  export RSYNC_RSH="ssh -F $d/ssh_config"
  printf '1/127.0.0.1\n1/127.0.0.2\n' >"$CLUSTER/hosts"
  # shellcheck disable=SC2086  # the ssh command and its options, split on purpose
  wait_for 10 $PARALLEL_SSH 127.0.0.1 true || { echo "sshd did not answer"; cat "$d/sshd.log"; return 1; }
}
