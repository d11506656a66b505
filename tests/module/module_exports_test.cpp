#include <gtest/gtest.h>

#if defined(VESK_MODULE_PATH) && defined(__linux__)

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

// The host resolves one name in the module library; everything else the library defines must
// stay inside it, or the host's own copies of the C++ library's templates could bind to it.
namespace vesk {
namespace {

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    if (offset + sizeof(T) > bytes.size()) {
        throw std::runtime_error("truncated ELF file");
    }
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The names of the symbols that the library defines in its dynamic symbol table with global or
// weak binding and default or protected visibility: what a loader can resolve in it.
template <typename Ehdr, typename Shdr, typename Sym>
std::set<std::string> DefinedDynamicSymbols(const std::string& bytes) {
    const auto header = At<Ehdr>(bytes, 0);
    std::set<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = At<Shdr>(bytes, header.e_shoff + i * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM) {
            continue;
        }
        const auto strings = At<Shdr>(bytes, header.e_shoff + section.sh_link * header.e_shentsize);
        for (std::size_t s = 1; s < section.sh_size / sizeof(Sym); ++s) {
            const auto symbol = At<Sym>(bytes, section.sh_offset + s * sizeof(Sym));
            const unsigned binding = symbol.st_info >> 4;
            const unsigned visibility = symbol.st_other & 0x3;
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED)) {
                continue;
            }
            names.insert(bytes.c_str() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

TEST(ModuleExportsTest, TheLibraryExportsEntryAndNothingElse) {
    std::ifstream file(VESK_MODULE_PATH, std::ios::binary);
    ASSERT_TRUE(file) << VESK_MODULE_PATH;
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GT(bytes.size(), std::size_t{EI_NIDENT});
    ASSERT_EQ(bytes.compare(0, SELFMAG, ELFMAG), 0);
    const std::set<std::string> exported =
        bytes[EI_CLASS] == ELFCLASS64
            ? DefinedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(bytes)
            : DefinedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(bytes);
    EXPECT_EQ(exported, std::set<std::string>{"Entry"});
}

}  // namespace
}  // namespace vesk

#endif
