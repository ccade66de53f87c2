#!/usr/bin/env bash
# Installs package_build's Debian package into a fresh minimal Debian 12 root: apt must find
# every dependency in Debian's archive, the files must land where they belong, the programs'
# libraries must all be found, and removing the package must take the udev rule away.
# The root comes from debootstrap --variant=minbase, made once and kept as a tarball in WORK;
# downloaded .debs are kept there too, so later runs fetch little.
set -uo pipefail
source_dir=$1 work=$2
deb=$(ls "$work"/first/dist/zrflash_*_amd64.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $work/first/dist (package_build)"; exit 1; }
for tool in debootstrap chroot; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/install-deps)"; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "FAIL: debootstrap and chroot need root"; exit 1; }

# The machine's own Debian mirror.
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
         grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || { echo "FAIL: no Debian mirror in /etc/apt/sources.list*"; exit 1; }

tarball=$work/bookworm-minbase.tar
if [ ! -s "$tarball" ]; then
    echo "making the Debian 12 root (once) from $mirror"
    rm -rf "$work/bootstrap"
    debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log"; echo "FAIL: debootstrap"; exit 1; }
    tar -C "$work/bootstrap" --numeric-owner -cf "$tarball.new" . && mv "$tarball.new" "$tarball"
    rm -rf "$work/bootstrap"
fi

root=$work/root
rm -rf "$root" && mkdir -p "$root"
tar -C "$root" --numeric-owner -xf "$tarball" || { echo "FAIL: unpacking the root"; exit 1; }
# The same suites as this machine (updates and security included), and its name server.
rm -f "$root"/etc/apt/sources.list
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$work/apt-archives" && cp "$work"/apt-archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }

status=0
fail() { echo "FAIL: $*"; status=1; }

echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -qq || { echo "FAIL: apt-get update"; exit 1; }
if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1; then
    tail -30 "$work/install.log"; echo "FAIL: the package's dependencies do not resolve from Debian"; exit 1
fi
cp -n "$root"/var/cache/apt/archives/*.deb "$work/apt-archives/" 2>/dev/null

expected=(
    /usr/bin/zrflash /usr/bin/zrflash-demo
    /usr/lib/udev/rules.d/70-zrflash.rules
    /usr/share/applications/zrflash.desktop
    /usr/share/icons/hicolor/scalable/apps/zrflash.svg /usr/share/icons/hicolor/48x48/apps/zrflash.png
    /usr/share/man/man1/zrflash.1.gz /usr/share/man/man1/zrflash-demo.1.gz
    /usr/share/doc/zrflash/copyright
)
for file in "${expected[@]}"; do
    [ -f "$root$file" ] || fail "$file not installed"
done
cmp -s "$root/usr/lib/udev/rules.d/70-zrflash.rules" "$source_dir/packaging/linux/70-zrflash.rules" ||
    fail "the installed udev rule is not packaging/linux/70-zrflash.rules"
[ -x "$root/usr/bin/zrflash" ] && [ -x "$root/usr/bin/zrflash-demo" ] || fail "the programs are not executable"

# The window programs need a display, so only their dynamic loading is checked.
programs=(zrflash zrflash-demo)
[ -e "$root/usr/bin/zrflash-cli" ] && programs+=(zrflash-cli)
for program in "${programs[@]}"; do
    libraries=$(in_root ldd "/usr/bin/$program" 2>&1) || fail "ldd $program: $libraries"
    if grep -q "not found" <<< "$libraries"; then fail "$program: $(grep 'not found' <<< "$libraries")"; fi
    grep -q libQt6Widgets <<< "$libraries" || [ "$program" = zrflash-cli ] || fail "$program does not load Qt 6 Widgets"
done
echo "libraries found for ${programs[*]}"
if [ -e "$root/usr/bin/zrflash-cli" ]; then
    in_root zrflash-cli --simulate list || fail "zrflash-cli --simulate list"
fi

echo "== apt-get remove zrflash"
in_root apt-get remove -y -q zrflash >"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; fail "apt-get remove"; }
[ ! -e "$root/usr/lib/udev/rules.d/70-zrflash.rules" ] || fail "the udev rule stayed after removal"
[ ! -e "$root/usr/bin/zrflash" ] || fail "zrflash stayed after removal"

rm -rf "$root"
[ "$status" -eq 0 ] && echo "ok: installed from Debian alone, files in place, libraries found, rule removed with the package"
exit "$status"
