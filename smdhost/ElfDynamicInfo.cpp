#include "ElfDynamicInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <elf.h>

#include "BoundedRead.h"
#include "HostExit.h"

namespace smdhost {
namespace {

// A C++ runtime is a few MB; the limit only keeps a wrong path from filling memory.
constexpr ReadLimit kMaxElfFile{256u << 20, "256 MiB"};

template <typename Ehdr, typename Phdr, typename Shdr, typename Dyn>
struct ElfClass {
    using Header = Ehdr;
    using Segment = Phdr;
    using Section = Shdr;
    using Dynamic = Dyn;
};
using Elf32 = ElfClass<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr, Elf32_Dyn>;
using Elf64 = ElfClass<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr, Elf64_Dyn>;

// Bounds-checked reads out of the file's bytes: a damaged file gives
// nothing, never a read past its end.
class Bytes {
public:
    explicit Bytes(const std::string& bytes) : bytes_(bytes) {}
    std::uint64_t size() const { return bytes_.size(); }
    template <typename T>
    bool read(std::uint64_t offset, T& out) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }
    // The NUL-terminated text at `offset` of the string table [start, start+size).
    std::optional<std::string> text(std::uint64_t start, std::uint64_t size,
                                    std::uint64_t offset) const {
        if (start > bytes_.size() || size > bytes_.size() - start || offset >= size)
            return std::nullopt;
        const char* first = bytes_.data() + start + offset;
        const void* end = std::memchr(first, '\0', size - offset);
        if (end == nullptr) return std::nullopt;
        return std::string(first, static_cast<const char*>(end));
    }

private:
    const std::string& bytes_;
};

template <typename C>
class Parser {
public:
    Parser(const Bytes& bytes, const typename C::Header& header) : bytes_(bytes), header_(header) {}

    bool sectionAt(std::size_t index, typename C::Section& out) const {
        if (index >= header_.e_shnum || header_.e_shentsize != sizeof(typename C::Section))
            return false;
        return bytes_.read(header_.e_shoff + index * sizeof(typename C::Section), out);
    }

    bool parse(ElfDynamicInfo& info, std::string& why) const {
        if (header_.e_shnum == 0) {
            why = "it has no section headers";
            return false;
        }
        bool dynamic = false;
        for (std::size_t i = 0; i < header_.e_shnum; ++i) {
            typename C::Section s{};
            typename C::Section strings{};
            if (!sectionAt(i, s)) break;
            if (s.sh_type != SHT_DYNAMIC && s.sh_type != SHT_GNU_verneed &&
                s.sh_type != SHT_GNU_verdef)
                continue;
            if (!sectionAt(s.sh_link, strings)) continue;
            const Table table{strings.sh_offset, strings.sh_size};
            if (s.sh_type == SHT_DYNAMIC) {
                dynamic = true;
                readNeeded(s, table, info.needed);
            } else if (s.sh_type == SHT_GNU_verneed) {
                readVersionNeeds(s, table, info.versionNeeds);
            } else {
                readVersionDefinitions(s, table, info.versionDefinitions);
            }
        }
        if (!dynamic) why = "it has no dynamic section";
        return dynamic;
    }

private:
    struct Table {
        std::uint64_t offset;
        std::uint64_t size;
    };
    // Entries of a version chain are linked by offsets; the count bounds
    // the walk as well, so a damaged chain cannot loop.
    static constexpr std::size_t kMaxChain = 4096;

    std::optional<std::string> text(const Table& t, std::uint64_t offset) const {
        return bytes_.text(t.offset, t.size, offset);
    }

    void readNeeded(const typename C::Section& s, const Table& t,
                    std::vector<std::string>& out) const {
        const std::uint64_t count = s.sh_size / sizeof(typename C::Dynamic);
        for (std::uint64_t i = 0; i < count; ++i) {
            typename C::Dynamic d{};
            if (!bytes_.read(s.sh_offset + i * sizeof d, d) || d.d_tag == DT_NULL) break;
            if (d.d_tag != DT_NEEDED) continue;
            if (auto name = text(t, d.d_un.d_val)) out.push_back(*name);
        }
    }

    void readVersionNeeds(const typename C::Section& s, const Table& t,
                          std::vector<VersionNeed>& out) const {
        std::uint64_t at = s.sh_offset;
        for (std::size_t n = 0; n < kMaxChain; ++n) {
            Elf32_Verneed need{};  // the same layout in both classes
            if (!bytes_.read(at, need)) return;
            const std::optional<std::string> library = text(t, need.vn_file);
            std::uint64_t aux = at + need.vn_aux;
            for (std::size_t k = 0; k < need.vn_cnt && k < kMaxChain; ++k) {
                Elf32_Vernaux entry{};
                if (!bytes_.read(aux, entry)) break;
                if (auto version = text(t, entry.vna_name); version && library)
                    out.push_back({*library, *version});
                if (entry.vna_next == 0) break;
                aux += entry.vna_next;
            }
            if (need.vn_next == 0) return;
            at += need.vn_next;
        }
    }

