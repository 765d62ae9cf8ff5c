// The release this library belongs to, as text that `strings` finds in it.
extern "C" __attribute__((used)) const char lowvoltagecabinet_version[] =
    "lowvoltagecabinet version " LVC_VERSION;
