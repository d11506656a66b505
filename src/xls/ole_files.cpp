/*
 * Reads the workbook stream of the operator's OLE2 file through libgsf and writes a new compound
 * file holding only a "Workbook" stream for FreeXL. WorkbookStream opens the file, the container
 * and then the stream, and reads the stream in order. FreeXlCopy appends stream bytes starting one
 * sector into a temporary file, leaving room for the header; Overwrite patches earlier bytes.
 * Finish, called once after the last write, pads the stream, appends the allocation table and the
 * directory, writes the header at offset 0 and closes the file. After that, Path is what FreeXL
 * opens, and the destructor deletes the file.
 */
#include "xls/ole_files.h"

#include <glib/gstdio.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <array>
#include <mutex>
#include <vector>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/text.h"

namespace vesk::xls {
namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Copies the message before g_clear_error frees it and nulls `error`; gives an empty text when
// there was no error.
std::string TakeMessage(GError*& error) {
    const std::string message = error ? error->message : "";
    g_clear_error(&error);
    return message;
}

// The copy's layout: version 4 sectors of 4096 bytes, the header alone in sector "-1", the
// stream from sector 0 on, then the allocation table and one directory sector. A version 4 file
// needs no small-stream table, so FreeXL reads the stream the same way whatever its size.
constexpr std::uint32_t kSector = 4096;
// Each table entry is a 4-byte sector number, so one 4096-byte sector holds 1024 entries.
constexpr std::uint32_t kEntriesPerFatSector = kSector / 4;
// The header lists at most 109 table sectors. No extra table-list sectors are written, so Finish
// rejects anything larger.
constexpr std::uint32_t kHeaderFatSlots = 109;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// Little-endian, as the compound file format stores every number.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, static_cast<std::uint16_t>(value));
    Put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// One 128-byte directory entry; `name` is ASCII.
void PutEntry(std::uint8_t* at, const char* name, std::uint8_t type, std::uint32_t child,
              std::uint32_t start, std::uint64_t size) {
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        // Each ASCII byte is widened to a UTF-16LE unit. The terminating zero unit comes from the
        // zeroed directory buffer Finish passes in.
        Put16(at + 2 * length, static_cast<std::uint8_t>(name[length]));
    }
    // The name length is in bytes including the terminator: "Workbook" gives 2 × 9 = 18. An unused
    // entry gets 0.
    Put16(at + 64, static_cast<std::uint16_t>(length == 0 ? 0 : 2 * (length + 1)));
    at[66] = type;
    at[67] = 1;  // black
    Put32(at + 68, kNoEntry);
    Put32(at + 72, kNoEntry);
    // The root's child is entry 1, the Workbook stream; entries have no left or right siblings.
    Put32(at + 76, child);
    Put32(at + 116, start);
    // Version 4 keeps a 64-bit size, written as its low and then its high 32 bits.
    Put32(at + 120, static_cast<std::uint32_t>(size));
    Put32(at + 124, static_cast<std::uint32_t>(size >> 32));
}

}  // namespace

struct WorkbookStream::Handles {
    GPtr<GsfInput> file;
    GPtr<GsfInfile> container;
    GPtr<GsfInput> stream;
};

WorkbookStream::WorkbookStream(const std::string& path) : handles_(std::make_unique<Handles>()) {
    static std::once_flag initialised;
    // gsf_init runs once per process, even when several workbooks are opened.
    std::call_once(initialised, [] { gsf_init(); });
    GError* error = nullptr;
    handles_->file.reset(gsf_input_stdio_new(FsPath(path).c_str(), &error));
    if (!handles_->file) {
        throw Error(Gbk("无法读取文件：") + Gbk(TakeMessage(error)));
    }
    handles_->container.reset(gsf_infile_msole_new(handles_->file.get(), &error));
    if (!handles_->container) {
        throw Error(Gbk("不是OLE2复合文档：") + Gbk(TakeMessage(error)));
    }
    // "Workbook" is tried first, then "Book"; the first one present is kept.
    for (const char* name : {"Workbook", "Book"}) {
        handles_->stream.reset(gsf_infile_child_by_name(handles_->container.get(), name));
        if (handles_->stream) {
            return;
        }
    }
    throw Error(Gbk("复合文档中没有工作簿数据流"));
}

WorkbookStream::~WorkbookStream() = default;

bool WorkbookStream::Read(std::size_t count, std::uint8_t* to) {
    if (count == 0) {
        return true;
    }
    // Checking what remains first means a short request fails without consuming any bytes.
    if (static_cast<std::uint64_t>(gsf_input_remaining(handles_->stream.get())) < count) {
        return false;
    }
    return gsf_input_read(handles_->stream.get(), count, to) != nullptr;
}

std::uint64_t WorkbookStream::Position() const {
    return static_cast<std::uint64_t>(gsf_input_tell(handles_->stream.get()));
}

std::uint64_t WorkbookStream::Remaining() const {
    return static_cast<std::uint64_t>(gsf_input_remaining(handles_->stream.get()));
}

FreeXlCopy::FreeXlCopy() {
    GError* error = nullptr;
    gchar* name = nullptr;
    const int fd = g_file_open_tmp("vesk-xls-XXXXXX", &name, &error);
    if (fd < 0) {
        throw Error(Gbk("无法建立临时文件：") + Gbk(TakeMessage(error)));
    }
    path_ = name;
    g_free(name);
    // The constructor throws on failure here, so the destructor never runs; the descriptor and the
    // file are cleaned up here instead.
    file_ = fdopen(fd, "w+b");
    if (!file_) {
        g_close(fd, nullptr);
        g_remove(path_.c_str());
        throw Error(Gbk("无法写入临时文件"));
    }
    // The first Append then lands at stream offset 0, just after the header sector.
    Seek(0);
}

