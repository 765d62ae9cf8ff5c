# The plug-in's (and smdhost's) symbol versions as tools/release measured them on its last
# build (readelf -V): the highest of each family and how many versions it asks
# of its libraries. INSTALL shows them; tools/release rewrites this file when
# a build differs. The floor they must stay under is the linkage tests'
# (tests/plugin/LinkageTest.cpp).
set(LVC_PLUGIN_GLIBC GLIBC_2.30)
set(LVC_PLUGIN_GLIBCXX GLIBCXX_3.4.22)
set(LVC_PLUGIN_CXXABI CXXABI_1.3.9)
set(LVC_PLUGIN_SYMBOL_VERSIONS 17)
# smdhost's, which needs more than the plug-in.
set(LVC_SMDHOST_GLIBC GLIBC_2.30)
set(LVC_SMDHOST_GLIBCXX GLIBCXX_3.4.26)
set(LVC_SMDHOST_CXXABI CXXABI_1.3.9)
