# The plug-in's and smdhost's symbol versions, as tools/release read them
# from its last build (readelf -V): the highest of each family, and how many
# versions the plug-in asks of its libraries. INSTALL shows them. Written by
# tools/release; the floor they stay under is the linkage tests' (kFloor in
# tests/plugin/LinkageTest.cpp).
set(LVC_PLUGIN_GLIBC GLIBC_2.7)
set(LVC_PLUGIN_GLIBCXX GLIBCXX_3.4.22)
set(LVC_PLUGIN_CXXABI CXXABI_1.3.9)
set(LVC_PLUGIN_SYMBOL_VERSIONS 16)
set(LVC_SMDHOST_GLIBC GLIBC_2.28)
set(LVC_SMDHOST_GLIBCXX GLIBCXX_3.4.26)
set(LVC_SMDHOST_CXXABI CXXABI_1.3.9)
