// A library that only the build tree has: a plug-in linked against it
// without a search path needs a library the loader cannot find.
extern "C" __attribute__((visibility("default"))) int lvc_check_absent_library() { return 1; }
