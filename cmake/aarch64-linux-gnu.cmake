# Cross build for Linux arm64 with Debian's cross compiler (g++-aarch64-linux-gnu), against Debian's
# arm64 libraries unpacked into a sysroot by cmake/arm64-sysroot (never installed through
# multiarch). The compiler links its own arm64 C and C++ runtimes (/usr/aarch64-linux-gnu); the
# sysroot adds OpenSSL, the JSON and Valgrind headers, GoogleTest and libsodium. Tests run under
# qemu-user with the sysroot as the root of its libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(DEFINED ENV{QUARN_ARM64_SYSROOT})
  set(QUARN_ARM64_SYSROOT $ENV{QUARN_ARM64_SYSROOT})
else()
  get_filename_component(QUARN_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-arm64"
                         ABSOLUTE)
endif()
if(NOT EXISTS ${QUARN_ARM64_SYSROOT}/packages.list)
  message(FATAL_ERROR "No arm64 sysroot in ${QUARN_ARM64_SYSROOT}: run cmake/arm64-sysroot first")
endif()

set(CMAKE_FIND_ROOT_PATH ${QUARN_ARM64_SYSROOT} /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# OpenSSL keeps its configuration headers in the multiarch folder, which the cross compiler does
# not search in a sysroot of its own; the linker finds the libraries' own dependencies there.
set(CMAKE_C_FLAGS_INIT "-isystem ${QUARN_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${QUARN_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${QUARN_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")

# No run path into the sysroot: the programs find their libraries where an arm64 system keeps
# them, and under qemu-user the sysroot is that system's root.
set(CMAKE_SKIP_RPATH ON)

# pkg-config (libsodium, for one test) reads the sysroot's files alone.
set(ENV{PKG_CONFIG_LIBDIR} ${QUARN_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QUARN_ARM64_SYSROOT})

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static;-L;${QUARN_ARM64_SYSROOT})
