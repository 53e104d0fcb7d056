# Cross-building for arm64 on Debian multiarch: the aarch64-linux-gnu compilers
# of crossbuild-essential-arm64, the :arm64 libraries beside the native ones,
# and qemu-user to run what the build and the tests start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Package configs from the arm64 side; headers are shared by both.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# There is no binfmt_misc: every arm64 program is started through qemu. It
# runs on the arm64 loader and C library of libc6:arm64 (/lib/aarch64-linux-gnu),
# which the arm64 -dev packages bring. Not on the cross toolchain's copy under
# /usr/aarch64-linux-gnu (qemu's -L): that loader with the multiarch libraries
# hangs in the first pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
