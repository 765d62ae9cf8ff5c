# Cross build for the controller: ARMv7, hard-float, Debian's arm-linux-gnueabihf
# toolchain and multiarch libraries (dpkg --add-architecture armhf).
#
# net-snmp's development package cannot be installed beside the native one, so
# its armhf headers and link name come from a private folder that
# `tools/install-deps --armhf` unpacks (LVC_ARMHF_NETSNMP_ROOT, default
# out/armhf-netsnmp in this tree). Tests run under plain qemu-arm: the armhf
# loader and libraries are found through the multiarch paths under /lib and
# /usr/lib/arm-linux-gnueabihf. `qemu-arm -L` must not be used: under it every
# program that starts a thread crashes.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

if(NOT DEFINED LVC_ARMHF_NETSNMP_ROOT)
  if(DEFINED ENV{LVC_ARMHF_NETSNMP_ROOT})
    set(LVC_ARMHF_NETSNMP_ROOT "$ENV{LVC_ARMHF_NETSNMP_ROOT}")
  else()
    get_filename_component(LVC_ARMHF_NETSNMP_ROOT "${CMAKE_CURRENT_LIST_DIR}/../out/armhf-netsnmp" ABSOLUTE)
  endif()
endif()
set(LVC_ARMHF_NETSNMP_ROOT "${LVC_ARMHF_NETSNMP_ROOT}" CACHE PATH "Unpacked armhf net-snmp development files")
# try_compile projects re-read this file; they need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LVC_ARMHF_NETSNMP_ROOT)

if(NOT EXISTS "${LVC_ARMHF_NETSNMP_ROOT}/pkgconfig/netsnmp.pc")
  message(FATAL_ERROR "armhf net-snmp development files missing in ${LVC_ARMHF_NETSNMP_ROOT}: run tools/install-deps --armhf")
endif()

# The cross compiler also searches /usr/include, where the native net-snmp
# headers live: every compile sees the armhf ones first, whether or not its
# target asked for net-snmp's include directory.
set(CMAKE_C_FLAGS_INIT "-I${LVC_ARMHF_NETSNMP_ROOT}/include")
# GCC notes on every std::vector iterator that its ARM argument passing
# changed in GCC 7.1; every part of the controller's build comes from one
# compiler, so nothing here mixes the two conventions.
set(CMAKE_CXX_FLAGS_INIT "-I${LVC_ARMHF_NETSNMP_ROOT}/include -Wno-psabi")

# pkg-config sees only armhf packages: the private net-snmp first, then multiarch.
set(ENV{PKG_CONFIG_LIBDIR}
    "${LVC_ARMHF_NETSNMP_ROOT}/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs run on the build machine; libraries and headers come from armhf.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(LVC_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${LVC_QEMU_ARM}")