FreeXlCopy::~FreeXlCopy() {
    if (file_) {
        std::fclose(file_);
    }
    g_remove(path_.c_str());
}

void FreeXlCopy::Seek(std::uint64_t at) {
    // Every stream position is shifted by one sector, past the header.
    if (std::fseek(file_, static_cast<long>(kSector + at), SEEK_SET) != 0) {
        throw Error(Gbk("无法写入临时文件"));
    }
}

void FreeXlCopy::Write(const void* bytes, std::size_t count) {
    if (count > 0 && std::fwrite(bytes, 1, count, file_) != count) {
        throw Error(Gbk("无法写入临时文件"));
    }
}

void FreeXlCopy::Append(const std::uint8_t* bytes, std::size_t count) {
    Write(bytes, count);
    size_ += count;
}

void FreeXlCopy::Overwrite(std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
    Seek(at);
    Write(bytes, count);
    // Returns to the stream's end so the next Append continues after the last byte.
    Seek(size_);
}

void FreeXlCopy::Finish() {
    // Rounds up to whole sectors: a 10000-byte stream takes 3.
    const auto streamSectors = static_cast<std::uint32_t>((size_ + kSector - 1) / kSector);
    std::uint32_t fatSectors = 1;
    // The table must number the stream's sectors, its own sectors and the directory sector. Three
    // stream sectors need 5 entries, so 1 table sector; 1023 stream sectors need 1025 entries, so
    // 2.
    while (static_cast<std::uint64_t>(fatSectors) * kEntriesPerFatSector <
           static_cast<std::uint64_t>(streamSectors) + fatSectors + 1) {
        ++fatSectors;
    }
    if (fatSectors > kHeaderFatSlots) {
        throw Error(Gbk("工作簿数据流过大"));
    }
    // Layout: stream sectors from 0, then the table sectors, then the directory.
    const std::uint32_t directorySector = streamSectors + fatSectors;

    // Fills the last stream sector. The file position is at the stream's end, because Append and
    // Overwrite both leave it there. A 10000-byte stream gets 3 × 4096 − 10000 = 2288 zero bytes.
    const std::vector<std::uint8_t> padding(streamSectors * std::uint64_t{kSector} - size_, 0);
    Write(padding.data(), padding.size());
    std::vector<std::uint8_t> fat(std::size_t{fatSectors} * kSector);
    // For an empty stream, streamSectors is 0: entry 0 is marked as a table sector and entry 1,
    // the directory, as end of chain.
    for (std::uint32_t i = 0; i < fatSectors * kEntriesPerFatSector; ++i) {
        std::uint32_t next = kFreeSector;
        if (i + 1 < streamSectors) {
            next = i + 1;
        } else if (i + 1 == streamSectors || i == directorySector) {
            next = kEndOfChain;
        } else if (i >= streamSectors && i < directorySector) {
            next = kFatSector;
        }
        Put32(&fat[std::size_t{i} * 4], next);
    }
    Write(fat.data(), fat.size());
    std::array<std::uint8_t, kSector> directory{};
    // The root has no mini stream, so it has no start sector and a size of 0.
    PutEntry(&directory[0], "Root Entry", 5, 1, kEndOfChain, 0);
    PutEntry(&directory[128], "Workbook", 2, kNoEntry, size_ > 0 ? 0 : kEndOfChain, size_);
    // The remaining 30 of the sector's 32 entries are written as unused (type 0).
    for (std::size_t entry = 2; entry < kSector / 128; ++entry) {
        PutEntry(&directory[entry * 128], "", 0, kNoEntry, 0, 0);
    }
    Write(directory.data(), directory.size());

    std::array<std::uint8_t, kSector> header{};
    constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(kSignature), std::end(kSignature), header.begin());
    Put16(&header[24], 0x003E);  // minor version
    Put16(&header[26], 4);       // major version: 4096-byte sectors
    Put16(&header[28], 0xFFFE);  // little-endian
    Put16(&header[30], 12);      // sector shift
    // The small sector size is 2^6 = 64 bytes.
    Put16(&header[32], 6);       // small sector shift
    Put32(&header[40], 1);       // directory sectors
    Put32(&header[44], fatSectors);
    Put32(&header[48], directorySector);
    Put32(&header[56], kSector);  // small-stream cut-off
    // No mini-table sector (60) and no extra table-list sector (68). Their counts at 64 and 72
    // stay 0 from the zeroed buffer.
    Put32(&header[60], kEndOfChain);
    Put32(&header[68], kEndOfChain);
    for (std::uint32_t slot = 0; slot < kHeaderFatSlots; ++slot) {
        // Slot i gives the number of table sector i, which follows the stream's sectors.
        Put32(&header[76 + 4 * slot], slot < fatSectors ? streamSectors + slot : kFreeSector);
    }
    // The header is written last, once every count it records is known.
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
        throw Error(Gbk("无法写入临时文件"));
    }
    Write(header.data(), header.size());
    // The result of fclose is checked because buffered writes can fail only at close. file_ is
    // cleared so the destructor does not close the file again; it still removes it.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        throw Error(Gbk("无法写入临时文件"));
    }
}

}  // namespace vesk::xls
