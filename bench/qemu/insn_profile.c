/* A qemu TCG plug-in that counts the guest instructions a program runs per
 * translated block and says where each block's code came from: the file
 * mapped at its address and the block's offset in that file, so that the
 * counts can be given to the functions of the program and of the libraries
 * it loaded (bench/qemu_insn_profile.py reads the symbols from the files).
 *
 * In qemu's user mode a guest address lies at a fixed distance from the
 * host's, and the guest's files are mapped in qemu's own process: a block's
 * host address (qemu_plugin_insn_haddr) is looked up in /proc/self/maps,
 * which is read again whenever a block lies outside every mapping known so
 * far. Mappings are never forgotten, so that code of a library unloaded
 * before the end is still named.
 *
 * At the program's end "out=PATH" gets one line per block and file offset:
 *   COUNT INSTRUCTIONS OFFSET PATH
 * with COUNT the times the block ran and INSTRUCTIONS its length; blocks of
 * no file have the path "?" and their guest address as offset. The counts
 * are added without atomics: a block two threads run at once may lose a
 * count now and then, which a profile can bear.
 *   cc -shared -fPIC -O2 -o insn_profile.so bench/qemu/insn_profile.c
 *   qemu-arm -plugin ./insn_profile.so,out=PROFILE PROGRAM ARGS... */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "block_counter.h"

struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op,
                                              void* ptr, uint64_t imm);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
void* qemu_plugin_insn_haddr(const struct qemu_plugin_insn* insn);

struct mapping {
    uintptr_t start, end, offset;
    char* path;
};

struct block {
    uint64_t count;
    uint64_t insns;
    uint64_t offset;
    const char* path;
};

enum { kMaxMappings = 4096, kBlocksPerChunk = 65536, kMaxChunks = 1024 };

static struct mapping mappings[kMaxMappings];
static size_t mapping_count;
static struct block* chunks[kMaxChunks];
static size_t block_count;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static const struct mapping* mapping_of(uintptr_t address) {
    for (size_t i = 0; i < mapping_count; ++i) {
        if (address >= mappings[i].start && address < mappings[i].end) return &mappings[i];
    }
    return NULL;
}

/* Adds the file mappings of /proc/self/maps not yet known. */
static void read_mappings(void) {
    FILE* f = fopen("/proc/self/maps", "r");
    if (f == NULL) return;
    char line[4096 + 128];
    for (int lines = 0; lines < 100000 && fgets(line, sizeof line, f) != NULL; ++lines) {
        unsigned long start = 0, end = 0, offset = 0;
        char perms[8] = "", path[4096] = "";
        if (sscanf(line, "%lx-%lx %7s %lx %*s %*s %4095s", &start, &end, perms, &offset, path) < 5)
            continue;
        if (path[0] != '/' || mapping_count == kMaxMappings) continue;
        int known = 0;
        for (size_t i = 0; i < mapping_count && !known; ++i) {
            known = mappings[i].start == start && mappings[i].end == end &&
                    mappings[i].offset == offset && strcmp(mappings[i].path, path) == 0;
        }
        if (known) continue;
        char* copy = strdup(path);
        if (copy == NULL) break;
        /* A newer mapping of the same addresses comes first. */
        memmove(&mappings[1], &mappings[0], mapping_count * sizeof mappings[0]);
        mappings[0] = (struct mapping){start, end, offset, copy};
        ++mapping_count;
    }
    fclose(f);
}

static struct block* new_block(void) {
    size_t chunk = block_count / kBlocksPerChunk;
    if (chunk >= kMaxChunks) return NULL;
    if (chunks[chunk] == NULL) {
        chunks[chunk] = calloc(kBlocksPerChunk, sizeof(struct block));
        if (chunks[chunk] == NULL) return NULL;
    }
    return &chunks[chunk][block_count++ % kBlocksPerChunk];
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0) return;
    uintptr_t host = (uintptr_t)qemu_plugin_insn_haddr(qemu_plugin_tb_get_insn(tb, 0));
    pthread_mutex_lock(&lock);
    const struct mapping* m = mapping_of(host);
    if (m == NULL) {
        read_mappings();
        m = mapping_of(host);
    }
    struct block* b = new_block();
    if (b != NULL) {
        b->insns = n;
        b->path = m != NULL ? m->path : "?";
        b->offset = m != NULL ? host - m->start + m->offset : qemu_plugin_tb_vaddr(tb);
        qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->count, 1);
    }
    pthread_mutex_unlock(&lock);
}

static void program_ended(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    FILE* f = fopen(out_path, "w");
    if (f == NULL) return;
    pthread_mutex_lock(&lock);
    for (size_t i = 0; i < block_count; ++i) {
        const struct block* b = &chunks[i / kBlocksPerChunk][i % kBlocksPerChunk];
        if (b->count == 0) continue;
        fprintf(f, "%llu %llu %llx %s\n", (unsigned long long)b->count,
                (unsigned long long)b->insns, (unsigned long long)b->offset, b->path);
    }
    pthread_mutex_unlock(&lock);
    fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t* info, int argc,
                                                               char** argv) {
    (void)info;
    return install_block_counter(id, argc, argv, block_translated, program_ended);
}
