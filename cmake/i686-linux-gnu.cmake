# SPDX-License-Identifier: MIT
# 32-bit x86 with Debian's cross toolchain (g++-i686-linux-gnu), for any
# i686-class CPU: the compiler's default target is plain i686, so nothing
# here or in the sources asks for SSE.  Libraries such as GoogleTest and
# Google Benchmark come from Debian's i386 multiarch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# The cross compiler's own sysroot first, then the multiarch tree; programs
# (cmake, objdump) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (libpci, libsmartcols for quelbar-links) reads the i386
# packages' files only, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
