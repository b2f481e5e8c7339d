# shellcheck shell=bash
# Shared by the tests that play through a real sound server (sourced): a private PulseAudio.
# The sourcing script defines WORK (a scratch folder), PULSE_PID=0 and fail().

# Starts PulseAudio as this user with folders of its own under $WORK/pulse (it runs as root
# there too), a null sink named zuv as the default and anonymous clients, and exports
# PULSE_SERVER once it answers. The sink's monitor (zuv.monitor) is what the sound sounds like.
start_pulse() {
    local p=$WORK/pulse
    mkdir -p "$p/home" "$p/run" "$p/config"
    chmod 700 "$p/run"
    env HOME="$p/home" XDG_RUNTIME_DIR="$p/run" XDG_CONFIG_HOME="$p/config" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
        -L "module-native-protocol-unix auth-anonymous=1" -L "module-null-sink sink_name=zuv" \
        -L module-always-sink >"$WORK/pulse.log" 2>&1 &
    # shellcheck disable=SC2034  # the sourcing script stops the server by it
    PULSE_PID=$!
    export PULSE_SERVER=unix:$p/run/pulse/native
    for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -3 "$WORK/pulse.log")"
    pactl set-default-sink zuv || fail "no null sink"
}
