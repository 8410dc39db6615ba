# Starts a private Firebird server on loopback for the tests that cross the network: its own free
# port, configuration, lock folder and security database (with a test user and a fresh random
# password), all in $TEST_HOME/server (see scripts/private-server). It works beside any Firebird
# the machine runs and never touches the machine's own. Sourced by ./test, which calls
# stop_test_server on exit.

SERVER_PID=""

start_test_server() {
    local dir="$TEST_HOME/server"
    local user="agenda_test"
    local password
    password="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    local port="${AGENDA_TEST_PORT:-3051}"
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
        "$ROOT/scripts/private-server" "$dir" "$port" "$user" "$password" \
            </dev/null >"$TEST_HOME/server.log" 2>&1 &
        SERVER_PID=$!
        local tries=0
        until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
            if ! kill -0 "$SERVER_PID" 2>/dev/null; then break; fi
            tries=$((tries + 1))
            if [ $tries -gt 200 ]; then break; fi
            sleep 0.1
        done
        if kill -0 "$SERVER_PID" 2>/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
        then
            export AGENDA_TEST_SERVER="127.0.0.1/$port" AGENDA_TEST_USER="$user"
            export AGENDA_TEST_PASSWORD="$password"
            echo "Test server on 127.0.0.1:$port (private, in $dir)"
            return 0
        fi
        # Another program took the port meanwhile, or the server failed: try the next one.
        stop_test_server
        port=$((port + 1))
    done
    echo "The test server did not start:" >&2
    cat "$TEST_HOME/server.log" "$dir/log/"* >&2 2>/dev/null || true
    return 1
}

stop_test_server() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        local tries=0
        while kill -0 "$SERVER_PID" 2>/dev/null && [ $tries -lt 50 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        kill -KILL "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
        SERVER_PID=""
    fi
}
