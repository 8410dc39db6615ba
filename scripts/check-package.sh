# Checks what a clinic installs: validates the desktop entry and the AppStream metainfo, makes the
# Debian package from the build, unpacks it into a scratch root with dpkg -x, creates a database
# with the unpacked database command and starts the unpacked program offscreen against it. The
# program ends with exit code 0 on SIGTERM only after a start that showed the main window (a
# failed start waits on its box and ends with 1). Sourced by ./test, after the test suite.

check_package() {
    local id=br.clinica.agenda
    local scratch="$TEST_HOME/package"
    mkdir -p "$scratch"
    desktop-file-validate "$ROOT/packaging/$id.desktop"
    appstreamcli validate --no-net --pedantic "$BUILD/$id.metainfo.xml" >"$scratch/appstream.log" ||
        { cat "$scratch/appstream.log" >&2; return 1; }

    rm -f "$BUILD"/agenda_*.deb
    (cd "$BUILD" && cpack -G DEB >"$scratch/cpack.log") || { cat "$scratch/cpack.log" >&2; return 1; }
    local deb
    deb="$(ls "$BUILD"/agenda_*.deb)"
    dpkg -x "$deb" "$scratch/root"
    local usr="$scratch/root/usr"
    for f in bin/agenda bin/agenda-admin share/agenda/agenda.sql "share/applications/$id.desktop" \
             "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg" \
             "share/icons/hicolor/48x48/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png" \
             "share/icons/hicolor/256x256/apps/$id.png"; do
        [ -e "$usr/$f" ] || { echo "The package lacks /usr/$f" >&2; return 1; }
    done
    desktop-file-validate "$usr/share/applications/$id.desktop"
    local exec
    exec="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$usr/share/applications/$id.desktop")"
    [ -x "$usr/bin/$exec" ] || { echo "The desktop entry starts $exec, not in the package" >&2; return 1; }

    (
        export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
        "$usr/bin/agenda-admin" create
        "$usr/bin/agenda-admin" desk "$XDG_DATA_HOME/agenda/agenda.fdb" </dev/null
        QT_QPA_PLATFORM=offscreen "$usr/bin/$exec" </dev/null >"$scratch/program.log" 2>&1 &
        local pid=$! code=0
        sleep 3
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || code=$?
            echo "The installed program ended at start (exit code $code):" >&2
            cat "$scratch/program.log" >&2
            exit 1
        fi
        kill -TERM "$pid"
        wait "$pid" || code=$?
        if [ "$code" -ne 0 ]; then
            echo "The installed program did not show its main window (exit code $code):" >&2
            cat "$scratch/program.log" >&2
            exit 1
        fi
    )
    echo "Package $(basename "$deb"): installed files, desktop entry and metainfo valid; the installed program starts"
}
