/* A qemu TCG plug-in that counts the guest instructions a program runs, for
 * instruction counts of the controller build under qemu-arm, where valgrind
 * does not run. Every translated block adds its length to one count when it
 * runs, atomically, so that the threads of a program count together; at the
 * program's end the count is written to the file named by "out=PATH".
 *
 * It builds with nothing but a C compiler (block_counter.h declares what it
 * uses of qemu's plug-in interface):
 *   cc -shared -fPIC -O2 -o insn_count.so bench/qemu/insn_count.c
 *   qemu-arm -plugin ./insn_count.so,out=COUNT PROGRAM ARGS... */
#include <stdint.h>
#include <stdio.h>

#include "block_counter.h"

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);

static uint64_t executed;

static void block_ran(unsigned int vcpu_index, void* userdata) {
    (void)vcpu_index;
    __atomic_fetch_add(&executed, (uint64_t)(uintptr_t)userdata, __ATOMIC_RELAXED);
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_ran, QEMU_PLUGIN_CB_NO_REGS,
                                         (void*)(uintptr_t)qemu_plugin_tb_n_insns(tb));
}

static void program_ended(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    FILE* f = fopen(out_path, "w");
    if (f == NULL) return;
    fprintf(f, "%llu\n", (unsigned long long)__atomic_load_n(&executed, __ATOMIC_RELAXED));
    fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t* info, int argc,
                                                               char** argv) {
    (void)info;
    return install_block_counter(id, argc, argv, block_translated, program_ended);
}
