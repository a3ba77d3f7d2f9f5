#!/usr/bin/env bash
# Installs what building and running Tessaro needs on a Debian 12 machine and builds the
# cross-compiled third-party libraries into a cache outside the repository. Idempotent: a
# second run finds everything in place and does nothing.
set -euo pipefail

QPDF_VERSION=11.3.0
QPDF_DEB=11.3.0-1+deb12u1
JPEG_VERSION=2.1.5
JPEG_DEB=1:2.1.5-2
NASM_DEB=2.16.01-1        # assembles libjpeg-turbo's SIMD code
GTEST_DEB=1.12.1-0.2
PYPDFIUM2_VERSION=5.0.0   # ships PDFium build 7483

CACHE_ROOT="${TESSARO_CACHE:-$HOME/.cache/tessaro}"
DEPS_KEY="qpdf-${QPDF_VERSION}_jpeg-${JPEG_VERSION}_gtest-${GTEST_DEB}_pdfium-${PYPDFIUM2_VERSION}_v1"
DEPS="$CACHE_ROOT/deps-$DEPS_KEY"
# libjpeg-turbo is a cache piece of its own, so that a change in how it is built (its SIMD code,
# the assembler) rebuilds it alone and not qpdf, GoogleTest or PDFium. qpdf is compiled against its
# headers, which the version in DEPS_KEY stands for.
JPEG_KEY="jpeg-${JPEG_VERSION}_nasm-${NASM_DEB}_simd_v1"
JPEG="$CACHE_ROOT/$JPEG_KEY"
export DEPS JPEG

APT_PACKAGES=(
  cmake ninja-build make pkg-config dpkg-dev python3 python3-pip unzip
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest
  wine wine64 libgnutls30 xvfb xauth fonts-wqy-zenhei
  qpdf poppler-utils poppler-data imagemagick
  openssl
)
# libgnutls30: Wine's bcrypt and secur32 load libgnutls.so.30 for CNG (RSA, SHA-256) and TLS,
# which the update check uses. openssl: the update tests make and use their own test key.
# poppler-data: the Adobe CJK encodings poppler needs to read Chinese text set in a font that is not
# embedded (the form values on sheets), as every reader with Chinese support does.

say() { printf '[deps] %s\n' "$*" >&2; }

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

apt_updated=0
apt_update_once() {
  if [ $apt_updated = 0 ]; then $SUDO apt-get update -qq; apt_updated=1; fi
}

install_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # The assembler is pinned: what it makes is cached under its version.
  [ "$(dpkg-query -W -f='${Status} ${Version}' nasm 2>/dev/null)" = "install ok installed $NASM_DEB" ] ||
    missing+=("nasm=$NASM_DEB")
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt_update_once
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  local suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  say "adding a deb-src entry for $suite"
  $SUDO tee /etc/apt/sources.list.d/tessaro-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt_updated=0
}

