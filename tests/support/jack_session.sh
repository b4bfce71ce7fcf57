# Sourced by the real-host test scripts: a private JACK server with the dummy
# driver (no audio device, no real-time rights; periods of 1024 frames and a
# long client timeout, so a loaded machine does not throw a client out), and
# a way to stop what a script started by its process id.

# Stops one process: politely, then after five seconds for good.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# start_jackd NAME LOG: a server named NAME (also made the default server);
# sets jackd_pid.
start_jackd() {
    export JACK_DEFAULT_SERVER="$1"
    jackd --no-realtime --timeout 10000 --name "$1" -d dummy -r 48000 -p 1024 > "$2" 2>&1 &
    jackd_pid=$!
}
