# Shared set-up of ./run and ./test: installs what is missing, builds, and prepares the
# embedded database and the default settings. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AGENDA_BUILD_DIR:-$ROOT/build}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(g++ make cmake qt6-base-dev libgl-dev firebird3.0-server-core firebird3.0-utils
          libfbclient2 firebird-dev)

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        $SUDO apt-get update -q
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
    fi
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target "${BUILD_TARGETS[@]:-all}"
}

# The embedded engine keeps its lock table in a folder of the user's own unless run as root,
# the same folder the program names (src/data/FbClient.cpp).
export_lock_folder() {
    if [ "$(id -u)" -ne 0 ] && [ -z "${FIREBIRD_LOCK:-}" ]; then
        export FIREBIRD_LOCK="${XDG_RUNTIME_DIR:-/tmp}/agenda-firebird-$(id -u)"
        mkdir -p "$FIREBIRD_LOCK"
    fi
}

CONFIG_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/agenda"
DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/agenda"
DEFAULT_DB="$DATA_DIR/agenda.fdb"

# Creates a database file with the program's schema.
create_database() {
    local file="$1"
    mkdir -p "$(dirname "$file")"
    local script
    script="$(mktemp)"
    {
        echo "SET SQL DIALECT 3;"
        echo "CREATE DATABASE '$file' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;"
        echo "INPUT '$ROOT/src/data/schema/agenda.sql';"
    } >"$script"
    isql-fb -q -i "$script"
    rm -f "$script"
    chmod 600 "$file"
}

prepare_desk() {
    export_lock_folder
    if [ ! -f "$CONFIG_DIR/agenda.ini" ]; then
        mkdir -p "$CONFIG_DIR"
        printf '[General]\nDatabaseName=%s\nuser_name=SYSDBA\n' "$DEFAULT_DB" >"$CONFIG_DIR/agenda.ini"
        echo "Wrote the default settings to $CONFIG_DIR/agenda.ini"
    fi
    if grep -qF "DatabaseName=$DEFAULT_DB" "$CONFIG_DIR/agenda.ini" && [ ! -f "$DEFAULT_DB" ]; then
        create_database "$DEFAULT_DB"
        echo "Created the database $DEFAULT_DB"
    fi
}