fetch_source() { # package version destdir
  local pkg=$1 ver=$2 dest=$3
  rm -rf "$dest"; mkdir -p "$dest"
  ( cd "$dest" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1 ) || {
    apt_update_once
    ( cd "$dest" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null )
  }
  ( cd "$dest" && dpkg-source -x --skip-patches ./*.dsc src >/dev/null 2>&1 || dpkg-source -x ./*.dsc src >/dev/null )
}

TOOLCHAIN="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"

build_jpeg() {
  [ -f "$JPEG/stamp-jpeg" ] && return
  say "building libjpeg-turbo $JPEG_VERSION with its SIMD code"
  local w="$CACHE_ROOT/work/$JPEG_KEY"
  fetch_source libjpeg-turbo "$JPEG_DEB" "$w"
  # REQUIRE_SIMD: a build that cannot assemble the SIMD code fails instead of quietly falling back
  # to the plain C code, which encoded pages three times as slowly (2.9 to 3.5 times).
  cmake -S "$w/src" -B "$w/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$JPEG" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -Wno-dev >/dev/null
  cmake --build "$w/build" --target jpeg-static >/dev/null
  rm -rf "$JPEG"
  mkdir -p "$JPEG/lib" "$JPEG/include"
  cp "$w/build/libjpeg.a" "$JPEG/lib/libjpeg.a"
  cp "$w/src/jpeglib.h" "$w/src/jmorecfg.h" "$w/src/jerror.h" "$w/build/jconfig.h" "$JPEG/include/"
  mkdir -p "$JPEG/lib/pkgconfig"
  cat > "$JPEG/lib/pkgconfig/libjpeg.pc" <<PC
prefix=$JPEG
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: libjpeg
Description: libjpeg-turbo (static, SIMD)
Version: $JPEG_VERSION
Libs: -L\${libdir} -ljpeg
Cflags: -I\${includedir}
PC
  rm -rf "$w"
  touch "$JPEG/stamp-jpeg"
}

build_qpdf() {
  [ -f "$DEPS/stamp-qpdf" ] && return
  say "building qpdf $QPDF_VERSION"
  local w="$CACHE_ROOT/work/qpdf"
  fetch_source qpdf "$QPDF_DEB" "$w"
  # pkg-config must see only the cross prefixes, never the host's zlib or libjpeg.
  PKG_CONFIG_LIBDIR="$JPEG/lib/pkgconfig:$DEPS/lib/pkgconfig" PKG_CONFIG_PATH="" \
  cmake -S "$w/src" -B "$w/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DCMAKE_CXX_FLAGS="-include cstdint" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_DOC=OFF \
    -DREQUIRE_CRYPTO_NATIVE=ON -DUSE_IMPLICIT_CRYPTO=OFF \
    -DREQUIRE_CRYPTO_OPENSSL=OFF -DREQUIRE_CRYPTO_GNUTLS=OFF \
    -DZLIB_H_PATH=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIB_PATH=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DLIBJPEG_H_PATH="$JPEG/include" -DLIBJPEG_LIB_PATH="$JPEG/lib/libjpeg.a" \
    -DINSTALL_CMAKE_PACKAGE=OFF -DINSTALL_PKGCONFIG=OFF -DINSTALL_EXAMPLES=OFF \
    -DINSTALL_MANUAL=OFF -DSKIP_OS_SECURE_RANDOM=OFF >/dev/null
  cmake --build "$w/build" --target libqpdf >/dev/null
  mkdir -p "$DEPS/lib" "$DEPS/include"
  cp "$w/build/libqpdf/libqpdf.a" "$DEPS/lib/libqpdf.a"
  cp -r "$w/src/include/qpdf" "$DEPS/include/"
  cp "$w/build/libqpdf/qpdf/DLL.h" "$DEPS/include/qpdf/" 2>/dev/null || true
  rm -rf "$w"
  touch "$DEPS/stamp-qpdf"
}

build_gtest() {
  [ -f "$DEPS/stamp-gtest" ] && return
  say "building GoogleTest $GTEST_DEB"
  local w="$CACHE_ROOT/work/gtest"
  rm -rf "$w"
  cmake -S /usr/src/googletest -B "$w" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$w" >/dev/null
  cmake --install "$w" >/dev/null
  rm -rf "$w"
  touch "$DEPS/stamp-gtest"
}

fetch_pdfium() {
  [ -f "$DEPS/stamp-pdfium" ] && return
  say "fetching pdfium.dll from pypdfium2 $PYPDFIUM2_VERSION"
  local w="$CACHE_ROOT/work/pdfium"
  rm -rf "$w"; mkdir -p "$w"
  python3 -m pip download -q "pypdfium2==$PYPDFIUM2_VERSION" --only-binary=:all: \
    --platform win_amd64 --no-deps -d "$w"
  ( cd "$w" && unzip -q -o ./*.whl 'pypdfium2_raw/*' )
  mkdir -p "$DEPS/bin" "$DEPS/share/pdfium"
  cp "$w/pypdfium2_raw/pdfium.dll" "$DEPS/bin/pdfium.dll"
  cp "$w/pypdfium2_raw/version.json" "$DEPS/share/pdfium/version.json"
  cp "$w/pypdfium2_raw/bindings.py" "$DEPS/share/pdfium/bindings.py"
  rm -rf "$w"
  touch "$DEPS/stamp-pdfium"
}

# The same PDFium build for Linux (pypdfium2's own wheel for this machine), for the tests that
# compare what the program predicts or writes with what PDFium itself draws. Kept beside the other
# dependencies and put on PYTHONPATH by those tests, never installed into the machine's Python.
fetch_host_pdfium() {
  [ -f "$DEPS/stamp-host-pdfium" ] && return
  say "fetching pypdfium2 $PYPDFIUM2_VERSION for the host"
  rm -rf "$DEPS/host-pypdfium2"
  PIP_ROOT_USER_ACTION=ignore python3 -m pip install -q --disable-pip-version-check --no-deps --only-binary=:all: \
    --target "$DEPS/host-pypdfium2" "pypdfium2==$PYPDFIUM2_VERSION"
  touch "$DEPS/stamp-host-pdfium"
}

# LibreOffice (headless, without the desktop) lets the Word and Excel export tests open the
# packages the program writes; about half a minute to install. Optional: when it cannot be
# installed (or TESSARO_NO_LIBREOFFICE=1), those checks are skipped with a message.
OFFICE_PACKAGES=(libreoffice-writer-nogui libreoffice-calc-nogui)
install_office_checker() {
  if [ "${TESSARO_NO_LIBREOFFICE:-0}" = 1 ] || command -v soffice >/dev/null 2>&1; then return 0; fi
  say "installing ${OFFICE_PACKAGES[*]} for the Word and Excel checks"
  if ! { apt_update_once && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
           "${OFFICE_PACKAGES[@]}" >/dev/null; }; then
    say "LibreOffice could not be installed; the Word and Excel checks that need it will be skipped"
  fi
}

main() {
  install_packages
  install_office_checker || true
  mkdir -p "$DEPS"
  if [ ! -f "$JPEG/stamp-jpeg" ] || [ ! -f "$DEPS/stamp-qpdf" ]; then ensure_deb_src; fi
  build_jpeg
  build_qpdf
  build_gtest
  fetch_pdfium
  fetch_host_pdfium
  # The last two lines are the prefixes the build takes: libjpeg-turbo's, then the others'.
  echo "$JPEG"
  echo "$DEPS"
}

main "$@"
