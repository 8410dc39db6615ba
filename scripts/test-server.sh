# Starts a Firebird server on loopback for the tests that cross the network, with a test user
# of its own and a fresh random password. Sourced by ./test, which stops it on exit.

start_test_server() {
    local port="${AGENDA_TEST_PORT:-3051}"
    while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    local user="agenda_test"
    local password
    password="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    local security=/var/lib/firebird/3.0/system/security3.fdb

    # The server is not running yet, so its security database is reached in-process.
    printf "CREATE OR ALTER USER %s PASSWORD '%s';\nCOMMIT;\n" "$user" "$password" |
        $SUDO env -u FIREBIRD_LOCK isql-fb -q -user SYSDBA "$security" >/dev/null

    $SUDO env -u FIREBIRD_LOCK /usr/sbin/firebird -p "$port" </dev/null >"$TEST_HOME/server.log" 2>&1 &
    SERVER_PID=$!
    local tries=0
    until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$SERVER_PID" 2>/dev/null; then
            echo "The test server did not start:" >&2
            cat "$TEST_HOME/server.log" >&2 || true
            return 1
        fi
        sleep 0.1
    done
    export AGENDA_TEST_SERVER="127.0.0.1/$port" AGENDA_TEST_USER="$user" AGENDA_TEST_PASSWORD="$password"
    echo "Test server on 127.0.0.1:$port"
}
