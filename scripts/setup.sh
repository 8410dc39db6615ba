# Shared set-up of ./run and ./test: installs what is missing, builds, and prepares the
# embedded database and the default settings. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AGENDA_BUILD_DIR:-$ROOT/build}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(g++ make cmake qt6-base-dev libgl-dev firebird3.0-server-core firebird3.0-utils
          libfbclient2 firebird-dev qt6-translations-l10n)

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
# the same folder the program names (src/data/client/FbClient.cpp). Under /tmp its name can be
# guessed: it is made owner-only, and one that is not a folder of this user's that only the
# user may enter is refused.
export_lock_folder() {
    if [ "$(id -u)" -ne 0 ] && [ -z "${FIREBIRD_LOCK:-}" ]; then
        local dir="${XDG_RUNTIME_DIR:-/tmp}/agenda-firebird-$(id -u)"
        mkdir -m 700 "$dir" 2>/dev/null || true
        if [ -L "$dir" ] || [ ! -d "$dir" ] || [ "$(stat -c %u "$dir")" != "$(id -u)" ] ||
            [ $((8#$(stat -c %a "$dir") & 8#077)) -ne 0 ]; then
            echo "A pasta de travas do Firebird $dir não é segura: ela deve ser uma pasta deste" \
                "usuário que só ele pode abrir. Apague-a (ou peça ao seu dono que a apague) e" \
                "tente de novo." >&2
            return 1
        fi
        export FIREBIRD_LOCK="$dir"
    fi
}

CONFIG_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/agenda"
DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/agenda"
DEFAULT_DB="$DATA_DIR/agenda.fdb"

# The desk's settings and its first database, made by the database command when absent.
# The database comes first: desk attaches to it before it writes the settings.
prepare_desk() {
    export_lock_folder
    local fresh=""
    [ -f "$CONFIG_DIR/agenda.ini" ] || fresh=yes
    if { [ -n "$fresh" ] || grep -qF "DatabaseName=$DEFAULT_DB" "$CONFIG_DIR/agenda.ini"; } &&
        [ ! -f "$DEFAULT_DB" ]; then
        "$BUILD/agenda-admin" create "$DEFAULT_DB"
    fi
    if [ -n "$fresh" ]; then
        "$BUILD/agenda-admin" desk "$DEFAULT_DB" </dev/null
    fi
}
