#pragma once

// What the file fuzz targets share: the one temporary file each input is written to (the
// targets read files by path, as the module does), and the check that stops on a wrong result.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The input file's extension, which chooses the workbook reader: none (.xls) unless the build
// names one (-DFUZZ_INPUT_EXTENSION='".xlsx"').
#ifndef FUZZ_INPUT_EXTENSION
#define FUZZ_INPUT_EXTENSION ""
#endif

inline const std::string& InputPath() {
    static const std::string path = [] {
        std::string name = std::string("/tmp/vesk_fuzz_XXXXXX") + FUZZ_INPUT_EXTENSION;
        const int fd = ::mkstemps(name.data(), static_cast<int>(sizeof FUZZ_INPUT_EXTENSION - 1));
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(InputPath().c_str()); });
        return name;
    }();
    return path;
}

inline void WriteInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(InputPath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fd);
}

inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz
