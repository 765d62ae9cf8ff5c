# net-snmp's configuration header is generated per architecture; its type
# sizes shape every structure the driver shares with the library. A native
# header picked up by a cross build (armhf: long is 4 bytes, x86-64: 8) would
# compile silently and corrupt sessions and PDUs at run time.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

# Checked on every configure: a cached answer would outlive a changed toolchain.
unset(LVC_NETSNMP_CONFIG_MATCHES_TARGET CACHE)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_INCLUDES ${NETSNMP_INCLUDE_DIRS})
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([=[
#include <net-snmp/net-snmp-config.h>
static_assert(SIZEOF_LONG == sizeof(long), "net-snmp-config.h is for another architecture");
static_assert(SIZEOF_INT == sizeof(int), "net-snmp-config.h is for another architecture");
int main() { return 0; }
]=] LVC_NETSNMP_CONFIG_MATCHES_TARGET)
cmake_pop_check_state()

if(NOT LVC_NETSNMP_CONFIG_MATCHES_TARGET)
  message(FATAL_ERROR "net-snmp-config.h found through '${NETSNMP_INCLUDE_DIRS}' does not match the target "
                      "architecture (SIZEOF_LONG differs from sizeof(long)); the controller's "
                      "cross build runs in the controller root (tools/ci/controller)")
endif()

# The controller provides one net-snmp release (LVC_NETSNMP_EXPECTED_VERSION,
# set by the controller's toolchain file). Its public headers differ from
# other releases' only in include lines, so a build against another release
# would compile and link silently against a library the controller lacks.
if(LVC_NETSNMP_EXPECTED_VERSION)
  unset(LVC_NETSNMP_VERSION_MATCHES CACHE)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_INCLUDES ${NETSNMP_INCLUDE_DIRS})
  set(CMAKE_REQUIRED_QUIET ON)
  string(CONFIGURE [=[
#include <net-snmp/net-snmp-config.h>
constexpr bool same(const char* a, const char* b) {
    return *a == *b && (*a == 0 || same(a + 1, b + 1));
}
static_assert(same(PACKAGE_VERSION, "@LVC_NETSNMP_EXPECTED_VERSION@"), "another net-snmp release");
int main() { return 0; }
]=] lvc_version_check @ONLY)
  check_cxx_source_compiles("${lvc_version_check}" LVC_NETSNMP_VERSION_MATCHES)
  cmake_pop_check_state()
  if(NOT LVC_NETSNMP_VERSION_MATCHES)
    message(FATAL_ERROR "net-snmp-config.h found through '${NETSNMP_INCLUDE_DIRS}' is not net-snmp "
                        "${LVC_NETSNMP_EXPECTED_VERSION}'s (PACKAGE_VERSION differs); the controller build "
                        "needs net-snmp ${LVC_NETSNMP_EXPECTED_VERSION}'s headers")
  endif()
  message(STATUS "net-snmp headers: release ${LVC_NETSNMP_EXPECTED_VERSION}")
endif()