    void readVersionDefinitions(const typename C::Section& s, const Table& t,
                                std::vector<std::string>& out) const {
        std::uint64_t at = s.sh_offset;
        for (std::size_t n = 0; n < kMaxChain; ++n) {
            Elf32_Verdef def{};  // the same layout in both classes
            if (!bytes_.read(at, def)) return;
            Elf32_Verdaux first{};
            // The first name of a definition is its own; the others are its parents.
            if ((def.vd_flags & VER_FLG_BASE) == 0 && bytes_.read(at + def.vd_aux, first))
                if (auto name = text(t, first.vda_name)) out.push_back(*name);
            if (def.vd_next == 0) return;
            at += def.vd_next;
        }
    }

    const Bytes& bytes_;
    const typename C::Header& header_;
};

// The loader maps every loadable segment from the file: one that reaches past
// a file cut short would be mapped beyond its end, and the first touch of
// that memory kills the process (SIGBUS) instead of failing the load.
template <typename C>
bool segmentsWithinFile(const Bytes& bytes, const typename C::Header& header, std::string& why) {
    const std::string size = std::to_string(bytes.size());
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(typename C::Segment)) {
        why = "it has no program headers the loader can read";
        return false;
    }
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        typename C::Segment segment{};
        if (!bytes.read(header.e_phoff + i * sizeof segment, segment)) {
            why = "it is cut short: its program headers reach past its " + size + " bytes";
            return false;
        }
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > bytes.size() || segment.p_filesz > bytes.size() - segment.p_offset) {
            why = "it is cut short: its loadable segment " + std::to_string(i) + " (bytes " +
                  std::to_string(segment.p_offset) + " to " +
                  std::to_string(segment.p_offset + segment.p_filesz) + ") reaches past its " +
                  size + " bytes";
            return false;
        }
    }
    return true;
}

template <typename C>
std::optional<ElfDynamicInfo> parseClass(const Bytes& bytes, std::string& why) {
    typename C::Header header{};
    if (!bytes.read(0, header)) {
        why = "it is too short for an ELF header";
        return std::nullopt;
    }
    if (header.e_type != ET_DYN) {
        why = "it is not a shared object";
        return std::nullopt;
    }
    if (!segmentsWithinFile<C>(bytes, header, why)) return std::nullopt;
    ElfDynamicInfo info;
    if (!Parser<C>(bytes, header).parse(info, why)) return std::nullopt;
    return info;
}

std::vector<unsigned long> versionNumbers(const std::string& name) {
    std::vector<unsigned long> numbers;
    std::size_t at = name.find('_');
    if (at == std::string::npos) return numbers;
    const char* p = name.c_str() + at + 1;
    for (;;) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p) break;
        numbers.push_back(n);
        if (*end != '.') break;
        p = end + 1;
    }
    return numbers;
}

std::string family(const std::string& name) { return name.substr(0, name.find('_') + 1); }

}  // namespace

std::optional<ElfDynamicInfo> readElfDynamicInfo(const std::string& path, std::string& why) {
    std::optional<std::string> file;
    try {
        file = readBoundedFile(path, "file", kMaxElfFile);
    } catch (const HostExit& e) {
        why = e.what();
        return std::nullopt;
    }
    if (!file) {
        why = "no such file";
        return std::nullopt;
    }
    const Bytes bytes(*file);
    unsigned char ident[EI_NIDENT] = {};
    if (!bytes.read(0, ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        why = "it is not an ELF file";
        return std::nullopt;
    }
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    if (ident[EI_DATA] != (first == 1 ? ELFDATA2LSB : ELFDATA2MSB)) {
        why = "its byte order is not this machine's";
        return std::nullopt;
    }
    if (ident[EI_CLASS] == ELFCLASS32) return parseClass<Elf32>(bytes, why);
    if (ident[EI_CLASS] == ELFCLASS64) return parseClass<Elf64>(bytes, why);
    why = "its ELF class is unknown";
    return std::nullopt;
}

bool versionLess(const std::string& a, const std::string& b) {
    if (family(a) != family(b)) return a < b;
    return versionNumbers(a) < versionNumbers(b);
}

std::string highestVersion(const std::vector<std::string>& names, const std::string& prefix) {
    std::string best;
    for (const std::string& name : names) {
        if (name.rfind(prefix, 0) != 0) continue;
        if (best.empty() || versionLess(best, name)) best = name;
    }
    return best;
}

}  // namespace smdhost
