/* What the bench's two qemu plug-ins (insn_count.c, insn_profile.c) share:
 * the few declarations of qemu's plug-in interface both use, written out here
 * (interface version 1, qemu 7.x) so that each builds with nothing but a C
 * compiler, and their installation: "out=PATH" names the file the counts go
 * to at the program's end, every translated block is handed to the plug-in's
 * own callback, and the program's end to another. */
#ifndef BENCH_QEMU_BLOCK_COUNTER_H
#define BENCH_QEMU_BLOCK_COUNTER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
typedef struct qemu_info_t qemu_info_t;

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* Where the counts go, from "out=PATH". */
static char out_path[4096];

/* 0 once installed; -1, which makes qemu refuse the plug-in, without "out=". */
static int install_block_counter(qemu_plugin_id_t id, int argc, char** argv,
                                 qemu_plugin_vcpu_tb_trans_cb_t translated,
                                 qemu_plugin_udata_cb_t ended) {
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0 && strlen(argv[i] + 4) < sizeof out_path)
            strcpy(out_path, argv[i] + 4);
    }
    if (out_path[0] == '\0') return -1;
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, ended, NULL);
    return 0;
}

#endif
