#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// The two OLE2 compound files of the workbook reader: the operator's workbook, whose workbook
// stream libgsf reads, and the copy of that stream the reader writes for FreeXL, which reads only
// files the reader has checked and written itself.
namespace vesk::xls {

// The workbook stream ("Workbook", or "Book" for BIFF5) of an OLE2 compound file, read in order.
class WorkbookStream {
  public:
    // Throws Error when the file cannot be read, is no compound file or holds no workbook stream.
    explicit WorkbookStream(const std::string& path);
    ~WorkbookStream();
    WorkbookStream(const WorkbookStream&) = delete;
    WorkbookStream& operator=(const WorkbookStream&) = delete;

    // Reads the next `count` bytes into `to`; false (and nothing read) when fewer are left.
    bool Read(std::size_t count, std::uint8_t* to);
    std::uint64_t Position() const;
    std::uint64_t Remaining() const;

  private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// A compound file in the temporary folder holding one stream, "Workbook", appended to piece by
// piece. The file is removed when the object goes.
class FreeXlCopy {
  public:
    // Throws Error when no temporary file can be made.
    FreeXlCopy();
    ~FreeXlCopy();
    FreeXlCopy(const FreeXlCopy&) = delete;
    FreeXlCopy& operator=(const FreeXlCopy&) = delete;

    void Append(const std::uint8_t* bytes, std::size_t count);
    // Replaces bytes already appended; `at` is a position in the stream.
    void Overwrite(std::uint64_t at, const std::uint8_t* bytes, std::size_t count);
    std::uint64_t Size() const { return size_; }
    // Writes the allocation table, the directory and the header; throws Error when the file
    // cannot be written.
    void Finish();
    const std::string& Path() const { return path_; }

  private:
    void Seek(std::uint64_t at);
    void Write(const void* bytes, std::size_t count);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace vesk::xls
