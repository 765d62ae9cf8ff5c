# Cross build for the controller: ARMv7, hard-float, Debian's arm-linux-gnueabihf
# toolchain and multiarch libraries, against net-snmp 5.8 (libnetsnmp.so.35).
#
# Used inside the controller root (tools/controller-root: Debian 11, GCC 10,
# glibc 2.31), where tools/controller-root builds net-snmp 5.8 into
# LVC_ARMHF_NETSNMP_ROOT (default /opt/net-snmp-5.8) and links its library into
# the armhf system library folder, as the controller has it. Tests run under
# plain qemu-arm: the armhf loader and libraries are found through the
# multiarch paths under /lib and /usr/lib/arm-linux-gnueabihf. `qemu-arm -L`
# must not be used: under it every program that starts a thread crashes.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

if(NOT DEFINED LVC_ARMHF_NETSNMP_ROOT)
  if(DEFINED ENV{LVC_ARMHF_NETSNMP_ROOT})
    set(LVC_ARMHF_NETSNMP_ROOT "$ENV{LVC_ARMHF_NETSNMP_ROOT}")
  else()
    set(LVC_ARMHF_NETSNMP_ROOT /opt/net-snmp-5.8)
  endif()
endif()
set(LVC_ARMHF_NETSNMP_ROOT "${LVC_ARMHF_NETSNMP_ROOT}" CACHE PATH "net-snmp 5.8 built for armhf")
# The release the controller provides; NetSnmpConfigCheck.cmake holds the
# headers to it.
set(LVC_NETSNMP_EXPECTED_VERSION 5.8)
# The controller build checks what the plug-in asks of the controller's loader.
set(LVC_CONTROLLER_BUILD ON)
# try_compile projects re-read this file; they need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LVC_ARMHF_NETSNMP_ROOT)

if(NOT EXISTS "${LVC_ARMHF_NETSNMP_ROOT}/lib/pkgconfig/netsnmp.pc")
  message(FATAL_ERROR "net-snmp 5.8 for armhf missing in ${LVC_ARMHF_NETSNMP_ROOT}: this build runs "
                      "inside the controller root (tools/install-deps --controller, tools/ci/controller)")
endif()

# The cross compiler also searches /usr/include, where native headers may
# live: every compile sees the armhf net-snmp ones first, whether or not its
# target asked for net-snmp's include directory. As system headers, because
# 5.8's declare parameters `register`, which C++17 warns about (GCC ignores
# the -I that pkg-config adds for the same folder).
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${LVC_ARMHF_NETSNMP_ROOT}/include")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${LVC_ARMHF_NETSNMP_ROOT}/include")
# GCC notes on every std::vector iterator that its ARM argument passing
# changed in GCC 7.1; every part of the controller's build comes from one
# compiler, so nothing here mixes the two conventions.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# pkg-config sees only armhf packages: net-snmp 5.8 first, then multiarch.
set(ENV{PKG_CONFIG_LIBDIR}
    "${LVC_ARMHF_NETSNMP_ROOT}/lib/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# cmake 3.18's own FindGTest knows only GTest::GTest and GTest::Main; the
# package's configuration file gives the targets the tests link.
set(CMAKE_FIND_PACKAGE_PREFER_CONFIG ON)

# Programs run on the build machine; libraries and headers come from armhf.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(LVC_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${LVC_QEMU_ARM}")
