# Shared set-up of ./play and ./test: install missing Debian packages, configure, build.
# Sourced, not run: callers set ARENA_ROOT and may add packages to ARENA_EXTRA_PACKAGES.

arena_missing_packages() {
    local wanted
    wanted=$(grep -v '^\s*#' "$ARENA_ROOT/tools/debian-packages" | tr -s ' \n' ' ')
    wanted="$wanted ${ARENA_EXTRA_PACKAGES:-}"
    # One dpkg-query call for all packages keeps the no-change path fast.
    local installed
    installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $wanted 2>/dev/null | awk '$2=="installed"{print $1}')
    local package
    for package in $wanted; do
        grep -qx "$package" <<<"$installed" || echo "$package"
    done
}

arena_install_packages() {
    local missing
    missing=$(arena_missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    echo "Installing missing packages: $missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    local yes=""
    if [ -n "${CI:-}" ]; then
        yes="-y"
        export DEBIAN_FRONTEND=noninteractive
    fi
    $sudo apt-get update -qq || return 1
    # shellcheck disable=SC2086
    $sudo apt-get install $yes --no-install-recommends $missing || return 1
}

# ARENA_BUILD_DIR (default build) and ARENA_CMAKE_OPTIONS choose a build other than the usual one.
arena_build() {
    local build_dir="$ARENA_ROOT/${ARENA_BUILD_DIR:-build}"
    if [ ! -f "$build_dir/build.ninja" ]; then
        # shellcheck disable=SC2086
        cmake -S "$ARENA_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${ARENA_CMAKE_OPTIONS:-} >/dev/null || return 1
    fi
    cmake --build "$build_dir" -- -j"$(nproc)" ${ARENA_BUILD_TARGET:-} | grep -v '^\[' || true
    return "${PIPESTATUS[0]}"
}
