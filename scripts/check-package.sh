# Checks what a clinic installs: validates the desktop entry and the AppStream metainfo, makes the
# Debian package from the build and has lintian look at it (an error fails), unpacks it into a
# scratch root with dpkg -x, reads its manual pages, asks both commands for their version and
# the program for its usage without a display, and starts the unpacked program as the desktop
# menu does for a new user (tests/app/first-start-from-menu, under Xvfb and openbox). Sourced by
# ./test, after the test suite.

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
    # Run as root, lintian says so on stderr first.
    # Its scratch files (and man's) go to the run's folder, not /tmp.
    mkdir -p "$scratch/tmp"
    TMPDIR="$scratch/tmp" lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 ||
        { cat "$scratch/lintian.log" >&2; echo "lintian found errors in the package" >&2; return 1; }
    dpkg -x "$deb" "$scratch/root"
    local usr="$scratch/root/usr"
    for f in bin/agenda bin/agenda-admin share/agenda/agenda.sql "share/applications/$id.desktop" \
             "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg" \
             "share/icons/hicolor/48x48/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png" \
             "share/icons/hicolor/256x256/apps/$id.png" share/man/man1/agenda.1.gz \
             share/man/man1/agenda-admin.1.gz share/doc/agenda/changelog.gz \
             share/doc/agenda/copyright share/doc/agenda/GUIA.md; do
        [ -e "$usr/$f" ] || { echo "The package lacks /usr/$f" >&2; return 1; }
    done
    desktop-file-validate "$usr/share/applications/$id.desktop"
    local exec
    exec="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$usr/share/applications/$id.desktop")"
    [ -x "$usr/bin/$exec" ] || { echo "The desktop entry starts $exec, not in the package" >&2; return 1; }

    # The manual pages, as man shows them once installed.
    local page
    for page in agenda agenda-admin; do
        TMPDIR="$scratch/tmp" MANPATH="$usr/share/man" MANWIDTH=80 man --warnings "$page" >"$scratch/$page.man" \
            2>"$scratch/man.log" && [ ! -s "$scratch/man.log" ] && grep -q "^NOME" "$scratch/$page.man" ||
            { cat "$scratch/man.log" >&2; echo "man $page does not show its page" >&2; return 1; }
    done
    # Without a display: the version and the usage, exit code 0.
    local command said version
    version="$(dpkg-deb -f "$deb" Version)"
    for command in agenda agenda-admin; do
        said="$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/$command" --version)" &&
            [ "$said" = "$command $version" ] ||
            { echo "$command --version says \"$said\", not \"$command $version\"" >&2; return 1; }
    done
    env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/agenda" --help | grep -q "^uso: agenda" ||
        { echo "agenda --help without a display does not print its usage" >&2; return 1; }

    "$ROOT/tests/forms/under-window-manager" "$ROOT/tests/app/first-start-from-menu" \
        "$scratch/root" "$scratch"
    echo "Package $(basename "$deb"): installed files, lintian, manual pages, desktop entry and metainfo valid; the installed program starts for a new user"
}
